import { describe, expect, it } from "vitest";
import type { Highlight } from "../../services/records";
import { ODD_VALUES } from "../../test/oddValues";
import { latestEnd, manualClip, scoreText, selectionAfterRemoval, timeOnLeave, toggled, withTime } from "./clipList";

const clip = (end_time: string, extra: Partial<Highlight> = {}): Highlight => ({
  start_time: "00:00:00,000",
  end_time,
  title: "t",
  ...extra,
});

describe("manual clips", () => {
  it.each([
    ["an empty list", [], "00:00:00,000", "00:01:00,000", "Manual clip 1"],
    ["after the latest end, selected or not", [clip("00:02:00,000"), clip("00:05:30,250"), clip("00:01:00")], "00:05:30,250", "00:06:30,250", "Manual clip 4"],
    ["skipping ends that do not parse", [clip("abc"), clip("1:30"), clip("")], "00:01:30,000", "00:02:30,000", "Manual clip 4"],
    ["the number following the list, not a counter", Array.from({ length: 9 }, () => clip("00:00:10,000")), "00:00:10,000", "00:01:10,000", "Manual clip 10"],
  ])("%s", (_name, list, start, end, title) => {
    expect(manualClip(list)).toEqual({
      start_time: start,
      end_time: end,
      title,
      description: "User-selected timestamp range",
      hook_text: title,
      duration_seconds: 60,
      is_manual: true,
    });
  });

  it("are refused at ten clips", () => {
    expect(manualClip(Array.from({ length: 10 }, () => clip("00:00:10,000")))).toBeNull();
  });

  it("start at 0 when no end parses", () => {
    expect(latestEnd([clip("x"), clip("")])).toBe(0);
  });
});

describe("selection", () => {
  it.each([
    ["clip 2 of 4 removed, 1 3 4 selected", [0, 2, 3], 1, [0, 1, 2]],
    ["the first removed", [0, 1, 2], 0, [0, 1]],
    ["the last removed", [0, 3], 3, [0]],
    ["an unselected clip removed", [2], 0, [1]],
    ["nothing selected", [], 1, []],
  ])("after a removal: %s", (_name, before, removed, after) => {
    expect([...selectionAfterRemoval(new Set(before), removed)].sort()).toEqual(after);
  });

  it.each([
    [[0, 1], 1, [0]],
    [[0], 2, [0, 2]],
  ])("toggling %j at %i gives %j", (before, position, after) => {
    expect([...toggled(new Set(before), position)].sort()).toEqual(after);
  });
});

describe("time edits", () => {
  it.each([
    ["already in normal form: no edit", "00:01:30,000", null],
    ["short form is normalised", "1:30", "00:01:30,000"],
    ["a dot instead of the comma is normalised", "00:01:30.000", "00:01:30,000"],
    ["seconds only", "90.5", "00:01:30,500"],
    ["text that does not parse stays", "abc", null],
    ["empty text stays", "", null],
  ])("leaving a field holding %s", (_name, stored, stores) => {
    expect(timeOnLeave(stored)).toBe(stores);
  });

  it("drop the clip's edited words and keep every other field", () => {
    const edited = clip("00:00:20,000", {
      extra_field: { kept: true },
      caption_words_override: { start_time: "00:00:00,000", end_time: "00:00:20,000", words: [{ word: "a", start: 0, end: 1 }] },
    });
    expect(withTime(edited, "start_time", "00:00:05,000")).toEqual({
      start_time: "00:00:05,000",
      end_time: "00:00:20,000",
      title: "t",
      extra_field: { kept: true },
    });
  });
});

describe("the score a card shows", () => {
  it.each(ODD_VALUES.map(([name, value], at) => [name, value, ["7", "7", null, "-", "-", "-3", "-", "-"][at]] as const))("a score given as %s", (_name, score, shown) => {
    expect(scoreText({ start_time: "1", end_time: "2", title: "t", virality_score: score } as Highlight)).toBe(shown);
  });

  it("a clip marked manual shows no score", () => {
    expect(scoreText({ start_time: "1", end_time: "2", title: "t", virality_score: 90, is_manual: true })).toBeNull();
  });
});
