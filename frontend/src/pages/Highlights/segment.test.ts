import { describe, expect, it } from "vitest";
import { cutTime, pastEnd, segmentBounds } from "./segment";

describe("segment player rules", () => {
  it.each([
    ["00:01:00,000", "00:02:00,000", { start: 60, end: 120 }],
    ["00:01:00,000", "later", { start: 60, end: 90 }],
    ["soon", "00:00:20,000", { start: 0, end: 20 }],
  ])("bounds of %s - %s", (start, end, bounds) => {
    expect(segmentBounds(start, end)).toEqual(bounds);
  });

  it.each([
    [59.94, false],
    [59.95, true],
    [61, true],
  ])("at %f s of a clip ending at 60 s pausing is %s", (time, paused) => {
    expect(pastEnd(time, { start: 0, end: 60 })).toBe(paused);
  });

  it.each([
    [75.4321, 0, 75.4321],
    [130, 120, 120],
    [-3, 120, 0],
  ])("cutting at %f with duration %f gives %f", (current, duration, cut) => {
    expect(cutTime(current, duration)).toBe(cut);
  });
});
