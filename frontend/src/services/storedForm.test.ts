import { describe, expect, it } from "vitest";
import { mergeStored } from "./storedForm";

describe("a form after the stored values changed", () => {
  const base = { mode: "line", color: "", size: 100 };
  it.each([
    ["untouched fields follow the store", { ...base }, { mode: "word", color: "#fff", size: 100 }, { mode: "word", color: "#fff", size: 100 }],
    ["a changed field keeps the change", { ...base, mode: "single" }, { ...base, mode: "word" }, { ...base, mode: "single" }],
    ["a change the store now holds stays", { ...base, color: "#f00" }, { ...base, color: "#f00" }, { ...base, color: "#f00" }],
    ["edits and store changes of other fields go together", { ...base, size: 140 }, { ...base, color: "#0f0" }, { ...base, size: 140, color: "#0f0" }],
    ["objects compare by value", { ...base, box: { x: 1 } }, { ...base, box: { x: 2 } }, { ...base, box: { x: 2 } }],
  ])("%s", (_name, form, stored, expected) => {
    const start = { ...base, box: { x: 1 } };
    expect(mergeStored({ box: { x: 1 }, ...form }, start, { box: { x: 1 }, ...stored })).toEqual({ box: { x: 1 }, ...expected });
  });

  it("gives the same form back when nothing it shows changes", () => {
    const form = { ...base, mode: "single" };
    expect(mergeStored(form, base, { ...base, mode: "word" })).toBe(form);
  });
});
