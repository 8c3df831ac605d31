import { describe, expect, it } from "vitest";
import { SHOWN_TEXT_CHARS } from "./boundedText";
import { displayTimecode, formatTimecode, isTimecodeRange, normalizeTimecode, parseTimecode } from "./timecode";

describe("parseTimecode", () => {
  it.each([
    ["90", 90],
    ["1:30", 90],
    ["01:02:03,5", 3723.5],
    ["75:00", 4500],
    ["12 : 30", 750],
    ["  00:00:01.250 ", 1.25],
    ["100:00:00,000", 360000],
    [".5", 0.5],
    ["1:60", null],
    ["1:2:60", null],
    ["1:60:00", null],
    ["1:2:3:4", null],
    ["1::3", null],
    ["-5", null],
    ["1,5,5", null],
    ["", null],
    ["   ", null],
    ["abc", null],
    ["1e3", null],
    ["0x10", null],
    ["Infinity", null],
  ])("%j gives %j", (text, seconds) => {
    expect(parseTimecode(text)).toBe(seconds);
  });
});

describe("formatTimecode", () => {
  it.each([
    [3723.5, "01:02:03,500"],
    [61.25, "00:01:01,250"],
    [90, "00:01:30,000"],
    [-3, "00:00:00,000"],
    [360000, "100:00:00,000"],
    [0.0005, "00:00:00,001"],
    [1.0005, "00:00:01,001"],
    [59.9996, "00:01:00,000"],
  ])("%d gives %s", (seconds, text) => {
    expect(formatTimecode(seconds)).toBe(text);
  });
});

describe("display, normalise and ranges", () => {
  it.each([
    ["59.9", "00:00:59"],
    ["3661", "01:01:01"],
    ["abc", "abc"],
    ["  abc ", "abc"],
    ["", ""],
    ["360000", "100:00:00"],
  ])("display %j as %j", (text, shown) => {
    expect(displayTimecode(text)).toBe(shown);
  });

  it("displays ten megabytes that are no time as a bounded text", () => {
    expect(displayTimecode("y".repeat(10 * 1024 * 1024))).toBe(`${"y".repeat(SHOWN_TEXT_CHARS)}…`);
  });

  it.each([
    ["1:30", "00:01:30,000"],
    ["x", null],
  ])("normalise %j", (text, normal) => {
    expect(normalizeTimecode(text)).toBe(normal);
  });

  it.each([
    ["0:10", "0:20", true],
    ["0:10", "0:10", false],
    ["0:20", "0:10", false],
    ["0:10", "later", false],
  ])("range %s - %s is %s", (start, end, valid) => {
    expect(isTimecodeRange(start, end)).toBe(valid);
  });
});
