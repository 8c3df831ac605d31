import { afterEach, describe, expect, it, vi } from "vitest";
import { BackendAnswerError, BackendUnreachableError, RequestTimeoutError } from "./client";
import { createRounds, followJob, saysGone } from "./following";
import type { Job } from "./records";

describe("rounds of reads", () => {
  it("lets only the newest round's answer land, whatever order the answers come in", () => {
    const rounds = createRounds();
    const entry = rounds.begin();
    const save = rounds.begin();
    expect([entry(), save()]).toEqual([false, true]);
    const reread = rounds.begin();
    expect([entry(), save(), reread()]).toEqual([false, false, true]);
  });
});

const running = (message: string): Job => ({ id: "j1", kind: "youtube_publish", status: "running", message });
const cut = () => new BackendUnreachableError(new TypeError("Failed to fetch"));

describe("what a failed read says about what is followed", () => {
  it.each<[string, unknown, boolean]>([
    ["an answer that it is not found", new BackendAnswerError("Job not found", 404), true],
    ["an answer that it is gone", new BackendAnswerError("Gone", 410), true],
    ["a cut connection", cut(), false],
    ["a time-out", new RequestTimeoutError(), false],
    ["a 500", new BackendAnswerError("HTTP 500", 500), false],
    ["a 502", new BackendAnswerError("HTTP 502", 502), false],
    ["a refusal of another kind", new BackendAnswerError("Busy", 409), false],
    ["the words alone, without an answer's status", new Error("Job not found"), false],
  ])("%s: gone %s", (_name, failure, gone) => {
    expect(saysGone(failure)).toBe(gone);
  });
});

describe("following a job to its end", () => {
  afterEach(() => vi.useRealTimers());

  it.each<[string, unknown[], string[], string]>([
    ["failures in between", [cut(), running("Uploading"), new BackendAnswerError("HTTP 500", 500), new RequestTimeoutError(), { ...running("Done"), status: "complete" }], ["Uploading", "Done"], "ended complete"],
    ["answers of the wrong shape", [null, { id: 7 }, running("Uploading"), { ...running("x"), status: "error" }], ["Uploading", "x"], "ended error"],
    ["a job the backend no longer knows", [cut(), running("Uploading"), new BackendAnswerError("Job not found", 404)], ["Uploading"], "gone Job not found"],
  ])("goes on through %s", async (_name, answers, seen, end) => {
    vi.useFakeTimers();
    const read = vi.fn(async () => {
      const next = answers.shift();
      if (next instanceof Error) throw next;
      return next;
    });
    const shown: string[] = [];
    const following = followJob("j1", read, (job) => shown.push(job.message ?? ""), 1_000);
    let result: Awaited<typeof following> | null = null;
    void following.then((value) => (result = value));
    while (result === null) await vi.advanceTimersByTimeAsync(1_000);
    const r = result as Awaited<typeof following>;
    expect(shown).toEqual(seen);
    expect("ended" in r ? `ended ${r.ended.status}` : "gone" in r ? `gone ${r.gone.message}` : "stopped").toBe(end);
    expect(answers).toEqual([]);
  });

  it("asks no more once stopped", async () => {
    vi.useFakeTimers();
    let stop = false;
    const read = vi.fn(async () => running("Uploading"));
    const following = followJob("j1", read, () => {}, 1_000, () => stop);
    await vi.advanceTimersByTimeAsync(2_000);
    stop = true;
    await vi.advanceTimersByTimeAsync(1_000);
    expect(await following).toEqual({ stopped: true });
    expect(read).toHaveBeenCalledTimes(2);
  });
});
