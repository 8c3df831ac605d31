import { useCallback, useLayoutEffect, useRef, type MutableRefObject, type RefObject } from "react";

// A log panel keeps following while its bottom is this close.
const FOLLOW_SLACK_PX = 48;

export function isNearBottom(scrollHeight: number, scrollTop: number, clientHeight: number): boolean {
  return scrollHeight - scrollTop - clientHeight <= FOLLOW_SLACK_PX;
}

// Below this a panel is at its very bottom: scroll positions come in
// fractions of a pixel.
const AT_BOTTOM_PX = 1;

export function scrollToBottom(panel: HTMLElement | null, behavior: ScrollBehavior = "smooth") {
  if (panel && typeof panel.scrollTo === "function") panel.scrollTo({ top: panel.scrollHeight, behavior });
}

export interface NewestLineOptions {
  // A panel that glides to new lines itself takes over when this value
  // changes; without it the panel keeps to each new line at once.
  handOverOn?: unknown;
  // Called, before the paint, when a log the panel has not shown comes.
  onNewLog?: () => void;
}

export interface NewestLine {
  // Whether the panel is held at its newest line.
  keeping: MutableRefObject<boolean>;
  // The panel's scroll handler.
  onScroll: () => void;
}

const NOTHING_SHOWN = Symbol("nothing shown");

const atBottom = (element: HTMLElement) => element.scrollHeight - element.scrollTop - element.clientHeight <= AT_BOTTOM_PX;

// A panel whose lines shrink is pulled up by the browser, and stays at its
// very bottom: only a move up from `lastTop` that leaves the bottom is the
// reader's.
const readerMovedUp = (element: HTMLElement, lastTop: number) => !atBottom(element) && element.scrollTop < lastTop;

// Every log panel opens at its newest line: seen at its top it shows the
// oldest lines, and a glide down a long log takes seconds. A log the panel
// has not shown (`log` is what tells one log from another) is placed before
// the paint, and the panel keeps to its bottom while lines are measured,
// wrapped or added, until the reader scrolls up; a reader who scrolled up is
// left where they are, and one who goes back to the very bottom is kept
// there again.
export function useNewestLine(panel: RefObject<HTMLElement | null>, log: unknown, { handOverOn, onNewLog }: NewestLineOptions = {}): NewestLine {
  const keeping = useRef(false);
  const handedOver = useRef(false);
  const shown = useRef<unknown>(NOTHING_SHOWN);
  const handOverSeen = useRef<unknown>(handOverOn);
  const lastTop = useRef(0);
  const lastHeight = useRef(0);

  // After every render: whatever drew new lines may have moved the bottom.
  useLayoutEffect(() => {
    const element = panel.current;
    if (log !== shown.current) {
      shown.current = log;
      keeping.current = true;
      handedOver.current = false;
      onNewLog?.();
    } else if (handOverOn !== handOverSeen.current) {
      keeping.current = false;
      handedOver.current = true;
    } else if (element && element.scrollHeight === lastHeight.current && readerMovedUp(element, lastTop.current)) {
      // The reader's move up, made before this render, whose scroll event has
      // not come yet: a render in between must not pull them back down. (Had
      // the lines' height changed, the move could be the browser's.)
      keeping.current = false;
    }
    handOverSeen.current = handOverOn;
    if (!keeping.current || !element) return;
    scrollToBottom(element, "instant");
    // The scroll event comes a frame later, and may already carry the
    // reader's move up from here.
    lastTop.current = element.scrollTop;
    lastHeight.current = element.scrollHeight;
  });

  const onScroll = useCallback(() => {
    const element = panel.current;
    if (!element) return;
    if (readerMovedUp(element, lastTop.current)) keeping.current = false;
    else if (atBottom(element)) keeping.current ||= !handedOver.current;
    lastTop.current = element.scrollTop;
    lastHeight.current = element.scrollHeight;
  }, [panel]);

  return { keeping, onScroll };
}
