import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../../i18n/I18nProvider";
import { LogCard } from "./LogCard";

const lines = (count: number) => Array.from({ length: count }, (_, index) => `Step ${index + 1}`);

// The panel's geometry, with a scroll position that moves without a scroll
// event: the browser hands that event over a frame later.
function laidOutPanel() {
  const panel = screen.getByTestId("job-log");
  const height = { scroll: 2000, client: 300 };
  let top = 0;
  Object.defineProperty(panel, "scrollHeight", { get: () => height.scroll });
  Object.defineProperty(panel, "clientHeight", { get: () => height.client });
  Object.defineProperty(panel, "scrollTop", { get: () => top, set: (value: number) => (top = value) });
  const scrollTo = vi.fn((options: ScrollToOptions) => (top = Math.min(options.top ?? top, height.scroll - height.client)));
  Object.defineProperty(panel, "scrollTo", { value: scrollTo });
  const scrollBy = (to: number) => {
    top = to;
    fireEvent.scroll(panel);
  };
  return { panel, scrollTo, scrollBy, moveWithoutEvent: (to: number) => (top = to) };
}

describe("LogCard following", () => {
  it.each([
    ["the wait for the panel to settle", (_rerender: (count: number) => void) => act(() => vi.advanceTimersByTime(500))],
    ["a new line", (rerender: (count: number) => void) => rerender(81)],
  ])("a reader who just scrolled up is not pulled down by %s before the panel hears the scroll", (_name, next) => {
    vi.useFakeTimers();
    const view = (count: number) => (
      <I18nProvider>
        <LogCard logs={lines(count)} />
      </I18nProvider>
    );
    const { rerender } = render(view(80));
    const { scrollTo, scrollBy, moveWithoutEvent } = laidOutPanel();
    scrollBy(1700);
    scrollBy(1000); // up: the panel stops following
    expect(screen.getByRole("button", { name: /Jump to latest/ })).toBeInTheDocument();
    scrollBy(1660); // back within reach of the bottom: following again, and a glide down
    expect(screen.getByText("Following")).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(100));
    scrollTo.mockClear();

    moveWithoutEvent(0);
    next((count) => rerender(view(count)));
    expect(scrollTo).not.toHaveBeenCalled();
    scrollBy(0);
    expect(screen.getByRole("button", { name: /Jump to latest/ })).toBeInTheDocument();
  });
});
