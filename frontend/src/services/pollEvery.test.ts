import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pollEvery, type Poller } from "./pollEvery";

// A poll whose answer comes when the test says so.
function slowPoll() {
  const ends: Array<() => void> = [];
  const poll = vi.fn((_signal: AbortSignal) => new Promise<void>((end) => ends.push(end)));
  const finish = async () => {
    ends.shift()?.();
    await vi.advanceTimersByTimeAsync(0);
  };
  return { poll, finish };
}

let poller: Poller | null = null;
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  poller?.stop();
  poller = null;
  vi.useRealTimers();
});

describe("polling every second", () => {
  it("starts no poll while the last one still waits for its answer", async () => {
    const { poll, finish } = slowPoll();
    poller = pollEvery(poll, 1_000);
    expect(poll).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(3_500);
    expect(poll).toHaveBeenCalledTimes(1);
    await finish();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(poll).toHaveBeenCalledTimes(2);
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

  it("polls at once when asked, or right after the poll that runs", async () => {
    const { poll, finish } = slowPoll();
    poller = pollEvery(poll, 1_000);
    poller.now();
    expect(poll).toHaveBeenCalledTimes(1);
    await finish();
    expect(poll).toHaveBeenCalledTimes(2);
    await finish();
    poller.now();
    expect(poll).toHaveBeenCalledTimes(3);
  });

  it("abandons the poll under way when stopped", async () => {
    const { poll } = slowPoll();
    poller = pollEvery(poll, 1_000);
    const signal = poll.mock.calls[0][0];
    await vi.advanceTimersByTimeAsync(3_000);
    expect(signal.aborted).toBe(false);
    poller.stop();
    expect(signal.aborted).toBe(true);
  });

  it("polls no more once stopped, not even a poll asked for", async () => {
    const { poll, finish } = slowPoll();
    poller = pollEvery(poll, 1_000);
    poller.now();
    poller.stop();
    await finish();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(poll).toHaveBeenCalledTimes(1);
  });
});
