import { describe, expect, it } from "vitest";
import { boundedCopy, boundedText, cutText, drawnCopy, MARKS_PER_LETTER, SHOWN_TEXT_CHARS } from "./boundedText";

describe("a text drawn in a list or heading", () => {
  const long = "a".repeat(10 * 1024 * 1024);
  it.each([
    ["a usual title, whole", "Best moments", "Best moments"],
    ["a title of exactly the bound, whole", "b".repeat(SHOWN_TEXT_CHARS), "b".repeat(SHOWN_TEXT_CHARS)],
    ["one character over, cut with an ellipsis", "c".repeat(SHOWN_TEXT_CHARS + 1), `${"c".repeat(SHOWN_TEXT_CHARS)}…`],
    ["ten megabytes, cut to the bound", long, `${"a".repeat(SHOWN_TEXT_CHARS)}…`],
    ["a character of two halves at the cut, left out whole", `${"d".repeat(SHOWN_TEXT_CHARS - 1)}😀tail`, `${"d".repeat(SHOWN_TEXT_CHARS - 1)}…`],
    ["an empty text, empty", "", ""],
  ])("%s", (_, text, shown) => {
    expect(boundedText(text)).toBe(shown);
  });
});

// What a right-to-left text looks like once drawn isolated: first-strong
// isolate, the text, pop directional isolate.
const FSI = "\u2068";
const PDI = "\u2069";
const RLO = "\u202e";
const RLI = "\u2067";
const isolate = (text: string) => `${FSI}${text}${PDI}`;

describe("a text drawn among the page's words", () => {
  it.each([
    ["a left-to-right title, as it came", "Trip to Bandung 2026", "Trip to Bandung 2026"],
    ["Chinese and digits, as they came", "旅行 · 1/2", "旅行 · 1/2"],
    ["an override left open, isolated", `${RLO}Trip`, isolate(`${RLO}Trip`)],
    ["Arabic, isolated", "رحلة 2", isolate("رحلة 2")],
    ["Hebrew, isolated", "טיול", isolate("טיול")],
    ["a right-to-left mark alone, isolated", "done\u200f", isolate("done\u200f")],
    ["an isolate it closes without opening left out", `a${PDI}${RLO}b`, isolate(`a${RLO}b`)],
    ["an isolate it opens and leaves open closed", `${RLI}a`, isolate(`${RLI}a${PDI}`)],
    ["an isolate closed then another opened, closed as well", `${FSI}a${PDI}${RLI}b`, isolate(`${FSI}a${PDI}${RLI}b${PDI}`)],
    ["one isolate from end to end, as it came", isolate(`${RLO}Trip`), isolate(`${RLO}Trip`)],
    ["a long one, cut and then isolated", `${RLO}${"e".repeat(SHOWN_TEXT_CHARS * 2)}`, isolate(`${RLO}${"e".repeat(SHOWN_TEXT_CHARS - 1)}…`)],
  ])("%s", (_, text, shown) => {
    expect(boundedText(text)).toBe(shown);
  });

  it("twice is once", () => {
    for (const text of [`${RLO}Trip`, `a${PDI}${RLO}b`, `${RLI}a`, "رحلة"]) expect(boundedText(boundedText(text))).toBe(boundedText(text));
  });
});

describe("copies of an answer", () => {
  const answer = { title: `${RLO}Trip`, [`${RLO}name`]: ["رحلة", 3], dir: "/data/رحلة" };

  it("a drawn copy draws every text and member name isolated", () => {
    expect(drawnCopy(answer)).toEqual({ title: isolate(`${RLO}Trip`), [isolate(`${RLO}name`)]: [isolate("رحلة"), 3], dir: isolate("/data/رحلة") });
  });

  it("a bounded copy, which may seed a field or ask again, only cuts", () => {
    expect(boundedCopy({ ...answer, long: "f".repeat(SHOWN_TEXT_CHARS + 1) })).toEqual({ ...answer, long: `${"f".repeat(SHOWN_TEXT_CHARS)}…` });
    expect(cutText(`${RLO}Trip`)).toBe(`${RLO}Trip`);
  });
});

