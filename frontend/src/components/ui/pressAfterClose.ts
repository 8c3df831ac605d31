// A press that closes an overlay ends on the overlay. Without a rule, the rest
// of that press (its release and click, when the overlay closed on the press
// itself) and the next clicks of the same double or triple click land on
// whatever the overlay covered: a clip card that toggles, a select that opens.
//
// After an overlay closes during a press, the pointer's button events are
// held back until the pointer moves away, a new press starts later than a
// double click allows, or the browser counts a click as the first of a new
// series. What the user aims at after that gets every event as usual.

// The longest pause between two presses of a double click (the Windows
// default; GTK's is shorter).
export const DOUBLE_CLICK_MS = 500;
// Farther than this from the closing press, the pointer aims at something new.
export const MOVE_SLOP_PX = 5;

export interface PressGuard {
  x: number;
  y: number;
  // When the latest held press started (event time, ms).
  pressAt: number;
  // Whether the press now under way is held back: set at its pointerdown.
  holding: boolean;
}

export interface PointerFacts {
  type: string;
  x: number;
  y: number;
  // The browser's click count for mouse events; 0 for pointer events.
  detail: number;
  timeStamp: number;
}

export interface Decision {
  guard: PressGuard | null;
  swallow: boolean;
}

const BUTTON_EVENTS = new Set(["mousedown", "pointerup", "mouseup", "click", "dblclick", "auxclick", "contextmenu"]);

export function decide(guard: PressGuard | null, event: PointerFacts): Decision {
  if (!guard) return { guard, swallow: false };
  if (event.type === "pointermove" || event.type === "mousemove") {
    const moved = Math.hypot(event.x - guard.x, event.y - guard.y) > MOVE_SLOP_PX;
    return { guard: moved ? null : guard, swallow: false };
  }
  if (event.type === "pointerdown") {
    const late = event.timeStamp - guard.pressAt > DOUBLE_CLICK_MS;
    return { guard: { ...guard, pressAt: event.timeStamp, holding: !late }, swallow: !late };
  }
  if (BUTTON_EVENTS.has(event.type)) {
    // The browser's click count decides for the mouse events: above one
    // continues the series that closed the overlay, however long the machine
    // took to deliver it; a press it counts as a first click is a new aim.
    if (event.type === "mousedown" && event.detail <= 1) return { guard: null, swallow: false };
    return { guard, swallow: guard.holding || event.detail >= 2 };
  }
  return { guard, swallow: false };
}

// The guard for an overlay closing now: only a close during a press (from its
// pointerdown to the end of its click) holds anything back.
export function guardForClose(press: { x: number; y: number; at: number } | null): PressGuard | null {
  return press ? { x: press.x, y: press.y, pressAt: press.at, holding: true } : null;
}

const WATCHED = ["pointermove", "pointerdown", ...BUTTON_EVENTS] as const;

let installed = false;
let guard: PressGuard | null = null;
// The press under way: from its pointerdown until the task after its release,
// so a close made by its click still counts as made during the press.
let press: { x: number; y: number; at: number } | null = null;
let pressNumber = 0;

function onEvent(event: Event) {
  const pointer = event as MouseEvent;
  const facts = { type: event.type, x: pointer.clientX, y: pointer.clientY, detail: pointer.detail, timeStamp: event.timeStamp };
  const decision = decide(guard, facts);
  guard = decision.guard;
  if (decision.swallow) {
    event.preventDefault();
    event.stopImmediatePropagation();
  }
  if (event.type === "pointerdown") {
    pressNumber += 1;
    press = { x: facts.x, y: facts.y, at: facts.timeStamp };
  } else if (event.type === "pointerup") {
    const number = pressNumber;
    window.setTimeout(() => {
      if (pressNumber === number) press = null;
    }, 0);
  }
}

// Called by every overlay when it mounts: the press that will close it must
// already be watched.
export function watchPresses(): void {
  if (installed || typeof window === "undefined") return;
  installed = true;
  for (const type of WATCHED) window.addEventListener(type, onEvent, { capture: true });
  window.addEventListener("pointercancel", () => (press = null), { capture: true });
}

// Called by every overlay as it closes.
export function holdPressAfterClose(): void {
  guard = guardForClose(press) ?? guard;
}
