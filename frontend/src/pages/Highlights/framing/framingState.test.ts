import { describe, expect, it } from "vitest";
import { told } from "../../../i18n/message";
import { ODD_VALUES } from "../../../test/oddValues";
import type { SpeakerBox, SpeakerId } from "./types";
import {
  applySpeakerFrame,
  clearFacecamFrame,
  faceTrackingFields,
  gamingClipChanged,
  gamingClipRemoved,
  gamingError,
  gamingFields,
  gamingNewSession,
  gamingProgress,
  initialGaming,
  initialSpeaker,
  isCropStale,
  isSplitStale,
  parseDetectedSpeakers,
  speakerClipEdited,
  speakerClipRemoved,
  speakerClipToggled,
  speakerError,
  speakerPickerChanged,
  speakerProgress,
  previewSignature,
  clearGamingErrors,
  clearSpeakerErrors,
  type GamingState,
  type PreviewBasis,
  type SpeakerState,
} from "./framingState";
import { cropPreviewBody, pickClip, splitPreviewBody } from "./previewJobs";

const box = (id: SpeakerId, x = 0.1): SpeakerBox => ({ id, x, y: 0.2, width: 0.14, height: 0.24 });
const FACE = { x: 0.7, y: 0.6, width: 0.25, height: 0.3 };

// Four clips of one session; a preview is built from the first selected one.
const SESSION = { url: "https://v/x", session_dir: "/s/one", subtitle_lang: "en" };
const CLIPS = [1, 2, 3, 4].map((n) => ({ title: `Clip ${n}`, start_time: `00:00:0${n},000`, end_time: `00:00:1${n},000` }));
const basis = (firstSelected: number | null, highlights = CLIPS): PreviewBasis => ({ session: SESSION, highlights, firstSelected });
// The list with the clip at `at` changed.
const edited = (at: number, patch: Record<string, string>) => CLIPS.map((clip, i) => (i === at ? { ...clip, ...patch } : clip));
const times = (clip: number) => {
  const picked = pickClip(CLIPS, [], clip);
  if (!picked.ok) throw new Error("a test clip reads");
  return picked;
};

function gaming(patch: Partial<GamingState> = {}): GamingState {
  return { ...initialGaming(), ...patch };
}

function withSplit(state: GamingState, clip = 0): GamingState {
  return {
    ...state,
    split: {
      ...state.split,
      image: "data:image/jpeg;base64,QQ==",
      status: "ready",
      clip,
      label: "x",
      signature: previewSignature(clip, splitPreviewBody(SESSION, times(clip), state, state.framePosition)),
      info: null,
    },
  };
}

function withFrame(state: GamingState, clip = 0): GamingState {
  return { ...state, frame: { ...state.frame, image: "data:image/jpeg;base64,QQ==", status: "ready", clip, label: "x" } };
}

