import { cutText, SHOWN_LIST_ITEMS } from "../../services/boundedText";
import { numberOf, textOf } from "../../services/readers";
import { isRecord, type CaptionWord } from "../../services/records";

// A word with no length still gets room for the parts typed into it.
const MIN_SPAN_SECONDS = 0.04;

const thousandths = (value: number) => Math.round(Number((value * 1000).toFixed(6))) / 1000;

export interface EditedWord {
  word: string;
  // Seconds; none when the backend's value does not read as a number.
  start?: number;
  end?: number;
  // The entry as it came: a word kept whole keeps its members, its times
  // included, as they came.
  came?: unknown;
}

// The text the editor starts a word from.
const textCame = (came: unknown): string => (isRecord(came) ? (textOf(came.word) ?? "") : "");

// Turns the edited words into caption words: an emptied word goes, a word
// typed as several shares its time evenly among them.
export function wordsFromEdits(edits: readonly EditedWord[]): CaptionWord[] {
  const words: CaptionWord[] = [];
  for (const edit of edits) {
    const came = isRecord(edit.came) ? edit.came : undefined;
    // An entry whose word could not be read, left as it was, goes back as it came.
    if (edit.came !== undefined && textOf(came?.word) === undefined && edit.word === textCame(edit.came)) {
      words.push(edit.came as CaptionWord);
      continue;
    }
    const parts = edit.word.trim().split(/\s+/).filter((part) => part !== "");
    if (parts.length === 0) continue;
    const known = edit.start !== undefined && edit.end !== undefined;
    if (parts.length === 1 || !known) {
      // Times that cannot be read cannot be shared out: the typed words stay one.
      const word = parts.join(" ");
      words.push(came ? ({ ...came, word } as CaptionWord) : ({ word, start: edit.start, end: edit.end } as CaptionWord));
      continue;
    }
    const start = edit.start as number;
    const span = Math.max((edit.end as number) - start, MIN_SPAN_SECONDS);
    const count = parts.length;
    parts.forEach((part, j) => {
      words.push({
        word: part,
        start: thousandths(start + (span * j) / count),
        end: thousandths(start + (span * (j + 1)) / count),
      });
    });
  }
  return words;
}

// Every entry keeps its place: one the editor cannot read is shown as
// unknown and goes back as it came unless the user types into it.
export function wordsOfAnswer(words: unknown): EditedWord[] {
  if (!Array.isArray(words)) return [];
  return words.map((entry: unknown) => {
    const record = isRecord(entry) ? entry : undefined;
    return { word: textCame(entry), start: numberOf(record?.start), end: numberOf(record?.end), came: entry };
  });
}

// The words the editor draws: the first of the list, each bounded. The edit
// keeps every word, drawn or not, and a word no one typed in stays whole;
// each stands alone in its field, which hands back what it holds.
export function shownWords(words: readonly EditedWord[]): Array<Pick<EditedWord, "word" | "start">> {
  return words.slice(0, SHOWN_LIST_ITEMS).map(({ word, start }) => ({ word: cutText(word), start }));
}
