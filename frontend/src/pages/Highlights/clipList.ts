import { boundedCopy, SHOWN_LIST_ITEMS } from "../../services/boundedText";
import type { Highlight } from "../../services/records";
import { isMissing, secondsOf, UNKNOWN } from "../../services/pageReaders";
import { numberOf } from "../../services/readers";
import { formatTimecode, normalizeTimecode } from "../../services/timecode";

export const MAX_CLIPS = 10;
const MANUAL_CLIP_SECONDS = 60;

export type TimeField = "start_time" | "end_time";

export function everyPosition(length: number): Set<number> {
  return new Set(Array.from({ length }, (_, position) => position));
}

export function toggled(selection: ReadonlySet<number>, position: number): Set<number> {
  const next = new Set(selection);
  if (next.has(position)) next.delete(position);
  else next.add(position);
  return next;
}

// Positions below the removed one stay, the removed one leaves, the ones
// above move down so they keep naming the same clips.
export function selectionAfterRemoval(selection: ReadonlySet<number>, removed: number): Set<number> {
  const next = new Set<number>();
  for (const position of selection) {
    if (position < removed) next.add(position);
    else if (position > removed) next.add(position - 1);
  }
  return next;
}

export function latestEnd(list: readonly Highlight[]): number {
  let latest = 0;
  for (const clip of list) {
    const end = secondsOf(clip.end_time);
    if (end !== undefined && end > latest) latest = end;
  }
  return latest;
}

// Null when the list is full. The number follows the list length, so a
// removed clip's number is given out again.
export function manualClip(list: readonly Highlight[]): Highlight | null {
  if (list.length >= MAX_CLIPS) return null;
  const start = latestEnd(list);
  const title = `Manual clip ${list.length + 1}`;
  return {
    start_time: formatTimecode(start),
    end_time: formatTimecode(start + MANUAL_CLIP_SECONDS),
    title,
    description: "User-selected timestamp range",
    hook_text: title,
    duration_seconds: MANUAL_CLIP_SECONDS,
    is_manual: true,
  };
}

// A changed time invalidates the words fetched for the old range.
export function withTime(clip: Highlight, field: TimeField, text: string): Highlight {
  const next: Highlight = { ...clip, [field]: text };
  delete next.caption_words_override;
  return next;
}

// What leaving a time field stores: the normalised form, or null for no
// edit at all. Text that does not parse stays as typed, and text already in
// normal form is left alone: an edit here would throw away the clip's
// corrected words and its framing although the time did not change.
export function timeOnLeave(stored: string): string | null {
  const normalised = normalizeTimecode(stored);
  return normalised === null || normalised === stored ? null : normalised;
}

export function hasOverride(clip: Highlight): boolean {
  const override = clip.caption_words_override;
  return override !== null && typeof override === "object";
}

// The hook variants as the backend sent them, each at its own place: the
// stored choice is a place in that list, so an entry the page cannot show
// still counts, and is offered as unreadable rather than left out.
export interface HookVariantChoice {
  index: number;
  variant: { style: string; text: string } | null;
}

export function hookVariantChoices(clip: Highlight): HookVariantChoice[] {
  const list: unknown = clip.hook_variants;
  if (!Array.isArray(list)) return [];
  return list.map((entry: unknown, index) => {
    const record = entry !== null && typeof entry === "object" && !Array.isArray(entry) ? (entry as Record<string, unknown>) : null;
    const readable = record !== null && typeof record.style === "string" && typeof record.text === "string";
    return { index, variant: readable ? { style: record.style as string, text: record.text as string } : null };
  });
}

// The select's value: the stored choice as it came, the first when absent.
export function chosenHookVariant(clip: Highlight): string {
  const chosen: unknown = clip.selected_hook_variant;
  return chosen === undefined || chosen === null ? "0" : String(chosen);
}

// The score as read (a number, or one written as text), UNKNOWN when it does
// not read, or null for a clip shown as manual.
export function scoreText(clip: Highlight): string | null {
  const score: unknown = clip.virality_score;
  if (clip.is_manual === true || isMissing(score)) return null;
  const read = numberOf(score);
  return read === undefined ? UNKNOWN : String(read);
}

// What the page draws of the clips: the first of the list, each as a copy
// with every text bounded and every list cut, made once per record. A render
// starts from the records themselves, so what goes back is what came.
const shownCopies = new WeakMap<Highlight, Highlight>();

export function shownHighlights(list: readonly Highlight[]): Highlight[] {
  return list.slice(0, SHOWN_LIST_ITEMS).map((clip) => {
    let copy = shownCopies.get(clip);
    if (!copy) {
      copy = boundedCopy(clip) as Highlight;
      shownCopies.set(clip, copy);
    }
    return copy;
  });
}
