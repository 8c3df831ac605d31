// The rail's labels as a tooltip the page draws itself. A `title` is shown by
// the web view's host toolkit in a window of its own, which it withdraws only
// on the next pointer or key event: when the page changes under a resting
// pointer (a button pressed while the page's process was busy, an action of
// assistive technology), the old label stays over the new page. A tooltip
// the page draws belongs to the page it was opened on and goes with it.
import type { PageKey } from "./pageProps";

// Whether a pointer event may open a label. When the page changes under a
// resting pointer, WebKit repeats the last pointer events at the same place
// to update what is hovered; a label opened by those would appear over the
// new page with nobody moving the pointer. So a pointer where it was when the
// page changed opens none until it moves. `seen` takes every pointer event,
// with its time stamp: while the page's process is busy the engine holds
// pointer events back, and one made before a key that changed the page can
// come after the change. Such a movement is where the pointer rested as the
// page changed, not a movement over the new page.
export function restingPointer(now: () => number = () => performance.now()) {
  let last: { x: number; y: number } | null = null;
  let resting: { x: number; y: number } | null = null;
  let changedAt = -Infinity;
  return {
    // `at`: the event's `timeStamp`, on the page's clock. A stamp that is not
    // (none, or a time after now) says nothing of when the pointer moved.
    seen(x: number, y: number, at?: number) {
      last = { x, y };
      if (at !== undefined && at > 0 && at < changedAt && at <= now()) resting = last;
    },
    pageChanged() {
      resting = last;
      changedAt = now();
    },
    opens(x: number, y: number): boolean {
      if (resting && resting.x === x && resting.y === y) return false;
      resting = null;
      return true;
    },
  };
}

// What a tooltip is for: a rail item's page, or the collapse toggle.
export type TipKey = PageKey | "toggle";

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface RailTip {
  key: TipKey;
  // The page shown and the page the rail marks when it was opened.
  page: PageKey;
  railPage: PageKey;
  // Whether the rail was collapsed: the toggle moves when it changes.
  collapsed: boolean;
  side: "right" | "below";
  left: number;
  top: number;
}

// The gap between the rail (or a strip item) and the tooltip, in px.
export const TIP_GAP = 8;

// The tooltip still shown now, if any: it goes once another page is shown or
// chosen, and an item's label once the rail shows the labels again (the
// toggle has a tooltip in both states, but not one placed for the other).
export function shownTip(
  tip: RailTip | null,
  now: { page: PageKey; railPage: PageKey; collapsed: boolean },
): RailTip | null {
  if (!tip) return null;
  if (tip.page !== now.page || tip.railPage !== now.railPage) return null;
  if (tip.key !== "toggle" && !now.collapsed) return null;
  // Placed beside where the toggle was; the next movement places it anew.
  if (tip.collapsed !== now.collapsed) return null;
  return tip;
}

// Where the tooltip of the element in `anchor` goes: beside a rail standing
// as a column, past its edge and centred on the element; below the element
// when the rail is a strip across the window, where a neighbour sits beside it.
export function placeTip(anchor: Box, rail: Box): Pick<RailTip, "side" | "left" | "top"> {
  const strip = rail.right - rail.left > rail.bottom - rail.top;
  if (strip) return { side: "below", left: (anchor.left + anchor.right) / 2, top: anchor.bottom + TIP_GAP };
  return { side: "right", left: rail.right + TIP_GAP, top: (anchor.top + anchor.bottom) / 2 };
}
