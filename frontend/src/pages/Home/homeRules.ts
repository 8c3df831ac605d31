// The launcher's rules: what the readiness line says, what the form may hold
// and what each start request carries. Pure, so every rule has its table.
import type {
  DependencyStatus,
  FindHighlightsBody,
  GamingCompilationBody,
  ManualHighlightsBody,
  TimeRange,
} from "../../services/records";
import { REQUIRED_TOOLS } from "../../services/records";
import { isTimecodeRange, parseTimecode } from "../../services/timecode";
import { formatPlayerTime, isYoutubeUrl } from "../../services/youtubeIframe";

export type HomeMode = "ai" | "manual" | "gaming_compilation";
export type ToolStatuses = Record<string, DependencyStatus>;

export const MIN_CLIPS = 1;
export const MAX_CLIPS = 10;
export const DEFAULT_CLIPS = 5;
export const MAX_MOMENTS = 100;
export const TRANSITION_SECONDS = 0.25;
export const PLAYER_TICK_MS = 250;
export const STOP_TOLERANCE_SECONDS = 0.05;
export const CLIP_DURATIONS = ["off", "30-50", "50-80", "80-100"] as const;
export const SUBTITLE_LANGUAGES = ["id", "en", "ms"] as const;

export const emptyRange = (): TimeRange => ({ start_time: "", end_time: "" });

// A typed count is kept inside 1..10; an empty, zero or unreadable value is 1.
export function clampClipCount(text: string): number {
  const value = Math.trunc(Number(text));
  if (!Number.isFinite(value) || value < MIN_CLIPS) return MIN_CLIPS;
  return Math.min(MAX_CLIPS, value);
}

// While the field is typed in, an emptied field leaves the count as it was:
// erasing a digit to type another must not cut the manual list to one entry.
export const countWhileTyping = (text: string, current: number): number => (text.trim() === "" ? current : clampClipCount(text));

// The manual list shows one entry per clip: cut, or padded with empty
// entries, keeping each entry at its position.
export function fitRanges(ranges: TimeRange[], count: number): TimeRange[] {
  if (ranges.length >= count) return ranges.slice(0, count);
  return [...ranges, ...Array.from({ length: count - ranges.length }, emptyRange)];
}

// The clip count and the manual entries typed for it. The entries are kept
// apart from the count: while the count is being typed ("1" on the way to
// "10") the entries past it are only hidden and come back when the count
// grows again. Leaving the count field settles the count, and the list at it.
export interface ClipForm {
  count: number;
  // The count field's text while it has the focus, else null.
  countText: string | null;
  kept: TimeRange[];
}

export type ClipFormStep =
  | { kind: "typeCount"; text: string }
  | { kind: "leaveCount" }
  | { kind: "editRange"; index: number; range: TimeRange };

export const initialClipForm = (): ClipForm => ({ count: DEFAULT_CLIPS, countText: null, kept: fitRanges([], DEFAULT_CLIPS) });

export function clipFormStep(form: ClipForm, step: ClipFormStep): ClipForm {
  switch (step.kind) {
    case "typeCount":
      return { ...form, countText: step.text, count: countWhileTyping(step.text, form.count) };
    case "leaveCount": {
      const count = form.countText === null ? form.count : clampClipCount(form.countText);
      return { count, countText: null, kept: fitRanges(form.kept, count) };
    }
    case "editRange": {
      if (step.index < 0 || step.index >= form.count) return form;
      // A padded row the list does not hold yet is added with its edit.
      const list = fitRanges(form.kept, Math.max(form.kept.length, step.index + 1));
      return { ...form, kept: list.map((entry, position) => (position === step.index ? step.range : entry)) };
    }
  }
}

// What the editor shows, the readiness line checks and a manual start sends.
export const shownRanges = (form: ClipForm): TimeRange[] => fitRanges(form.kept, form.count);

export const isValidRange = (range: TimeRange) => isTimecodeRange(range.start_time, range.end_time);
export const countValid = (ranges: TimeRange[]) => ranges.filter(isValidRange).length;

export function rangeSeconds(range: TimeRange): number | null {
  if (!isValidRange(range)) return null;
  return (parseTimecode(range.end_time) as number) - (parseTimecode(range.start_time) as number);
}

export function selectedSeconds(moments: TimeRange[]): number {
  return moments.reduce((sum, moment) => sum + (rangeSeconds(moment) ?? 0), 0);
}

export function missingTools(statuses: ToolStatuses | null): string[] {
  if (!statuses) return [];
  return REQUIRED_TOOLS.filter((name) => statuses[name] !== undefined && statuses[name]?.installed === false);
}

// "a", "a, and b", "a, b, and c".
export function missingListText(names: string[], and: string): string {
  if (names.length <= 1) return names.join("");
  return `${names.slice(0, -1).join(", ")}, ${and} ${names[names.length - 1]}`;
}

