import { describe, expect, it } from "vitest";
import { ODD_VALUES } from "../test/oddValues";
import { countOf, failureText, idOf, numberOf, placedOf, shownOf, textOf } from "./readers";
import { dateOf, flagOf, secondsOf, shownValue } from "./pageReaders";

const readers = {
  idOf,
  textOf,
  shownOf: (value: unknown) => shownOf(value, 4),
  numberOf,
  countOf,
  secondsOf,
  flagOf,
  dateOf: (value: unknown) => dateOf(value)?.toISOString(),
  placedOf: (value: unknown) => placedOf(value, 4),
  failureText,
};
type Reader = keyof typeof readers;

// What each reader makes of each odd value, in the order of ODD_VALUES:
// "7", 7, null, [1, "a"], {a: 1}, -3, "not a date", {toString: 1}.
const expected: Record<Reader, unknown[]> = {
  idOf: ["7", "7", undefined, undefined, undefined, "-3", "not a date", undefined],
  textOf: ["7", undefined, undefined, undefined, undefined, undefined, "not a date", undefined],
  shownOf: ["7", undefined, undefined, undefined, undefined, undefined, "not …", undefined],
  numberOf: [7, 7, undefined, undefined, undefined, -3, undefined, undefined],
  countOf: [7, 7, undefined, undefined, undefined, undefined, undefined, undefined],
  secondsOf: [7, 7, undefined, undefined, undefined, undefined, undefined, undefined],
  flagOf: [undefined, undefined, undefined, undefined, undefined, undefined, undefined, undefined],
  dateOf: [undefined, undefined, undefined, undefined, undefined, undefined, undefined, undefined],
  placedOf: ["7", "7", "-", "-", "-", "-3", "not …", "-"],
  failureText: ["7", "", "", "", "", "", "not a date", ""],
};

describe("the value readers", () => {
  const cases = (Object.keys(readers) as Reader[]).flatMap((reader) =>
    ODD_VALUES.map(([name, value], at) => [reader, name, value, expected[reader][at]] as const),
  );
  it.each(cases)("%s of %s", (reader, _name, value, read) => {
    expect(readers[reader](value)).toEqual(read);
  });

  it("cover every odd value", () => {
    for (const reader of Object.keys(readers) as Reader[]) expect(expected[reader]).toHaveLength(ODD_VALUES.length);
  });

  it.each<[Reader, unknown, unknown]>([
    ["idOf", "", undefined],
    ["idOf", Number.NaN, undefined],
    ["idOf", "job-1", "job-1"],
    ["shownOf", "\u202eok", "\u2068\u202eok\u2069"],
    ["numberOf", " 2.5 ", 2.5],
    ["numberOf", "1e3", 1000],
    ["numberOf", "", undefined],
    ["numberOf", "0x10", undefined],
    ["numberOf", "Infinity", undefined],
    ["numberOf", Number.POSITIVE_INFINITY, undefined],
    ["numberOf", "12px", undefined],
    ["countOf", 2.5, undefined],
    ["countOf", "0", 0],
    ["secondsOf", "00:01:30,500", 90.5],
    ["secondsOf", "1:30", 90],
    ["secondsOf", "9.5", 9.5],
    ["secondsOf", "abc", undefined],
    ["secondsOf", -0.5, undefined],
    ["flagOf", false, false],
    ["flagOf", 0, undefined],
    ["flagOf", "true", undefined],
    ["dateOf", "2026-12-14T10:00:00Z", "2026-12-14T10:00:00.000Z"],
    ["dateOf", "2026-13-45T10:00:00Z", undefined],
    ["dateOf", "5", undefined],
    ["dateOf", 1_800_000_000_000, undefined],
    ["placedOf", Number.NaN, "-"],
    ["placedOf", 2.5, "2.5"],
    ["failureText", new Error("refused"), "refused"],
    ["failureText", new TypeError("Failed to fetch"), "Failed to fetch"],
  ])("%s of %j", (reader, value, read) => {
    expect(readers[reader](value)).toEqual(read);
  });

  it.each<[unknown, string]>([
    [undefined, "none"],
    [null, "none"],
    [3, "3"],
    ["3", "3"],
    [-3, "-"],
    [{ n: 3 }, "-"],
  ])("a count of %j is shown as %j", (value, shown) => {
    expect(shownValue(value, countOf, "none")).toBe(shown);
  });
});
