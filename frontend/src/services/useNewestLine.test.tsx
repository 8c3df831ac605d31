import { fireEvent, render, screen } from "@testing-library/react";
import { useCallback, useRef } from "react";
import { describe, expect, it } from "vitest";
import { isNearBottom, useNewestLine } from "./useNewestLine";

describe("following the log", () => {
  it.each([
    [48, true],
    [49, false],
    [0, true],
  ])("%s px above the bottom follows: %s", (distance, expected) => {
    expect(isNearBottom(1000, 1000 - 300 - distance, 300)).toBe(expected);
  });
});

// A panel 300 px tall over `scroll` px of lines. The panel's own scrolls move
// it without a scroll event, as the browser hands that over a frame later.
interface Geometry {
  scroll: number;
  top: number;
}

function Panel({ log, handOverOn, geometry }: { log: string; handOverOn?: number; geometry: Geometry }) {
  const panel = useRef<HTMLDivElement | null>(null);
  const layOut = useCallback(
    (element: HTMLDivElement | null) => {
      panel.current = element;
      if (!element) return;
      Object.defineProperty(element, "scrollHeight", { configurable: true, get: () => geometry.scroll });
      Object.defineProperty(element, "clientHeight", { configurable: true, get: () => 300 });
      Object.defineProperty(element, "scrollTop", { configurable: true, get: () => geometry.top });
      Object.defineProperty(element, "scrollTo", {
        configurable: true,
        value: (options: ScrollToOptions) => (geometry.top = Math.min(options.top ?? 0, geometry.scroll - 300)),
      });
    },
    [geometry],
  );
  const { onScroll } = useNewestLine(panel, log, { handOverOn });
  return <div ref={layOut} data-testid="panel" onScroll={onScroll} />;
}

type Step =
  | { reader: number }
  // A move whose scroll event the browser has not handed over yet.
  | { readerUnheard: number }
  | { browserPullsUnheard: number }
  | { browserPulls: number }
  | { draw: { scroll?: number; log?: string; handOverOn?: number } };

describe("a log panel at its newest line", () => {
  it.each<[string, { handOverOn?: number }, Step[], number]>([
    ["opens at its bottom", {}, [], 1700],
    ["keeps to its bottom as lines come", {}, [{ draw: { scroll: 2400 } }], 2100],
    ["leaves a reader who scrolled up where they are", {}, [{ reader: 1000 }, { draw: { scroll: 2400 } }], 1000],
    ["keeps a reader who went back to the very bottom there", {}, [{ reader: 1000 }, { reader: 1700 }, { draw: { scroll: 2400 } }], 2100],
    ["takes the browser pulling a shrinking panel up for no reader", {}, [{ browserPulls: 1500 }, { draw: { scroll: 2400 } }], 2100],
    ["leaves a reader whose move up it has not heard of yet where they are", {}, [{ readerUnheard: 1000 }, { draw: {} }], 1000],
    ["takes a shrink it has not heard of yet for no reader", {}, [{ browserPullsUnheard: 1500 }, { draw: { scroll: 2400 } }], 2100],
    ["opens another log at its bottom", {}, [{ reader: 0 }, { draw: { scroll: 2400, log: "other" } }], 2100],
    ["hands a panel that glides itself over when lines come", { handOverOn: 1 }, [{ draw: { scroll: 2400, handOverOn: 2 } }], 1700],
    [
      "keeps a handed-over panel no longer, even at its very bottom",
      { handOverOn: 1 },
      [{ draw: { handOverOn: 2 } }, { reader: 1000 }, { reader: 1700 }, { draw: { scroll: 2400 } }],
      1700,
    ],
  ])("%s", (_name, start, steps, top) => {
    const geometry: Geometry = { scroll: 2000, top: 0 };
    let props = { log: "first", handOverOn: start.handOverOn };
    const { rerender } = render(<Panel {...props} geometry={geometry} />);
    for (const step of steps) {
      if ("reader" in step) {
        geometry.top = step.reader;
        fireEvent.scroll(screen.getByTestId("panel"));
      } else if ("readerUnheard" in step) {
        geometry.top = step.readerUnheard;
      } else if ("browserPulls" in step || "browserPullsUnheard" in step) {
        const to = "browserPulls" in step ? step.browserPulls : step.browserPullsUnheard;
        geometry.scroll = to;
        geometry.top = Math.min(geometry.top, to - 300);
        if ("browserPulls" in step) fireEvent.scroll(screen.getByTestId("panel"));
      } else {
        geometry.scroll = step.draw.scroll ?? geometry.scroll;
        props = { log: step.draw.log ?? props.log, handOverOn: step.draw.handOverOn ?? props.handOverOn };
        rerender(<Panel {...props} geometry={geometry} />);
      }
    }
    expect(geometry.top).toBe(top);
  });
});