// The one start Home makes at a time, whichever its mode.
export const HOME_START_KEY = "home";

export interface ReadinessInput {
  address: string;
  mode: HomeMode;
  statuses: ToolStatuses | null;
  toolsLoading: boolean;
  submitting: boolean;
  clipCount: number;
  ranges: TimeRange[];
  moments: TimeRange[];
}

export interface Readiness {
  ready: boolean;
  key: string;
  values?: Record<string, string | number>;
  // The missing list, for the caller to render with its own word for "and".
  missing: string[];
}

export function readiness(input: ReadinessInput): Readiness {
  const missing = missingTools(input.statuses);
  const line = (key: string, values?: Readiness["values"], ready = false): Readiness => ({ ready, key, values, missing });
  const trimmed = input.address.trim();
  if (trimmed === "") return line("ui.enterAValidYoutubeUrlToContinue");
  if (!isYoutubeUrl(trimmed)) return line("home.pasteVideoSiteLink");
  if (input.toolsLoading) return line("home.checkingLocalTools");
  if (!input.statuses) return line("home.backendStatusUnavailable");
  if (missing.length > 0) return line("home.installMissing");
  if (input.mode === "manual" && !(input.ranges.length === input.clipCount && input.ranges.every(isValidRange))) {
    return line("home.fillAllRanges", { count: input.clipCount });
  }
  if (input.mode === "gaming_compilation" && !(input.moments.length > 0 && input.moments.every(isValidRange))) {
    return line("home.fillEveryMoment");
  }
  if (input.submitting) {
    const key = { ai: "home.analyzingHighlights", manual: "home.preparingManualClips", gaming_compilation: "home.trimmingMoments" };
    return line(key[input.mode]);
  }
  if (input.mode === "gaming_compilation") {
    const n = input.moments.length;
    return line(n === 1 ? "home.readyToMergeOne" : "home.readyToMergeMany", { count: n, total: formatPlayerTime(selectedSeconds(input.moments)) }, true);
  }
  return line(input.mode === "ai" ? "ui.readyForAiAnalysis" : "home.readyForManualClips", undefined, true);
}

export interface StartForm {
  address: string;
  mode: HomeMode;
  clipCount: number;
  clipDuration: string;
  subtitleLang: string;
  ranges: TimeRange[];
  moments: TimeRange[];
}

export type StartRequest =
  | { kind: "ai"; body: FindHighlightsBody }
  | { kind: "manual"; body: ManualHighlightsBody }
  | { kind: "gaming_compilation"; body: GamingCompilationBody };

// The address is sent trimmed: it was checked trimmed, and a pasted link's
// trailing newline would otherwise reach the backend as another address.
export function startRequest(form: StartForm): StartRequest {
  const url = form.address.trim();
  const copy = (list: TimeRange[]) => list.map(({ start_time, end_time }) => ({ start_time, end_time }));
  switch (form.mode) {
    case "manual":
      return { kind: "manual", body: { url, ranges: copy(form.ranges), subtitle_lang: form.subtitleLang } };
    case "gaming_compilation":
      return { kind: "gaming_compilation", body: { url, moments: copy(form.moments), transition_duration_sec: TRANSITION_SECONDS } };
    default:
      return {
        kind: "ai",
        body: { url, num_clips: form.clipCount, subtitle_lang: form.subtitleLang, clip_duration: form.clipDuration },
      };
  }
}

// Moment list operations; each answers the list unchanged where it may not act.
export function duplicateMoment(moments: TimeRange[], index: number): TimeRange[] {
  if (moments.length >= MAX_MOMENTS || !moments[index]) return moments;
  return [...moments.slice(0, index + 1), { ...moments[index] }, ...moments.slice(index + 1)];
}

export function moveMoment(moments: TimeRange[], index: number, step: -1 | 1): TimeRange[] {
  const other = index + step;
  if (!moments[index] || other < 0 || other >= moments.length) return moments;
  const next = [...moments];
  [next[index], next[other]] = [next[other], next[index]];
  return next;
}

export function removeMoment(moments: TimeRange[], index: number): TimeRange[] {
  if (moments.length <= 1 || !moments[index]) return moments;
  return moments.filter((_, position) => position !== index);
}

export function addMoment(moments: TimeRange[]): TimeRange[] {
  return moments.length >= MAX_MOMENTS ? moments : [...moments, emptyRange()];
}


export function reachedStop(time: number, stopAt: number | null): boolean {
  return stopAt !== null && time >= stopAt - STOP_TOLERANCE_SECONDS;
}

export function readyToolCount(statuses: ToolStatuses | null): { ready: number; total: number } {
  const entries = Object.values(statuses ?? {});
  return { ready: entries.filter((entry) => entry?.installed === true).length, total: entries.length || 4 };
}
