// @vitest-environment jsdom
import { beforeAll, describe, expect, it } from "vitest";
import { said, type Message } from "../../i18n/message";
import { loadLanguage, translate } from "../../i18n/translations";
import type { Highlight } from "../../services/records";
import { ODD_VALUES } from "../../test/oddValues";
import {
  faceTrackingFields,
  gamingFields,
  initialGaming,
  initialSpeaker,
  type GamingState,
  type SpeakerState,
} from "./framing/framingState";
import { buildRenderRequest, durationSeconds, type RenderInput } from "./renderRequest";

const box = { x: 0.7, y: 0.05, width: 0.25, height: 0.3 };
const speakers = [
  { id: "B" as const, x: 0.1, y: 0.1, width: 0.3, height: 0.5 },
  { id: "C" as const, x: 0.5, y: 0.1, width: 0.3, height: 0.5 },
];

const clips: Highlight[] = [
  { start_time: "0:10", end_time: "00:00:25,460", title: "One", virality_score: 81, backend_only: { keep: [1, 2] } },
  { start_time: "abc", end_time: "00:00:40,000", title: "Broken, unselected" },
  { start_time: "00:01:00,000", end_time: "00:01:30,000", title: "Three", custom_title: "  spaced  " },
];

interface FramingCase {
  gaming?: Partial<GamingState>;
  speaker?: Partial<SpeakerState>;
  refusal?: Message;
}

function input(reframeMode: string, framing: FramingCase = {}, extra: Partial<RenderInput> = {}): RenderInput {
  return {
    session: { url: "https://www.youtube.com/watch?v=abc", session_dir: "/data/sessions/s1" },
    highlights: clips,
    selection: new Set([2, 0]),
    addCaptions: true,
    hookMode: "visual",
    reframeMode,
    centeredBackground: "blurred",
    framing: {
      requestFields: () => ({
        ...gamingFields(reframeMode, { ...initialGaming(), ...framing.gaming }),
        ...faceTrackingFields(reframeMode, { ...initialSpeaker(), ...framing.speaker }),
      }),
      refuseRender: () => framing.refusal ?? null,
    },
    ...extra,
  };
}

const FRAMING_FIELDS = ["gaming_facecam_box", "gaming_facecam_position", "gaming_facecam_fill", "face_tracking_config"];

describe("ProcessClipsRequest", () => {
  it.each([
    ["centered", {}, {}],
    ["face_tracking", { speaker: { source: "auto", speakers } }, {}],
    ["gaming_split", { gaming: { source: "auto", box } }, { gaming_facecam_position: "bottom" }],
    ["gaming_split", { gaming: { source: "manual", position: "top", fill: "stretch" } }, { gaming_facecam_position: "top", gaming_facecam_fill: "stretch" }],
    [
      "gaming_split",
      { gaming: { source: "manual", box, fill: "smart_stretch" } },
      { gaming_facecam_box: box, gaming_facecam_position: "bottom", gaming_facecam_fill: "smart_stretch" },
    ],
    ["centered", { gaming: { source: "manual", box }, speaker: { source: "manual", speakers } }, {}],
    [
      "face_tracking",
      { speaker: { source: "manual", speakers, switchMode: "auto", lockedId: "C" } },
      { face_tracking_config: { mode: "manual", speakers, switch_mode: "auto", locked_speaker_id: null } },
    ],
    [
      "face_tracking",
      { speaker: { source: "manual", speakers, switchMode: "locked", lockedId: "C" } },
      { face_tracking_config: { mode: "manual", speakers, switch_mode: "locked", locked_speaker_id: "C" } },
    ],
    [
      "face_tracking",
      { speaker: { source: "manual", speakers, switchMode: "locked", lockedId: "" } },
      { face_tracking_config: { mode: "manual", speakers, switch_mode: "locked", locked_speaker_id: "B" } },
    ],
    ["gaming_split", { speaker: { source: "manual", speakers } }, { gaming_facecam_position: "bottom" }],
  ] as Array<[string, FramingCase, Record<string, unknown>]>)("%s with %j carries %j", (mode, framing, present) => {
    const plan = buildRenderRequest(input(mode, framing));
    if (!plan.ok) throw new Error("refused");
    const sent = JSON.parse(JSON.stringify(plan.body));
    for (const field of FRAMING_FIELDS) expect(sent[field], field).toEqual(present[field]);
    expect([sent.reframe_mode, sent.centered_background]).toEqual([mode, "blurred"]);
  });

  it("sends the selected clips in list order as whole records with normalised times", () => {
    const plan = buildRenderRequest(input("centered", {}, { session: { url: "u", session_dir: "d", subtitle_lang: "en" } }));
    expect(plan).toEqual({
      ok: true,
      body: {
        url: "u",
        session_dir: "d",
        highlights: [
          { ...clips[0], start_time: "00:00:10,000", end_time: "00:00:25,460", duration_seconds: 15.5 },
          { ...clips[2], duration_seconds: 30 },
        ],
        add_captions: true,
        add_hook: true,
        hook_mode: "visual",
        reframe_mode: "centered",
        centered_background: "blurred",
        subtitle_lang: "en",
      },
    });
  });

  it.each([
    ["off", false],
    ["visual", true],
    ["voice", true],
  ] as const)("hook %s gives add_hook %s", (hookMode, addHook) => {
    const plan = buildRenderRequest(input("centered", {}, { hookMode }));
    expect(plan.ok && [plan.body.add_hook, plan.body.hook_mode, plan.body.subtitle_lang]).toEqual([addHook, hookMode, "id"]);
  });

  it.each([
    [10, 25.46, 15.5],
    [0, 15.45, 15.5],
    [0, 15.44, 15.4],
    [1.05, 2.1, 1.1],
    [0, 60, 60],
  ])("duration from %f to %f is %f", (start, end, seconds) => {
    expect(durationSeconds(start, end)).toBe(seconds);
  });
});

