import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../../../i18n/I18nProvider";
import { inWords } from "../../../i18n/message";
import { translate } from "../../../i18n/translations";
import { api } from "../../../services/pageApi";
import type { Highlight, Job, SessionDetail } from "../../../services/records";
import { isCropStale, isSplitStale } from "./framingState";
import type { FramingInput } from "./types";
import { useFraming } from "./useFraming";

const clip = (start: string, end: string, title: string): Highlight => ({ start_time: start, end_time: end, title });
const SESSION: SessionDetail = {
  url: "https://v/x",
  session_dir: "/s/one",
  highlights: [clip("0:01", "0:07", "One"), clip("0:02", "0:09", "Two")],
};
const FRAME = { content_type: "image/jpeg", frame: "QUJD" };
const BOX = { x: 0.6, y: 0.6, width: 0.3, height: 0.3 };

let jobs = 0;
const finished = new Map<string, Record<string, unknown>>();

function answerJobs(result: (body: Record<string, unknown>) => Record<string, unknown>) {
  const start = async (body: unknown) => {
    jobs += 1;
    const id = `j${jobs}`;
    finished.set(id, result(body as Record<string, unknown>));
    return { job: { id, kind: "preview", status: "queued" } as Job };
  };
  vi.spyOn(api, "facecamPreview").mockImplementation(start);
  vi.spyOn(api, "faceTrackingPreview").mockImplementation(start);
  vi.spyOn(api, "facecamCompositePreview").mockImplementation(start);
  vi.spyOn(api, "faceTrackingCompositePreview").mockImplementation(start);
  vi.spyOn(api, "job").mockImplementation(async (id: string) => ({ id, kind: "preview", status: "complete", result: finished.get(id) }) as Job);
}

function mount(initial: Partial<FramingInput> = {}) {
  const clearPageError = vi.fn();
  const props: FramingInput = { session: SESSION, highlights: SESSION.highlights, selection: new Set([0, 1]), reframeMode: "gaming_split", clearPageError, ...initial };
  const view = renderHook((input: FramingInput) => useFraming(input), { initialProps: props, wrapper: I18nProvider });
  return { ...view, props, clearPageError };
}

const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(1000)));

