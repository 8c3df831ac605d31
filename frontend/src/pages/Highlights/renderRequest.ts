import type { Message } from "../../i18n/message";
import type { Highlight, ProcessClipsRequest, SessionDetail } from "../../services/records";
import { textOf } from "../../services/readers";
import { secondsOf } from "../../services/pageReaders";
import { formatTimecode } from "../../services/timecode";
import type { FramingRules } from "./framing/types";

export type HookMode = ProcessClipsRequest["hook_mode"];

// What the render request takes from the framing work areas.
export type RenderFraming = Pick<FramingRules, "requestFields" | "refuseRender">;

export interface RenderInput {
  session: Pick<SessionDetail, "url" | "session_dir" | "subtitle_lang">;
  highlights: readonly Highlight[];
  selection: ReadonlySet<number>;
  addCaptions: boolean;
  hookMode: HookMode;
  reframeMode: string;
  centeredBackground: string;
  framing: RenderFraming;
}

export type RenderRefusal = { kind: "framing"; message: Message } | { kind: "range"; index: number };

export type RenderPlan = { ok: true; body: ProcessClipsRequest } | { ok: false; refusal: RenderRefusal };

// Tenths, halves upwards; toFixed first so binary noise (15.45 * 10 =
// 154.49999…) does not round a half down.
export function durationSeconds(start: number, end: number): number {
  return Math.round(Number(((end - start) * 10).toFixed(6))) / 10;
}

export function subtitleLang(session: Pick<SessionDetail, "subtitle_lang">): string {
  return textOf(session.subtitle_lang) ?? "id";
}

export function buildRenderRequest(input: RenderInput): RenderPlan {
  const framingRefusal = input.framing.refuseRender();
  if (framingRefusal !== null) return { ok: false, refusal: { kind: "framing", message: framingRefusal } };
  const highlights: Highlight[] = [];
  const positions = [...input.selection].filter((p) => p >= 0 && p < input.highlights.length).sort((a, b) => a - b);
  for (const [k, position] of positions.entries()) {
    const clip = input.highlights[position];
    const start = secondsOf(clip.start_time);
    const end = secondsOf(clip.end_time);
    if (start === undefined || end === undefined || end <= start) {
      return { ok: false, refusal: { kind: "range", index: k + 1 } };
    }
    highlights.push({
      ...clip,
      start_time: formatTimecode(start),
      end_time: formatTimecode(end),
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
    ...input.framing.requestFields(),
  };
  return { ok: true, body };
}
