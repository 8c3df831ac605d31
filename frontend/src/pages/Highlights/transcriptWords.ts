import { cutText, SHOWN_LIST_ITEMS } from "../../services/boundedText";
import type { CaptionWord } from "../../services/records";

// A word with no length still gets room for the parts typed into it.
const MIN_SPAN_SECONDS = 0.04;

const thousandths = (value: number) => Math.round(Number((value * 1000).toFixed(6))) / 1000;

export interface EditedWord {
  word: string;
  start: number;
  end: number;
  // The word as it came: a word kept whole keeps its other members.
  came?: Record<string, unknown>;
}

// Turns the edited words into caption words: an emptied word goes, a word
// typed as several shares its time evenly among them.
export function wordsFromEdits(edits: readonly EditedWord[]): CaptionWord[] {
  const words: CaptionWord[] = [];
  for (const edit of edits) {
    const parts = edit.word.trim().split(/\s+/).filter((part) => part !== "");
    if (parts.length === 0) continue;
    if (parts.length === 1) {
      words.push({ ...edit.came, word: parts[0], start: edit.start, end: edit.end });
      continue;
    }
    const span = Math.max(edit.end - edit.start, MIN_SPAN_SECONDS);
    const count = parts.length;
    parts.forEach((part, j) => {
      words.push({
        word: part,
        start: thousandths(edit.start + (span * j) / count),
        end: thousandths(edit.start + (span * (j + 1)) / count),
      });
    });
  }
  return words;
}

// The answer is the backend's word: only well-formed entries are kept.
export function wordsOfAnswer(words: unknown): EditedWord[] {
  if (!Array.isArray(words)) return [];
  return words
    .filter(
      (entry): entry is EditedWord =>
        entry !== null &&
        typeof entry === "object" &&
        typeof (entry as EditedWord).word === "string" &&
        Number.isFinite((entry as EditedWord).start) &&
        Number.isFinite((entry as EditedWord).end),
    )
    .map((entry) => ({ word: entry.word, start: entry.start, end: entry.end, came: { ...(entry as unknown as Record<string, unknown>) } }));
}

// The words the editor draws: the first of the list, each bounded. The edit
// keeps every word, drawn or not, and a word no one typed in stays whole;
// each stands alone in its field, which hands back what it holds.
export function shownWords(words: readonly EditedWord[]): Array<Pick<EditedWord, "word" | "start">> {
  return words.slice(0, SHOWN_LIST_ITEMS).map(({ word, start }) => ({ word: cutText(word), start }));
}
