import { describe, expect, it, vi } from "vitest";
import type { PageKey } from "./pageProps";
import { createPageVisits, landAnswer } from "./pageVisits";

describe("an answer that would move the user", () => {
  // The page that asked, where the user went before the answer landed, and
  // whether the answer still moves them.
  it.each<[string, PageKey, PageKey[], boolean]>([
    ["lands while the user is still there", "highlights", [], true],
    ["lands after the same page was asked for again (a Settings tab request)", "settings", ["settings"], true],
    ["lands after the user went to Settings", "highlights", ["settings"], false],
    ["lands after the user went to Settings and came back", "home", ["settings", "home"], false],
    ["lands after the user opened the board by the tracker", "sessions", ["processing"], false],
    ["lands after the user went home from the board", "processing", ["home"], false],
  ])("%s", (_, asker, moves, moved) => {
    const visits = createPageVisits("home");
    const askedOn = visits.enter(asker);
    for (const page of moves) visits.enter(page);
    const follow = vi.fn();
    const move = vi.fn();

    expect(landAnswer(visits, askedOn, { kept: follow, moves: move })).toBe(moved);
    expect(move).toHaveBeenCalledTimes(moved ? 1 : 0);
    // What the answer started is followed wherever the user is.
    expect(follow).toHaveBeenCalledTimes(1);
  });

  it("keeps the first page's visit until the user moves", () => {
    const visits = createPageVisits("home");
    const first = visits.current();
    expect(visits.enter("home")).toBe(first);
    expect(visits.enter("library")).not.toBe(first);
    expect(visits.current().page).toBe("library");
  });
});
