import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LOAD_TIMEOUT_MS, loadOnce } from "./loadOnce";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// How each ask of a read ends: an answer, a failure, or no end at all.
type Outcome = { answer: string } | "fails" | "throws" | "hangs";

function reads(outcomes: Outcome[]) {
  const asked: number[] = [];
  const signals: AbortSignal[] = [];
  const read = vi.fn((signal: AbortSignal) => {
    asked.push(Date.now());
    signals.push(signal);
    const outcome = outcomes[asked.length - 1] ?? "hangs";
    if (outcome === "throws") throw new TypeError("not a function");
    if (outcome === "fails") return Promise.reject(new Error("Fake backend failure"));
    if (outcome === "hangs") return new Promise<string>(() => {});
    return Promise.resolve(outcome.answer);
  });
  return { read, asked, signals };
}

describe("a read made once as a view opens", () => {
  it.each<[string, Outcome[], number[]]>([
    ["an answer at once", [{ answer: "presets" }], [0]],
    ["one failure", ["fails", { answer: "presets" }], [0, 1_000]],
    ["a read that throws before it asks", ["throws", { answer: "presets" }], [0, 1_000]],
    // Each pause grows, and the last one repeats until an answer comes.
    ["a backend away for a minute", ["fails", "fails", "fails", "fails", "fails", { answer: "presets" }], [0, 1_000, 4_000, 13_000, 43_000, 73_000]],
    ["a read that hangs", ["hangs", { answer: "presets" }], [0, LOAD_TIMEOUT_MS + 1_000]],
  ])("is asked until it is answered: %s", async (_name, outcomes, times) => {
    const { read, asked } = reads(outcomes);
    const landed: string[] = [];
    const start = Date.now();
    loadOnce(read, (answer) => landed.push(answer));
    await vi.advanceTimersByTimeAsync(200_000);
    expect(asked.map((at) => at - start)).toEqual(times);
    expect(landed).toEqual(["presets"]);
  });

  it("gives a hanging read up, and its late answer does not land", async () => {
    let answerLate: (value: string) => void = () => {};
    const outcomes = [() => new Promise<string>((done) => (answerLate = done)), () => new Promise<string>(() => {})];
    const signals: AbortSignal[] = [];
    const landed: string[] = [];
    loadOnce((signal) => {
      signals.push(signal);
      return outcomes[signals.length - 1]();
    }, (answer) => landed.push(answer));
    await vi.advanceTimersByTimeAsync(LOAD_TIMEOUT_MS);
    expect(signals[0].aborted).toBe(true);
    answerLate("stale");
    await vi.advanceTimersByTimeAsync(1_000);
    expect(landed).toEqual([]);
    expect(signals).toHaveLength(2);
  });

  it.each<[string, Outcome[], number]>([
    ["waiting for its answer", ["hangs"], 0],
    ["pausing after a failure", ["fails", { answer: "presets" }], 500],
  ])("stops when the view goes while %s", async (_name, outcomes, after) => {
    const { read, signals } = reads(outcomes);
    const landed: string[] = [];
    const gone = loadOnce(read, (answer) => landed.push(answer));
    await vi.advanceTimersByTimeAsync(after);
    gone();
    expect(signals[0].aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(200_000);
    expect(read).toHaveBeenCalledTimes(1);
    expect(landed).toEqual([]);
  });
});