describe("gaming split state", () => {
  it("starts as the page expects", () => {
    expect(initialGaming()).toMatchObject({ source: "auto", position: "bottom", fill: "contain", box: null, framePosition: 0.1 });
    expect(initialGaming().frame.status).toBe("idle");
  });

  // What the page would send now, against what the preview was asked for.
  const stale: Array<[string, (s: GamingState) => GamingState, PreviewBasis, boolean]> = [
    ["unchanged", (s) => s, basis(0), false],
    ["position changed", (s) => ({ ...s, position: "top" }), basis(0), true],
    ["frame position changed", (s) => ({ ...s, framePosition: 0.25 }), basis(0), true],
    ["box moved (manual)", (s) => ({ ...s, box: { ...FACE, x: 0.1 } }), basis(0), true],
    ["fill changed (manual)", (s) => ({ ...s, fill: "stretch" }), basis(0), true],
    ["source changed", (s) => ({ ...s, source: "auto" }), basis(0), true],
    ["its clip's Start edited", (s) => s, basis(0, edited(0, { start_time: "00:00:05,000" })), true],
    ["its clip's End edited", (s) => s, basis(0, edited(0, { end_time: "00:00:12,500" })), true],
    ["its clip's Start made unreadable", (s) => s, basis(0, edited(0, { start_time: "abc" })), true],
    ["its clip's Start typed in another form of the same time", (s) => s, basis(0, edited(0, { start_time: "0:01" })), false],
    ["its clip's title edited", (s) => s, basis(0, edited(0, { custom_title: "Mine" })), false],
    ["another clip's Start edited", (s) => s, basis(0, edited(1, { start_time: "00:00:00,500" })), false],
  ];
  for (const [name, change, now, expected] of stale) {
    it(`manual preview, ${name}: stale ${expected}`, () => {
      const rendered = withSplit(gaming({ source: "manual", box: FACE }));
      expect(isSplitStale(change(rendered), now)).toBe(expected);
    });
  }

  it("with the automatic source the fill and box do not count", () => {
    const rendered = withSplit(gaming());
    expect(isSplitStale({ ...rendered, fill: "smart_stretch", box: FACE }, basis(0))).toBe(false);
    expect(isSplitStale(rendered, basis(1))).toBe(true);
    expect(isSplitStale(rendered, basis(null))).toBe(true);
    expect(isSplitStale(rendered, basis(0, edited(0, { start_time: "00:00:05,000" })))).toBe(true);
    expect(isSplitStale(gaming(), basis(0))).toBe(false);
  });

  it("a toggled or edited clip clears the frame it shows, else its preview", () => {
    const both = withSplit(withFrame(gaming({ source: "manual", box: FACE }), 1), 1);
    const cleared = gamingClipChanged(both, 1);
    expect(cleared.frame.image).toBeNull();
    expect(cleared.box).toBeNull();
    expect(cleared.split.image).toBeNull();
    expect(gamingClipChanged(both, 0)).toBe(both);
    const previewOnly = withSplit(gaming(), 2);
    const after = gamingClipChanged(previewOnly, 2);
    expect(after.split).toMatchObject({ image: null, status: "idle", signature: "" });
  });

  it("a removed clip clears what shows it and lowers what lies above", () => {
    const state = withSplit(withFrame(gaming({ source: "manual", box: FACE }), 3), 3);
    const lowered = gamingClipRemoved(state, 1);
    expect(lowered.frame.clip).toBe(2);
    expect(lowered.split.clip).toBe(2);
    expect(isSplitStale(lowered, basis(2, CLIPS.slice(1)))).toBe(false);
    const removed = gamingClipRemoved(state, 3);
    expect(removed.frame.image).toBeNull();
    expect(removed.box).toBeNull();
    expect(removed.split.image).toBeNull();
    expect(gamingClipRemoved(state, 5)).toEqual(state);
  });

  it("a new session clears frame and preview but keeps the options, box and position", () => {
    const state = withSplit(withFrame(gaming({ source: "manual", box: FACE, position: "top", framePosition: 0.4 }), 0), 0);
    const next = gamingNewSession(state);
    expect(next).toMatchObject({ source: "manual", box: FACE, position: "top", framePosition: 0.4 });
    expect(next.frame).toMatchObject({ image: null, status: "idle", clip: null });
    expect(next.split).toMatchObject({ image: null, status: "idle", signature: "" });
    expect(clearFacecamFrame(state).box).toBeNull();
  });

  const progress: Array<[string, Partial<GamingState>, ReturnType<typeof gamingProgress>]> = [
    ["idle shows nothing", {}, null],
    ["auto, preview loading", { split: { ...initialGaming().split, status: "loading", progress: 40 } }, { value: 40, key: "ui.facecamPreviewProgress" }],
    ["auto, frame loading only", { frame: { ...initialGaming().frame, status: "loading", progress: 40 } }, null],
    ["manual, frame loading", { source: "manual", frame: { ...initialGaming().frame, status: "loading", progress: 30 } }, { value: 30, key: "ui.facecamProgress" }],
    [
      "manual, preview ready while frame loads",
      { source: "manual", frame: { ...initialGaming().frame, status: "loading", progress: 30 }, split: { ...initialGaming().split, status: "ready", progress: 100 } },
      { value: 30, key: "ui.facecamProgress" },
    ],
    [
      "manual, preview ready, frame ready",
      { source: "manual", frame: { ...initialGaming().frame, status: "ready", progress: 100 }, split: { ...initialGaming().split, status: "ready", progress: 100 } },
      { value: 100, key: "ui.facecamPreviewProgress" },
    ],
  ];
  for (const [name, patch, expected] of progress) it(`progress: ${name}`, () => expect(gamingProgress(gaming(patch))).toEqual(expected));

  it("shows the preview's error first, the frame's only for the manual source", () => {
    const frameError = { ...initialGaming().frame, status: "error" as const, error: told("frame broke") };
    const splitError = { ...initialGaming().split, status: "error" as const, error: told("split broke") };
    expect(gamingError(gaming({ source: "manual", frame: frameError, split: splitError }))).toEqual({ message: told("split broke"), of: "split" });
    expect(gamingError(gaming({ source: "manual", frame: frameError }))).toEqual({ message: told("frame broke"), of: "frame" });
    expect(gamingError(gaming({ source: "auto", frame: frameError }))).toBeNull();
  });

  const fields: Array<[string, string, Partial<GamingState>, object]> = [
    ["not gaming", "face_tracking", { source: "manual", box: FACE }, {}],
    ["auto", "gaming_split", { position: "top", box: FACE }, { gaming_facecam_position: "top" }],
    ["manual without box", "gaming_split", { source: "manual", fill: "stretch" }, { gaming_facecam_position: "bottom", gaming_facecam_fill: "stretch" }],
    [
      "manual with box",
      "gaming_split",
      { source: "manual", box: FACE },
      { gaming_facecam_position: "bottom", gaming_facecam_fill: "contain", gaming_facecam_box: FACE },
    ],
  ];
  for (const [name, mode, patch, expected] of fields) it(`request fields: ${name}`, () => expect(gamingFields(mode, gaming(patch))).toEqual(expected));
});

