import { describe, expect, it } from "vitest";
import type { UpdateState } from "../../services/records";
import { upToDate } from "../../test/updateState";
import { readUpdateState } from "./readUpdateState";



describe("an answer read as an update state", () => {
  const cases: Array<[string, unknown, Partial<UpdateState> | null]> = [
    ["not an object", "READY", null],
    ["a list", [], null],
    ["no state code", { current_version: "1.0.0" }, null],
    ["a full answer", upToDate, upToDate],
    [
      "lists and numbers of the wrong kind",
      { state: "READY", current_version: 3, changelog: "notes", progress: { downloaded: {}, total: -1, percent: "x" }, wire_bytes: "9.5" },
      { state: "READY", current_version: null, changelog: [], progress: { downloaded: 0, total: null, percent: null }, wire_bytes: null },
    ],
    [
      "numbers written as text",
      { state: "READY", progress: { downloaded: "9", total: "20", percent: "45.5" }, wire_bytes: "9" },
      { state: "READY", progress: { downloaded: 9, total: 20, percent: 45.5 }, wire_bytes: 9 },
    ],
    ["notes that are not texts are dropped", { state: "AVAILABLE", changelog: ["a", 2, null, "b"] }, { changelog: ["a", "b"] }],
  ];
  it.each(cases)("%s", (_name, answer, expected) => {
    const read = readUpdateState(answer);
    if (expected === null) expect(read).toBeNull();
    else expect(read).toMatchObject(expected);
  });

  it("keeps a reason that is absent apart from one that is null", () => {
    expect("reason" in readUpdateState({ state: "NO_UPDATE" })!).toBe(false);
    expect(readUpdateState({ state: "NO_UPDATE", reason: null })!.reason).toBeNull();
  });
});
