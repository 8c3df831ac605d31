import { describe, expect, it } from "vitest";
import { decide, guardForClose, type PointerFacts, type PressGuard } from "./pressAfterClose";

// The overlay closed during a press at (100, 100) that started at t = 1000.
const closed = (): PressGuard => guardForClose({ x: 100, y: 100, at: 1000 })!;
const at = (type: string, timeStamp: number, detail = 0, x = 100, y = 100): PointerFacts => ({ type, x, y, detail, timeStamp });

// Runs the events through the rule and says which ones reached the page.
function passed(events: PointerFacts[], start: PressGuard | null = closed()): string[] {
  let guard = start;
  const through: string[] = [];
  for (const event of events) {
    const decision = decide(guard, event);
    guard = decision.guard;
    if (!decision.swallow) through.push(`${event.type}:${event.detail}`);
  }
  return through.filter((name) => !name.startsWith("pointermove") && !name.startsWith("mousemove"));
}

const secondClick = (t: number, x = 100) => [
  at("pointermove", t, 0, x),
  at("pointerdown", t, 0, x),
  at("mousedown", t, 2, x),
  at("pointerup", t + 5, 0, x),
  at("mouseup", t + 5, 2, x),
  at("click", t + 5, 2, x),
  at("dblclick", t + 5, 2, x),
];

describe("a press that closes an overlay", () => {
  it.each<[string, PointerFacts[], string[]]>([
    // Closed on the press itself: its release and click stay with the overlay.
    ["the rest of the closing press", [at("pointerup", 1050), at("mouseup", 1050, 1), at("click", 1050, 1)], []],
    ["the second click of a double click", secondClick(1200), []],
    ["a double click delivered late by a busy machine: the click count still says it continues", secondClick(3000), ["pointerdown:0", "pointerup:0"]],
    [
      "a third click of the same series",
      [...secondClick(1200), at("pointerdown", 1400), at("mousedown", 1400, 3), at("click", 1405, 3)],
      [],
    ],
    [
      "a new press after the double-click time",
      [at("click", 1050, 1), at("pointerdown", 1700), at("mousedown", 1700, 1), at("pointerup", 1750), at("mouseup", 1750, 1), at("click", 1750, 1)],
      ["pointerdown:0", "mousedown:1", "pointerup:0", "mouseup:1", "click:1"],
    ],
    [
      "a quick single click at the same spot, which the browser counts as a first click (a button of the next dialog)",
      [at("click", 1050, 1), at("pointerdown", 1100), at("mousedown", 1100, 1), at("pointerup", 1150), at("mouseup", 1150, 1), at("click", 1150, 1)],
      ["mousedown:1", "pointerup:0", "mouseup:1", "click:1"],
    ],
    [
      "a press somewhere else: the pointer moved away first",
      [at("click", 1050, 1), ...secondClick(1100, 300)],
      ["pointerdown:0", "mousedown:2", "pointerup:0", "mouseup:2", "click:2", "dblclick:2"],
    ],
    ["a hand that shakes a little stays the same press", [at("pointermove", 1100, 0, 103, 102), ...secondClick(1150, 103)], []],
  ])("%s", (_name, events, expected) => {
    expect(passed(events)).toEqual(expected);
  });

  it("holds nothing back when no overlay closed during a press", () => {
    expect(guardForClose(null)).toBeNull();
    expect(passed(secondClick(1200), null)).toEqual(["pointerdown:0", "mousedown:2", "pointerup:0", "mouseup:2", "click:2", "dblclick:2"]);
  });
});