// Combining marks: accents above (U+0300…) and below (U+0316…).
const above = (count: number) => Array.from({ length: count }, (_, index) => String.fromCodePoint(0x300 + (index % 0x15))).join("");
const below = (count: number) => Array.from({ length: count }, (_, index) => String.fromCodePoint(0x316 + (index % 0x1e))).join("");
const ZWJ = "\u200d";
// `letters` letters of a title, each carrying `marks` marks below it.
const marked = (letters: number, marks: number) =>
  Array.from({ length: letters }, (_, index) => String.fromCharCode(0x41 + (index % 26)) + below(marks)).join("");

describe("the marks a letter carries", () => {
  it.each([
    ["Vietnamese written with two marks on a letter, as it came", "Vie\u0323\u0302t Nam", "Vie\u0323\u0302t Nam"],
    ["Thai with a vowel and a tone mark, as it came", "\u0e01\u0e34\u0e4a", "\u0e01\u0e34\u0e4a"],
    ["a Tibetan stack, as it came", "\u0f40\u0fb5\u0fa8\u0fb1\u0f71", "\u0f40\u0fb5\u0fa8\u0fb1\u0f71"],
    ["a keycap emoji, as it came", "1\ufe0f\u20e3", "1\ufe0f\u20e3"],
    ["a family of joined emoji, as it came", "👨\u200d👩\u200d👧", "👨\u200d👩\u200d👧"],
    ["exactly as many as a letter keeps, as they came", `a${above(MARKS_PER_LETTER)}b`, `a${above(MARKS_PER_LETTER)}b`],
    ["fifty on one letter, its first ones kept", `T${above(25)}${below(25)}alk`, `T${above(MARKS_PER_LETTER)}alk`],
    ["fifty on each letter, each keeps its first ones", "Zal".split("").map((letter) => letter + below(50)).join(""), "Zal".split("").map((letter) => letter + below(MARKS_PER_LETTER)).join("")],
    ["marks broken up by joiners, counted with them", `a${(above(3) + ZWJ).repeat(10)}b`, `a${above(3)}${ZWJ}${above(1)}b`],
    ["marks with no letter before them, kept as few", above(50), above(MARKS_PER_LETTER)],
    ["marks in a text cut at the bound, fewer before the cut", `T${above(50)}${"x".repeat(SHOWN_TEXT_CHARS * 2)}`, `T${above(MARKS_PER_LETTER)}${"x".repeat(SHOWN_TEXT_CHARS - MARKS_PER_LETTER - 1)}…`],
    ["thirty letters of fifty marks each, longer than the bound until thinned, whole", marked(30, 50), marked(30, MARKS_PER_LETTER)],
    ["forty letters of fifty marks each, thinned and then cut at the bound", marked(40, 50), `${marked(40, MARKS_PER_LETTER).slice(0, SHOWN_TEXT_CHARS)}…`],
    ["a thousand marks on one letter of a short title, the title with its first ones", `Z${below(1000)}alk`, `Z${below(MARKS_PER_LETTER)}alk`],
    ["ten megabytes of marks after one letter, its first ones and then cut", `Z${below(10 * 1024 * 1024)}tail`, `Z${below(MARKS_PER_LETTER)}…`],
  ])("%s", (_, text, shown) => {
    expect(cutText(text)).toBe(shown);
    expect(boundedText(text)).toBe(shown);
  });

  it("twice is once", () => {
    for (const text of [`T${above(50)}alk`, `a${(above(3) + ZWJ).repeat(10)}b`, `T${above(50)}${"x".repeat(SHOWN_TEXT_CHARS * 2)}`]) {
      expect(cutText(cutText(text))).toBe(cutText(text));
    }
  });

  it("copies of an answer carry as few", () => {
    expect(boundedCopy({ title: `T${above(50)}alk`, [`k${above(9)}ey`]: [`v${below(9)}`] })).toEqual({
      title: `T${above(MARKS_PER_LETTER)}alk`,
      [`k${above(MARKS_PER_LETTER)}ey`]: [`v${below(MARKS_PER_LETTER)}`],
    });
  });
});