describe("framing flows", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    jobs = 0;
    finished.clear();
    answerJobs((body) => ({ ...FRAME, position: body.position }));
  });
  afterEach(() => vi.useRealTimers());

  it("keeps the facecam box for another frame of the same clip and drops it for another clip", async () => {
    const { result, rerender, props, clearPageError } = mount();
    await act(async () => result.current.gamingActions.loadFrame());
    await settle();
    expect(clearPageError).toHaveBeenCalled();
    expect(result.current.gaming.frame).toMatchObject({ status: "ready", clip: 0, image: "data:image/jpeg;base64,QUJD" });
    act(() => result.current.gamingActions.setBox(BOX));
    await act(async () => result.current.gamingActions.anotherFrameManual());
    await settle();
    expect(result.current.gaming.framePosition).toBeCloseTo(0.25, 12);
    expect(result.current.gaming.box).toEqual(BOX);

    rerender({ ...props, selection: new Set([1]) });
    await act(async () => result.current.gamingActions.loadFrame());
    expect(result.current.gaming.box).toBeNull();
    await settle();
    expect(result.current.gaming.frame.clip).toBe(1);
  });

  it("a new session clears the frames but keeps the choices, and drops a late answer", async () => {
    const { result, rerender, props } = mount();
    act(() => result.current.gamingActions.setSource("manual"));
    await act(async () => result.current.gamingActions.loadFrame());
    await settle();
    act(() => result.current.gamingActions.setBox(BOX));
    await act(async () => result.current.gamingActions.loadFrame());
    rerender({ ...props, session: { ...SESSION, session_dir: "/s/two" } });
    await settle();
    expect(result.current.gaming.frame).toMatchObject({ image: null, status: "idle" });
    expect(result.current.gaming).toMatchObject({ source: "manual", box: BOX });
  });

  it("a frame answer that is not a picture fails with the frame text", async () => {
    answerJobs(() => ({ content_type: "text/html", frame: "PGI+" }));
    const { result } = mount({ reframeMode: "face_tracking" });
    await act(async () => result.current.speakerActions.loadFrame());
    await settle();
    const { frame } = result.current.speaker;
    expect(frame).toMatchObject({ status: "error", image: null });
    expect(inWords((key, values) => translate("en", key, values), frame.error!)).toBe("Could not load a frame from this video.");
    expect(result.current.speaker.speakers).toEqual([]);
  });

  it("a speaker frame of a chosen clip sample survives deselecting that clip", async () => {
    answerJobs((body) => ({ ...FRAME, position: body.position, detected_speakers: [] }));
    const { result } = mount({ reframeMode: "face_tracking" });
    act(() => result.current.speakerActions.setClipChoice(1));
    await act(async () => result.current.speakerActions.loadFrame(undefined, 1));
    await settle();
    expect(result.current.speaker.speakers.map((box) => box.id)).toEqual(["A", "B"]);
    act(() => result.current.rules.clipToggled(1));
    expect(result.current.speaker.frame.image).not.toBeNull();
    act(() => result.current.rules.clipTimesEdited(1));
    expect(result.current.speaker.frame.image).toBeNull();
    expect(result.current.speaker.speakers).toEqual([]);
  });

  // Clips 1-3; clip 1 is removed while a preview of clip 3 is under way.
  const THREE: Highlight[] = [clip("0:01", "0:05", "One"), clip("0:02", "0:06", "Two"), clip("0:03", "0:08", "Three")];
  const THREE_SESSION: SessionDetail = { ...SESSION, highlights: THREE };
  function removeFirstClip(view: ReturnType<typeof mount>) {
    act(() => view.result.current.rules.clipRemoved(0));
    view.rerender({ ...view.props, highlights: THREE.slice(1), selection: new Set([1]) });
  }

  it("a speaker frame loading while an earlier clip goes stays on its clip", async () => {
    answerJobs((body) => ({ ...FRAME, position: body.position, detected_speakers: [] }));
    const view = mount({ session: THREE_SESSION, highlights: THREE, selection: new Set([2]), reframeMode: "face_tracking" });
    await act(async () => view.result.current.speakerActions.loadFrame(undefined, 2));
    removeFirstClip(view);
    await settle();
    expect(view.result.current.speaker.frame).toMatchObject({ status: "ready", clip: 1 });

    // A reload of the shown clip keeps the edited boxes though the clip moved up again meanwhile.
    const moved = view.result.current.speaker.speakers.map((box) => ({ ...box, x: box.x + 0.05 }));
    act(() => view.result.current.speakerActions.pickerChanged(moved));
    await act(async () => view.result.current.speakerActions.loadFrame());
    act(() => view.result.current.rules.clipRemoved(0));
    view.rerender({ ...view.props, highlights: THREE.slice(2), selection: new Set([0]) });
    await settle();
    expect(view.result.current.speaker.frame).toMatchObject({ status: "ready", clip: 0 });
    expect(view.result.current.speaker.speakers).toEqual(moved);

    await act(async () => view.result.current.speakerActions.runPreview());
    const sent = vi.mocked(api.faceTrackingCompositePreview).mock.calls.at(-1)![0];
    expect(sent.highlights).toEqual([{ start_time: "00:00:03,000", end_time: "00:00:08,000" }]);
  });

  it("a preview rendering while an earlier clip goes is not stale", async () => {
    const view = mount({ session: THREE_SESSION, highlights: THREE, selection: new Set([2]), reframeMode: "gaming_split" });
    await act(async () => view.result.current.gamingActions.runPreview());
    removeFirstClip(view);
    await settle();
    expect(view.result.current.gaming.split).toMatchObject({ status: "ready", clip: 1 });
    expect(isSplitStale(view.result.current.gaming, view.result.current.basis)).toBe(false);

    answerJobs((body) => ({ ...FRAME, position: body.position, detected_speakers: [] }));
    const face = mount({ session: THREE_SESSION, highlights: THREE, selection: new Set([2]), reframeMode: "face_tracking" });
    await act(async () => face.result.current.speakerActions.loadFrame(undefined, 2));
    await settle();
    await act(async () => face.result.current.speakerActions.runPreview());
    removeFirstClip(face);
    await settle();
    expect(face.result.current.speaker.crop.status).toBe("ready");
    expect(isCropStale(face.result.current.speaker, face.result.current.basis)).toBe(false);
  });

  // A 9:16 preview asked for, then its clip's Start edited while it renders:
  // it lands labelled with the times it was rendered from, and stale.
  it.each<[string, "gaming_split" | "face_tracking"]>([
    ["the split preview", "gaming_split"],
    ["the speaker crop", "face_tracking"],
  ])("%s asked before its clip's Start was edited lands stale, with the times it shows", async (_name, reframeMode) => {
    answerJobs((body) => ({ ...FRAME, position: body.position, detected_speakers: [] }));
    const view = mount({ selection: new Set([0]), reframeMode });
    const speakers = reframeMode === "face_tracking";
    if (speakers) {
      await act(async () => view.result.current.speakerActions.loadFrame());
      await settle();
      await act(async () => view.result.current.speakerActions.runPreview());
    } else {
      await act(async () => view.result.current.gamingActions.runPreview());
    }
    const later = SESSION.highlights.map((entry, at) => (at === 0 ? { ...entry, start_time: "00:00:03,000" } : entry));
    view.rerender({ ...view.props, selection: new Set([0]), highlights: later });
    await settle();
    const current = view.result.current;
    if (speakers) {
      expect(current.speaker.crop.status).toBe("ready");
      expect(isCropStale(current.speaker, current.basis)).toBe(true);
    } else {
      expect(current.gaming.split).toMatchObject({ status: "ready", clip: 0, label: "One · 00:00:01 - 00:00:07" });
      expect(isSplitStale(current.gaming, current.basis)).toBe(true);
    }
  });

  it("an answer for a clip removed while it was under way is dropped", async () => {
    const view = mount({ session: THREE_SESSION, highlights: THREE, selection: new Set([0]), reframeMode: "gaming_split" });
    act(() => view.result.current.gamingActions.setSource("manual"));
    await act(async () => view.result.current.gamingActions.loadFrame());
    removeFirstClip(view);
    await settle();
    expect(view.result.current.gaming.frame).toMatchObject({ status: "idle", image: null, clip: null });
  });

  it("leaving the page stops the wait's timer", async () => {
    vi.mocked(api.job).mockImplementation(async (id: string) => ({ id, kind: "preview", status: "running" }) as Job);
    const { result, unmount } = mount();
    await act(async () => result.current.gamingActions.runPreview());
    await settle();
    expect(vi.getTimerCount()).toBeGreaterThan(0);
    unmount();
    await act(async () => void (await vi.advanceTimersByTimeAsync(5000)));
    expect(vi.getTimerCount()).toBe(0);
  });
});
