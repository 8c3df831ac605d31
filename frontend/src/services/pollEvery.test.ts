import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pollEvery, POLLS_IN_FLIGHT, type Poller, type Tick } from "./pollEvery";

// Polls whose answers come when the test says so; an answer that may land
// is noted in `shown`.
function heldPolls() {
  const polls: Array<{ tick: Tick; answer: () => Promise<void>; fail: () => Promise<void> }> = [];
  const shown: number[] = [];
  const poll = vi.fn((tick: Tick) => {
    const number = polls.length + 1;
    return new Promise<void>((resolve, reject) => {
      polls.push({
        tick,
        answer: async () => {
          if (tick.land()) shown.push(number);
          resolve();
          await vi.advanceTimersByTimeAsync(0);
        },
        fail: async () => {
          reject(new Error("no answer"));
          await vi.advanceTimersByTimeAsync(0);
        },
      });
    });
  });
  return { poll, polls, shown };
}

let poller: Poller | null = null;
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  poller?.stop();
  poller = null;
  vi.useRealTimers();
});

describe("polling every second", () => {
  it("polls every second while an earlier poll still waits, up to the polls that may wait at once", async () => {
    const { poll, polls } = heldPolls();
    poller = pollEvery(poll, 1_000);
    expect(poll).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(poll).toHaveBeenCalledTimes(2);
    // No room: the next seconds skip their poll until one ends.
    expect(POLLS_IN_FLIGHT).toBe(2);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(poll).toHaveBeenCalledTimes(2);
    await polls[0].fail();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(poll).toHaveBeenCalledTimes(3);
  });

  it("keeps its pace while answers come quickly", async () => {
    const poll = vi.fn(() => Promise.resolve());
    poller = pollEvery(poll, 1_000);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(poll).toHaveBeenCalledTimes(4);
  });

  it("can leave its first poll to the first tick", async () => {
    const poll = vi.fn(() => Promise.resolve());
    poller = pollEvery(poll, 1_000, { atOnce: false });
    expect(poll).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(poll).toHaveBeenCalledTimes(1);
  });

  it("polls at once when asked, and with no room right after a poll ends", async () => {
    const { poll, polls } = heldPolls();
    poller = pollEvery(poll, 1_000);
    poller.now();
    expect(poll).toHaveBeenCalledTimes(2);
    poller.now();
    expect(poll).toHaveBeenCalledTimes(2);
    await polls[0].fail();
    expect(poll).toHaveBeenCalledTimes(3);
  });

  // The order the polls were made in, whatever order their answers take; a
  // failed poll lands nothing.
  it.each([
    ["in order", ["answer 1", "answer 2"], [1, 2]],
    ["the later first", ["answer 2", "answer 1"], [2]],
    ["the later failing first", ["fail 2", "answer 1"], [1]],
    ["the earlier failing", ["fail 1", "answer 2"], [2]],
  ])("lands answers that come %s only while no later poll's has landed", async (_name, steps, landed) => {
    const { poll, polls, shown } = heldPolls();
    poller = pollEvery(poll, 1_000);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(poll).toHaveBeenCalledTimes(2);
    for (const step of steps) {
      const [how, number] = step.split(" ");
      await polls[Number(number) - 1][how as "answer" | "fail"]();
    }
    expect(shown).toEqual(landed);
  });

  it("drops the polls still waiting once a later one lands: their answers are not read", async () => {
    const { poll, polls, shown } = heldPolls();
    poller = pollEvery(poll, 1_000);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(polls.map((entry) => entry.tick.signal.aborted)).toEqual([false, false]);
    await polls[1].answer();
    expect(shown).toEqual([2]);
    expect(polls[0].tick.signal.aborted).toBe(true);
    expect(polls[0].tick.newest()).toBe(false);
    await polls[0].answer();
    expect(shown).toEqual([2]);
    // The dropped poll made room: the next second polls again.
    await vi.advanceTimersByTimeAsync(1_000);
    expect(poll).toHaveBeenCalledTimes(3);
    expect(polls[2].tick.newest()).toBe(true);
  });

  it("makes a poll asked for while there was no room once a later poll drops an earlier one", async () => {
    const { poll, polls } = heldPolls();
    poller = pollEvery(poll, 1_000);
    await vi.advanceTimersByTimeAsync(1_000);
    poller.now();
    expect(poll).toHaveBeenCalledTimes(2);
    // The second lands and drops the first, but is still running: one poll waits.
    polls[1].tick.land();
    await vi.advanceTimersByTimeAsync(0);
    expect(poll).toHaveBeenCalledTimes(3);
  });

  it("abandons every poll under way when stopped, and polls no more", async () => {
    const { poll, polls, shown } = heldPolls();
    poller = pollEvery(poll, 1_000);
    await vi.advanceTimersByTimeAsync(1_000);
    poller.now();
    poller.stop();
    expect(polls.map((entry) => entry.tick.signal.aborted)).toEqual([true, true]);
    await polls[1].answer();
    await polls[0].answer();
    expect(shown).toEqual([]);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(poll).toHaveBeenCalledTimes(2);
  });
});
