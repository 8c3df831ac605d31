import { describe, expect, it } from "vitest";
import { placeTip, restingPointer, shownTip, TIP_GAP, type RailTip } from "./railTooltip";

const opened: RailTip = { key: "home", page: "highlights", railPage: "highlights", collapsed: true, side: "right", left: 108, top: 156 };
const toggle: RailTip = { ...opened, key: "toggle", collapsed: false };

describe("which rail tooltip is still shown", () => {
  it.each([
    ["on the page it was opened on", opened, { page: "highlights", railPage: "highlights", collapsed: true }, opened],
    ["after another page is shown", opened, { page: "processing", railPage: "processing", collapsed: true }, null],
    ["while another page is chosen and still on its way", opened, { page: "highlights", railPage: "sessions", collapsed: true }, null],
    ["once the rail shows its labels again", opened, { page: "highlights", railPage: "highlights", collapsed: false }, null],
    ["the toggle's, with the rail expanded", toggle, { page: "highlights", railPage: "highlights", collapsed: false }, toggle],
    ["the toggle's, once the rail is collapsed and the toggle has moved", toggle, { page: "highlights", railPage: "highlights", collapsed: true }, null],
    ["the toggle's, after another page is shown", toggle, { page: "library", railPage: "library", collapsed: false }, null],
    ["none opened", null, { page: "home", railPage: "home", collapsed: true }, null],
  ] as const)("%s", (_, tip, now, expected) => {
    expect(shownTip(tip as RailTip | null, now)).toEqual(expected);
  });
});

describe("where a rail tooltip goes", () => {
  it.each([
    // The collapsed rail as a column: past its right edge, centred on the item.
    ["beside a column rail", { left: 30, top: 134, right: 86, bottom: 178 }, { left: 16, top: 16, right: 100, bottom: 350 }, { side: "right", left: 100 + TIP_GAP, top: 156 }],
    // The narrow window's strip: under the item, centred on it.
    ["below an item of a strip", { left: 22, top: 22, right: 175, bottom: 70 }, { left: 10, top: 10, right: 830, bottom: 82 }, { side: "below", left: 98.5, top: 70 + TIP_GAP }],
  ] as const)("%s", (_, anchor, rail, expected) => {
    expect(placeTip(anchor, rail)).toEqual(expected);
  });
});

describe("which pointer events may open a label", () => {
  it("every one until a page change, then none where the pointer rested until it moves", () => {
    const pointer = restingPointer();
    const event = (x: number, y: number) => (pointer.seen(x, y), pointer.opens(x, y));
    expect([event(40, 150), event(40, 150)]).toEqual([true, true]);
    pointer.pageChanged();
    expect([event(40, 150), event(40, 150), event(43, 150), event(40, 150)]).toEqual([false, false, true, true]);
  });

  // The page changes at 100 on its clock, and it is 150 now. Events stamped
  // before the change came late, held back while the page's process was busy.
  it.each([
    ["a movement made before the change, come after it", 60, [false, false, true]],
    ["a movement made after the change", 120, [true, true, true]],
    ["an event without a stamp", undefined, [true, true, true]],
    ["a stamp on another clock (after now)", 1_700_000_000_000, [true, true, true]],
  ] as const)("%s", (_, stamp, expected) => {
    let clock = 100;
    const pointer = restingPointer(() => clock);
    pointer.seen(40, 150, 50);
    pointer.pageChanged();
    clock = 150;
    const event = (x: number, y: number, at?: number) => (pointer.seen(x, y, at), pointer.opens(x, y));
    // The late one, then the engine repeating it where the pointer rests, then a movement.
    expect([event(58, 156, stamp), event(58, 156, 150), event(59, 156, 150)]).toEqual(expected);
  });

  it("the first pointer event after a page change seen before any other", () => {
    const pointer = restingPointer();
    pointer.pageChanged();
    expect([pointer.opens(0, 0), pointer.opens(0, 0)]).toEqual([true, true]);
  });
});
