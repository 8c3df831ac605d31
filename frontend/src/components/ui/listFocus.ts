import { useCallback, type RefObject } from "react";

// A control that goes away with its list entry (a removed moment, a deleted
// session), or is switched off under the keyboard, takes the focus with it:
// the browser leaves it on the page's body, and the next Tab starts from the
// top of the page. Focus goes instead to the entry that took the entry's
// place (the same control there, else the nearest one that can take it),
// else to the list's own control (its add button), else to the entry before.

const CONTROLS = "a[href], button, input, select, textarea, [tabindex]";

interface Place {
  control: HTMLElement;
  // The entry's place in the list, and the control's place in the entry.
  entry: number;
  at: number;
}

interface KeptList {
  root: HTMLElement;
  entry: string;
  fallback?: RefObject<HTMLElement | null>;
  last: Place | null;
  // The keyboard went elsewhere on purpose (another control, a dialog).
  away: boolean;
}

const lists = new Set<KeptList>();

function takesFocus(element: Element | null | undefined): element is HTMLElement {
  return (
    element instanceof HTMLElement &&
    element.isConnected &&
    !element.matches(":disabled") &&
    element.tabIndex >= 0 &&
    element.getClientRects().length > 0
  );
}

const entriesOf = (list: KeptList) => [...list.root.querySelectorAll<HTMLElement>(list.entry)];
const controlsOf = (entry: HTMLElement) => [...(entry.matches(CONTROLS) ? [entry] : []), ...entry.querySelectorAll<HTMLElement>(CONTROLS)];

function placeOf(list: KeptList, control: EventTarget | null): Place | null {
  if (!(control instanceof HTMLElement)) return null;
  const entry = control.closest<HTMLElement>(list.entry);
  if (!entry || !list.root.contains(entry)) return null;
  return { control, entry: entriesOf(list).indexOf(entry), at: controlsOf(entry).indexOf(control) };
}

// The control at `at` in `entry`, else the nearest one before it, else after.
function nearestIn(entry: HTMLElement | undefined, at: number): HTMLElement | null {
  if (!entry) return null;
  const controls = controlsOf(entry);
  const from = Math.min(Math.max(at, 0), controls.length - 1);
  return [...controls.slice(0, from + 1).reverse(), ...controls.slice(from + 1)].find(takesFocus) ?? null;
}

function place(list: KeptList): boolean {
  const last = list.last;
  if (!last) return false;
  const entries = entriesOf(list);
  let target: HTMLElement | null = null;
  for (let index = Math.max(last.entry, 0); !target && index < entries.length; index += 1) target = nearestIn(entries[index], last.at);
  if (!target && takesFocus(list.fallback?.current)) target = list.fallback.current;
  for (let index = Math.min(last.entry, entries.length) - 1; !target && index >= 0; index -= 1) target = nearestIn(entries[index], last.at);
  if (!target) return false;
  target.focus();
  return document.activeElement === target;
}

function focusLost(list: KeptList): boolean {
  const last = list.last;
  if (!last || list.away || takesFocus(last.control)) return false;
  const active = document.activeElement;
  return active === null || active === document.body || active === last.control;
}

// For a dialog that closes when what opened it is gone or switched off: the
// list that held it places the focus, at once or, while its command keeps
// every control switched off, as soon as one can take it. False when no list
// held it.
export function handFocusOn(opener: Element | null): boolean {
  for (const list of lists) {
    if (opener === null || list.last?.control !== opener) continue;
    list.away = false;
    return place(list);
  }
  return false;
}

// Keeps the focus in a list: the returned ref goes on an element that stays
// while entries (matching `entry`) come and go.
export function useListFocus(entry: string, fallback?: RefObject<HTMLElement | null>): (root: HTMLElement | null) => (() => void) | undefined {
  return useCallback(
    (root: HTMLElement | null) => {
      if (!root) return undefined;
      const list: KeptList = { root, entry, fallback, last: null, away: true };
      lists.add(list);
      const onFocusIn = (event: FocusEvent) => {
        list.last = placeOf(list, event.target) ?? list.last;
        list.away = false;
      };
      const onFocusOut = (event: FocusEvent) => {
        const left = event.target;
        // Decided once the focus has landed: a control that still takes it
        // was left on purpose; one removed or switched off was not.
        queueMicrotask(() => {
          if (!root.contains(document.activeElement) && takesFocus(left as Element)) list.away = true;
        });
      };
      const watcher = new MutationObserver(() => {
        if (focusLost(list)) place(list);
      });
      root.addEventListener("focusin", onFocusIn);
      root.addEventListener("focusout", onFocusOut);
      watcher.observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: ["disabled"] });
      return () => {
        lists.delete(list);
        watcher.disconnect();
        root.removeEventListener("focusin", onFocusIn);
        root.removeEventListener("focusout", onFocusOut);
      };
    },
    [entry, fallback],
  );
}
