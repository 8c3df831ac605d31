import type { FacecamBox, Highlight, ProcessClipsRequest, SessionDetail, SpeakerBox } from "../../services/records";
import { normalizeTimecode, parseTimecode } from "../../services/timecode";

export type HookMode = ProcessClipsRequest["hook_mode"];

// The framing choices the render request carries. The framing work areas own
// and change them; until a choice is made they keep these values.
export interface FramingChoice {
  facecamSource: "auto" | "manual";
  facecamPosition: "bottom" | "top";
  facecamFill: "contain" | "stretch" | "smart_stretch";
  facecamBox: FacecamBox | null;
  speakerSource: "auto" | "manual";
  speakers: SpeakerBox[];
  switchMode: "auto" | "locked";
  lockedSpeakerId: string | null;
}

export const INITIAL_FRAMING: FramingChoice = {
  facecamSource: "auto",
  facecamPosition: "bottom",
  facecamFill: "contain",
  facecamBox: null,
  speakerSource: "auto",
  speakers: [],
  switchMode: "auto",
  lockedSpeakerId: null,
};

export interface RenderInput {
  session: Pick<SessionDetail, "url" | "session_dir" | "subtitle_lang">;
  highlights: readonly Highlight[];
  selection: ReadonlySet<number>;
  addCaptions: boolean;
  hookMode: HookMode;
  reframeMode: string;
  centeredBackground: string;
  framing: FramingChoice;
}

export type RenderRefusal =
  | { key: "ui.speakerLoadFirst" }
  | { key: "ui.clipRangeInvalid"; index: number };

export type RenderPlan = { ok: true; body: ProcessClipsRequest } | { ok: false; refusal: RenderRefusal };

// Tenths, halves upwards; toFixed first so binary noise (15.45 * 10 =
// 154.49999…) does not round a half down.
export function durationSeconds(start: number, end: number): number {
  return Math.round(Number(((end - start) * 10).toFixed(6))) / 10;
}

export function subtitleLang(session: Pick<SessionDetail, "subtitle_lang">): string {
  return typeof session.subtitle_lang === "string" ? session.subtitle_lang : "id";
}

export function buildRenderRequest(input: RenderInput): RenderPlan {
  const { framing } = input;
  if (input.reframeMode === "face_tracking" && framing.speakerSource === "manual" && framing.speakers.length === 0) {
    return { ok: false, refusal: { key: "ui.speakerLoadFirst" } };
  }
  const highlights: Highlight[] = [];
  const positions = [...input.selection].filter((p) => p >= 0 && p < input.highlights.length).sort((a, b) => a - b);
  for (const [k, position] of positions.entries()) {
    const clip = input.highlights[position];
    const start = parseTimecode(String(clip.start_time ?? ""));
    const end = parseTimecode(String(clip.end_time ?? ""));
    if (start === null || end === null || end <= start) {
      return { ok: false, refusal: { key: "ui.clipRangeInvalid", index: k + 1 } };
    }
    highlights.push({
      ...clip,
      start_time: normalizeTimecode(clip.start_time)!,
      end_time: normalizeTimecode(clip.end_time)!,
      duration_seconds: durationSeconds(start, end),
    });
  }
  const body: ProcessClipsRequest = {
    url: input.session.url,
    session_dir: input.session.session_dir,
    highlights,
    add_captions: input.addCaptions,
    add_hook: input.hookMode !== "off",
    hook_mode: input.hookMode,
    reframe_mode: input.reframeMode,
    centered_background: input.centeredBackground,
    subtitle_lang: subtitleLang(input.session),
  };
  if (input.reframeMode === "gaming_split") {
    const manual = framing.facecamSource === "manual";
    if (manual && framing.facecamBox) body.gaming_facecam_box = framing.facecamBox;
    body.gaming_facecam_position = framing.facecamPosition;
    if (manual) body.gaming_facecam_fill = framing.facecamFill;
  }
  if (input.reframeMode === "face_tracking" && framing.speakerSource === "manual") {
    const locked = framing.switchMode === "locked";
    body.face_tracking_config = {
      mode: "manual",
      speakers: framing.speakers,
      switch_mode: framing.switchMode,
      locked_speaker_id: locked ? (framing.lockedSpeakerId ?? framing.speakers[0]?.id ?? "A") : null,
    };
  }
  return { ok: true, body };
}
