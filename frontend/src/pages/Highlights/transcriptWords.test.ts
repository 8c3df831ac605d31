import { describe, expect, it } from "vitest";
import { ODD_VALUES } from "../../test/oddValues";
import { shownWords, wordsFromEdits, wordsOfAnswer } from "./transcriptWords";

describe("wordsFromEdits", () => {
  it.each([
    ["one word kept with its own times", [{ word: " brand ", start: 2, end: 2.5 }], [{ word: "brand", start: 2, end: 2.5 }]],
    [
      "two words share the span evenly",
      [{ word: "brand name", start: 2, end: 2.5 }],
      [
        { word: "brand", start: 2, end: 2.25 },
        { word: "name", start: 2.25, end: 2.5 },
      ],
    ],
    ["an emptied word is dropped", [{ word: "   ", start: 1, end: 2 }, { word: "ok", start: 2, end: 3 }], [{ word: "ok", start: 2, end: 3 }]],
    [
      "a zero-length word gets 0.04 s shared",
      [{ word: "a b", start: 4, end: 4 }],
      [
        { word: "a", start: 4, end: 4.02 },
        { word: "b", start: 4.02, end: 4.04 },
      ],
    ],
    [
      "three parts round to thousandths",
      [{ word: "x\ty  z", start: 1, end: 2 }],
      [
        { word: "x", start: 1, end: 1.333 },
        { word: "y", start: 1.333, end: 1.667 },
        { word: "z", start: 1.667, end: 2 },
      ],
    ],
    ["every word emptied leaves nothing", [{ word: "", start: 0, end: 1 }], []],
    [
      "a word kept whole keeps the members it came with; the parts of a split word are new",
      [
        { word: "Brand", start: 2, end: 2.5, came: { word: "brand", start: 2, end: 2.5, confidence: 0.9, speaker: "A" } },
        { word: "a b", start: 3, end: 3.5, came: { word: "ab", start: 3, end: 3.5, confidence: 0.2 } },
      ],
      [
        { word: "Brand", start: 2, end: 2.5, confidence: 0.9, speaker: "A" },
        { word: "a", start: 3, end: 3.25 },
        { word: "b", start: 3.25, end: 3.5 },
      ],
    ],
  ])("%s", (_name, edits, words) => {
    expect(wordsFromEdits(edits)).toEqual(words);
  });
});

describe("wordsOfAnswer", () => {
  it("keeps every entry at its place, each with the word as it came", () => {
    const words = [{ word: "hi", start: 0, end: 0.4, confidence: 0.9 }, { word: 5, start: 0, end: 1 }, { word: "x", start: "0.5", end: 1 }, null];
    expect(wordsOfAnswer(words)).toEqual([
      { word: "hi", start: 0, end: 0.4, came: words[0] },
      { word: "", start: 0, end: 1, came: words[1] },
      { word: "x", start: 0.5, end: 1, came: words[2] },
      { word: "", start: undefined, end: undefined, came: null },
    ]);
    expect(wordsOfAnswer({ words: [] })).toEqual([]);
  });
});

// Words read from an answer or a stored edit, each member tried with each
// odd value: nothing throws, a time that does not read is shown as unknown,
// and a word the user did not touch goes back as it came.
describe("caption words with values of other kinds", () => {
  const good = { word: "hi", start: 1, end: 2, speaker: "A" };
  const cases = (["word", "start", "end"] as const).flatMap((member) => ODD_VALUES.map(([name, value]) => [member, name, value] as const));
  it.each(cases)("%s as %s", (member, _name, value) => {
    const entry = { ...good, [member]: value };
    const edits = wordsOfAnswer([entry, good]);
    const shown = shownWords(edits)[0];
    if (member === "start") expect(shown.start).toBe(typeof value === "number" || value === "7" ? Number(value) : undefined);
    const back = wordsFromEdits(edits);
    // A word of several parts is split, as any word the backend sends with blanks in it.
    if (member === "word" && value === "not a date") expect(back.map((word) => word.word)).toEqual(["not", "a", "date", "hi"]);
    else expect(back).toEqual([entry, good]);
  });

  it.each<[string, unknown, string, unknown]>([
    ["a typed word keeps the times as they came", { word: "a", start: "9.5", end: "10" }, "b", { word: "b", start: "9.5", end: "10" }],
    ["words typed into one whose times do not read stay one word", { word: "a", start: null, end: 2 }, "b  c", { word: "b c", start: null, end: 2 }],
    ["a word typed into an entry that was no record", "odd", "b", { word: "b" }],
  ])("%s", (_name, entry, typed, sent) => {
    const edits = wordsOfAnswer([entry]).map((edit) => ({ ...edit, word: typed }));
    expect(wordsFromEdits(edits)).toEqual([sent]);
  });
});

describe("shownWords", () => {
  // A field hands back what it holds: a word the user edits goes back with
  // whatever the field was given, so it is given nothing but the word.
  it("gives each field its word as it came, right-to-left ones too, and cuts only a long one", () => {
    const words = wordsOfAnswer([
      { word: "مرحبا", start: 0, end: 0.4 },
      { word: "\u202eover", start: 0.4, end: 0.8 },
      { word: "w".repeat(300), start: 0.8, end: 1 },
    ]);
    expect(shownWords(words)).toEqual([
      { word: "مرحبا", start: 0 },
      { word: "\u202eover", start: 0.4 },
      { word: `${"w".repeat(200)}…`, start: 0.8 },
    ]);
  });
});