describe("render refusals", () => {
  beforeAll(() => loadLanguage("en"));

  it.each([
    ["an unparseable start", [{ start_time: "abc", end_time: "00:00:10,000", title: "a" }], [0], "Clip 1 has an invalid Start/End range."],
    ["an end equal to the start", clips.concat({ start_time: "00:00:10,000", end_time: "00:00:10", title: "b" }), [0, 2, 3], "Clip 3 has an invalid Start/End range."],
    ["an end before the start, counted among selected clips", clips.concat({ start_time: "00:00:10,000", end_time: "5", title: "c" }), [3, 2], "Clip 2 has an invalid Start/End range."],
    ["an empty end", [{ start_time: "1", end_time: "", title: "d" }], [0], "Clip 1 has an invalid Start/End range."],
  ])("%s", (_name, highlights, selection, text) => {
    const plan = buildRenderRequest(input("centered", {}, { highlights, selection: new Set(selection) }));
    expect(plan.ok).toBe(false);
    expect(plan.ok === false && plan.refusal).toEqual({ kind: "range", index: Number(/\d+/.exec(text)![0]) });
    if (!plan.ok && plan.refusal.kind === "range") expect(translate("en", "ui.clipRangeInvalid", { index: plan.refusal.index })).toBe(text);
  });

  it("takes the framing's refusal before looking at the clips", () => {
    const message = said("ui.speakerLoadFirst");
    const plan = buildRenderRequest(input("face_tracking", { refusal: message }, { highlights: [clips[1]], selection: new Set([0]) }));
    expect(plan).toEqual({ ok: false, refusal: { kind: "framing", message } });
  });

  it("leaves an unselected clip with broken times out", () => {
    expect(buildRenderRequest(input("centered")).ok).toBe(true);
  });
});


// A highlight with a value of another kind in any member: the render never
// throws; a time that reads (seconds as a number or as text) is sent in its
// normal form, one that does not refuses the clip, and every other member
// goes back as it came.
describe("a highlight with values of other kinds", () => {
  const members = ["start_time", "end_time", "title", "custom_title", "virality_score", "selected_hook_variant", "hook_variants", "is_manual", "caption_words_override"];
  const good: Highlight = { start_time: "00:00:01,000", end_time: "00:00:09,000", title: "t" };
  const cases = members.flatMap((member) => ODD_VALUES.map(([name, value]) => [member, name, value] as const));
  it.each(cases)("%s as %s", (member, _name, value) => {
    const clip = { ...good, [member]: value } as Highlight;
    const plan = buildRenderRequest({ ...input("centered"), highlights: [clip], selection: new Set([0]) });
    const time = member === "start_time" || member === "end_time";
    const seconds = typeof value === "number" ? value : typeof value === "string" ? Number(value) : Number.NaN;
    const readable = time && seconds >= 0 && (member === "start_time" ? seconds < 9 : seconds > 1);
    if (time && !readable) {
      expect(plan).toEqual({ ok: false, refusal: { kind: "range", index: 1 } });
      return;
    }
    if (!plan.ok) throw new Error("refused");
    const sent = plan.body.highlights[0];
    if (time) expect(sent[member]).toBe(`00:00:0${seconds},000`);
    else expect(sent[member]).toEqual(value);
    expect(sent.start_time).toMatch(/^\d\d:\d\d:\d\d,\d{3}$/);
  });
});
