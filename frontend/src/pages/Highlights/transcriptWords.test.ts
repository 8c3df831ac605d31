import { describe, expect, it } from "vitest";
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
  it("keeps well-formed entries only, each with the word as it came", () => {
    expect(
      wordsOfAnswer([
        { word: "hi", start: 0, end: 0.4, confidence: 0.9 },
        { word: 5, start: 0, end: 1 },
        { word: "x", start: "0", end: 1 },
        null,
        { word: "there", start: 0.4, end: 0.9 },
      ]),
    ).toEqual([
      { word: "hi", start: 0, end: 0.4, came: { word: "hi", start: 0, end: 0.4, confidence: 0.9 } },
      { word: "there", start: 0.4, end: 0.9, came: { word: "there", start: 0.4, end: 0.9 } },
    ]);
    expect(wordsOfAnswer({ words: [] })).toEqual([]);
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
