import { describe, expect, it } from "vitest";
import { boundedText, SHOWN_TEXT_CHARS } from "./boundedText";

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