function speaker(patch: Partial<SpeakerState> = {}): SpeakerState {
  return { ...initialSpeaker(), ...patch };
}

const shown = (clip: number) => ({ ...initialSpeaker().frame, image: "data:image/jpeg;base64,QQ==", status: "ready" as const, clip, label: "x" });

describe("speaker state", () => {
  it("starts as the page expects", () => {
    expect(initialSpeaker()).toMatchObject({ source: "auto", switchMode: "auto", lockedId: "A", speakers: [], edited: false, selectedId: "A", clipChoice: null, framePosition: 0.15 });
  });

  const loads: Array<[string, Partial<SpeakerState>, { clip: number; previousClip: number | null; redetect: boolean; detected: SpeakerBox[] }, Partial<SpeakerState>]> = [
    [
      "nothing detected: default boxes A and B, A selected",
      {},
      { clip: 0, previousClip: null, redetect: false, detected: [] },
      { speakers: [{ id: "A", x: 0.16, y: 0.18, width: 0.14, height: 0.24 }, { id: "B", x: 0.68, y: 0.18, width: 0.14, height: 0.24 }], selectedId: "A", edited: false },
    ],
    [
      "edited boxes on the same clip stay",
      { speakers: [box("B", 0.5)], edited: true, selectedId: "B" },
      { clip: 0, previousClip: 0, redetect: false, detected: [box("A"), box("C")] },
      { speakers: [box("B", 0.5)], edited: true, selectedId: "B" },
    ],
    [
      "re-detection replaces edited boxes",
      { speakers: [box("B", 0.5)], edited: true, selectedId: "B" },
      { clip: 0, previousClip: 0, redetect: true, detected: [box("A"), box("C")] },
      { speakers: [box("A"), box("C")], edited: false, selectedId: "A" },
    ],
    [
      "another clip replaces edited boxes",
      { speakers: [box("B", 0.5)], edited: true },
      { clip: 1, previousClip: 0, redetect: false, detected: [box("D")] },
      { speakers: [box("D")], edited: false, selectedId: "D", lockedId: "D" },
    ],
    [
      "unedited boxes follow the detection",
      { speakers: [box("A", 0.3)], edited: false },
      { clip: 0, previousClip: 0, redetect: false, detected: [box("A", 0.6)] },
      { speakers: [box("A", 0.6)] },
    ],
    [
      "a locked B lost in re-detection becomes A",
      { speakers: [box("A"), box("B")], lockedId: "B", switchMode: "locked" },
      { clip: 0, previousClip: 0, redetect: true, detected: [box("A"), box("C")] },
      { lockedId: "A" },
    ],
    [
      "a locked C kept by the detection stays",
      { lockedId: "C", switchMode: "locked" },
      { clip: 0, previousClip: null, redetect: true, detected: [box("A"), box("C")] },
      { lockedId: "C" },
    ],
  ];
  for (const [name, before, load, expected] of loads) {
    it(`frame load: ${name}`, () => {
      const after = applySpeakerFrame(speaker({ ...before, crop: { ...initialSpeaker().crop, image: "old", status: "ready", speakerId: "A", signature: "x" } }), {
        ...load,
        image: "data:image/jpeg;base64,QQ==",
        position: 0.3,
      });
      expect(after).toMatchObject(expected);
      expect(after.frame).toMatchObject({ image: "data:image/jpeg;base64,QQ==", status: "ready", error: null, clip: load.clip });
      expect(after.framePosition).toBe(0.3);
      expect(after.crop).toMatchObject({ image: null, status: "idle", speakerId: null, signature: "" });
    });
  }

  it("reads detected boxes from an untrusted answer", () => {
    expect(parseDetectedSpeakers(undefined)).toEqual([]);
    expect(parseDetectedSpeakers([box("A"), { id: "Z", x: 0, y: 0, width: 1, height: 1 }, { id: "B", x: "1" }, box("A", 0.5), box("C")])).toEqual([box("A"), box("C")]);
  });

  // Each member of a detected box tried with each odd value: a box whose
  // place reads is shown where it came and goes to the render as it came,
  // with the members the page does not know; the other boxes are untouched.
  const detected = { id: "A", x: 0.1, y: 0.2, width: 0.3, height: 0.4, confidence: 0.9 };
  const other = { id: "B", x: 0.5, y: 0.2, width: 0.3, height: 0.4, track: { n: 1 } };
  const detectionCases = (["x", "y", "width", "height", "confidence"] as const).flatMap((member) =>
    ODD_VALUES.map(([name, value]) => [member, name, value] as const),
  );
  it.each(detectionCases)("a detected box with %s as %s", (member, _name, value) => {
    const entry = { ...detected, [member]: value };
    const boxes = parseDetectedSpeakers([entry, other]);
    const place = member !== "confidence";
    const reads = !place || typeof value === "number" || value === "7";
    expect(boxes.map((shown) => shown.id)).toEqual(reads ? ["A", "B"] : ["B"]);
    if (reads && place) expect(boxes[0][member]).toBe(Number(value));
    const state = applySpeakerFrame(speaker({ source: "manual" }), { clip: 0, previousClip: null, redetect: false, detected: boxes, image: "data:image/png;base64,AA==", position: 0.15 });
    const sent = faceTrackingFields("face_tracking", state).face_tracking_config?.speakers;
    expect(sent).toEqual(reads ? [entry, other] : [other]);
  });

  it("a detected box the user moves goes as moved, with its other members", () => {
    const [first, second] = parseDetectedSpeakers([{ ...detected, x: "0.1" }, other]);
    const moved = { ...first, x: 0.2 };
    const state = speakerPickerChanged(speaker({ source: "manual", speakers: [first, second] }), [moved, second]);
    expect(faceTrackingFields("face_tracking", state).face_tracking_config?.speakers).toEqual([{ ...detected, x: 0.2 }, other]);
  });

  it("picker changes mark the boxes edited and keep the selected and locked ids valid", () => {
    const after = speakerPickerChanged(speaker({ speakers: [box("A"), box("B")], selectedId: "A", lockedId: "A" }), [box("B"), box("C")]);
    expect(after).toMatchObject({ speakers: [box("B"), box("C")], edited: true, selectedId: "B", lockedId: "B" });
    expect(speakerPickerChanged(speaker({ selectedId: "C", lockedId: "C" }), [box("B"), box("C")])).toMatchObject({ selectedId: "C", lockedId: "C" });
    expect(speakerPickerChanged(speaker({ selectedId: "C" }), [])).toMatchObject({ selectedId: "C", speakers: [] });
  });

  const rules: Array<[string, Partial<SpeakerState>, (s: SpeakerState) => SpeakerState, boolean]> = [
    ["toggling the shown clip clears it", { frame: shown(1) }, (s) => speakerClipToggled(s, 1), true],
    ["toggling another clip keeps it", { frame: shown(1) }, (s) => speakerClipToggled(s, 0), false],
    ["toggling the shown clip keeps it when a sample was chosen", { frame: shown(1), clipChoice: 1 }, (s) => speakerClipToggled(s, 1), false],
    ["editing the shown clip clears it even with a chosen sample", { frame: shown(1), clipChoice: 1 }, (s) => speakerClipEdited(s, 1), true],
    ["removing the shown clip clears it", { frame: shown(1) }, (s) => speakerClipRemoved(s, 1), true],
  ];
  for (const [name, before, rule, clears] of rules) {
    it(name, () => {
      const state = speaker({ ...before, speakers: [box("A")], edited: true });
      const after = rule(state);
      if (clears) {
        expect(after.frame).toMatchObject({ image: null, status: "idle", clip: null });
        expect(after).toMatchObject({ speakers: [], edited: false });
      } else {
        expect(after.frame.image).not.toBeNull();
        expect(after.speakers).toEqual([box("A")]);
      }
    });
  }

  it("a removal lowers the clip sample and the frame's clip above it", () => {
    const after = speakerClipRemoved(speaker({ frame: shown(3), clipChoice: 2 }), 0);
    expect(after.frame.clip).toBe(2);
    expect(after.clipChoice).toBe(1);
    expect(speakerClipRemoved(speaker({ clipChoice: 2 }), 2).clipChoice).toBeNull();
  });

  it("the crop preview goes stale when the selected box, the frame or its clip's times move", () => {
    const state = speaker({ frame: shown(0), speakers: [box("A"), box("B", 0.5)], selectedId: "A" });
    const signature = previewSignature(0, cropPreviewBody(SESSION, times(0), box("A"), 0.15));
    const rendered = { ...state, crop: { ...state.crop, image: "img", status: "ready" as const, speakerId: "A", signature } };
    expect(isCropStale(rendered, basis(0))).toBe(false);
    expect(isCropStale({ ...rendered, selectedId: "B" }, basis(0))).toBe(true);
    expect(isCropStale({ ...rendered, speakers: [box("A", 0.2), box("B", 0.5)] }, basis(0))).toBe(true);
    expect(isCropStale({ ...rendered, framePosition: 0.5 }, basis(0))).toBe(true);
    expect(isCropStale({ ...rendered, speakers: [box("A"), box("B", 0.9)] }, basis(0))).toBe(false);
    expect(isCropStale(rendered, basis(0, edited(0, { end_time: "00:00:12,500" })))).toBe(true);
  });

  const config: Array<[string, string, Partial<SpeakerState>, object]> = [
    ["automatic source", "face_tracking", { speakers: [box("A")] }, {}],
    ["other frame style", "centered", { source: "manual", speakers: [box("A")] }, {}],
    [
      "auto-switch",
      "face_tracking",
      { source: "manual", speakers: [box("A"), box("B")], lockedId: "B" },
      { face_tracking_config: { mode: "manual", speakers: [box("A"), box("B")], switch_mode: "auto", locked_speaker_id: null } },
    ],
    [
      "locked on B",
      "face_tracking",
      { source: "manual", speakers: [box("A"), box("B")], switchMode: "locked", lockedId: "B" },
      { face_tracking_config: { mode: "manual", speakers: [box("A"), box("B")], switch_mode: "locked", locked_speaker_id: "B" } },
    ],
    [
      "locked with an empty id takes the first box",
      "face_tracking",
      { source: "manual", speakers: [box("C")], switchMode: "locked", lockedId: "" },
      { face_tracking_config: { mode: "manual", speakers: [box("C")], switch_mode: "locked", locked_speaker_id: "C" } },
    ],
    [
      "locked with nothing at all is A",
      "face_tracking",
      { source: "manual", speakers: [], switchMode: "locked", lockedId: "" },
      { face_tracking_config: { mode: "manual", speakers: [], switch_mode: "locked", locked_speaker_id: "A" } },
    ],
  ];
  for (const [name, mode, patch, expected] of config) it(`request: ${name}`, () => expect(faceTrackingFields(mode, speaker(patch))).toEqual(expected));

  it("shows the crop error first, else any frame error", () => {
    const crop = { ...initialSpeaker().crop, status: "error" as const, error: told("crop broke") };
    expect(speakerError(speaker({ crop, frame: { ...initialSpeaker().frame, error: told("frame") } }))).toEqual({ message: told("crop broke"), of: "crop" });
    expect(speakerError(speaker({ frame: { ...initialSpeaker().frame, status: "idle", error: told("refused") } }))).toEqual({ message: told("refused"), of: "frame" });
    expect(speakerError(speaker())).toBeNull();
    expect(speakerProgress(speaker({ crop: { ...crop, status: "loading", progress: 20 } }))).toEqual({ value: 20, key: "ui.facecamPreviewProgress" });
    expect(speakerProgress(speaker({ frame: { ...initialSpeaker().frame, status: "loading", progress: 20 } }))).toEqual({ value: 20, key: "ui.facecamProgress" });
  });
});

describe("clearing the error texts (a frame style was chosen)", () => {
  it("leaves no error to show and keeps the images", () => {
    const g = gaming({
      source: "manual",
      frame: { ...initialGaming().frame, status: "error", error: told("frame broke"), image: "img" },
      split: { ...initialGaming().split, status: "error", error: told("split broke") },
    });
    const clearedG = clearGamingErrors(g);
    expect(gamingError(clearedG)).toBeNull();
    expect(clearedG.frame.image).toBe("img");
    const s = speaker({ frame: { ...initialSpeaker().frame, error: told("refused") }, crop: { ...initialSpeaker().crop, status: "error", error: told("crop broke") } });
    expect(speakerError(clearSpeakerErrors(s))).toBeNull();
  });
});
