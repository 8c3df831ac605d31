import { afterEach, describe, expect, it, vi } from "vitest";
import { createActiveJobsReader, type ReadRequest, type WorkerLike } from "./activeJobsReader";
import { BackendUnreachableError, TIMEOUT_MESSAGE, UNEXPECTED_RESPONSE_MESSAGE } from "./client";
import { createLogSender } from "./logHandOver";

// Stands for the worker: the test answers each request it was posted.
class FakeWorker implements WorkerLike {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  posted: unknown[] = [];
  terminated = false;
  sender = createLogSender();
  postMessage(message: unknown) {
    this.posted.push(message);
    if ((message as { forget?: boolean }).forget) this.sender.forget();
  }
  terminate() {
    this.terminated = true;
  }
  get requests() {
    return this.posted.filter((message): message is ReadRequest => typeof (message as ReadRequest).seq === "number");
  }
  say(data: unknown) {
    this.onmessage?.({ data: structuredClone(data) } as MessageEvent);
  }
  answer(seq: number, answer: unknown) {
    this.say({ seq, ok: true, ...this.sender.split(structuredClone(answer)) });
  }
}

const running = (logs: string[]) => ({ jobs: [{ id: "job-1", kind: "process_clips", status: "running", logs }] });

function setUp(options: { makeWorker?: () => WorkerLike | null; readyLimitMs?: number; limitMs?: number } = {}) {
  const worker = new FakeWorker();
  const onPage = vi.fn(async () => ({ jobs: [], from: "page" }));
  const read = createActiveJobsReader({
    makeWorker: options.makeWorker ?? (() => worker),
    url: "http://127.0.0.1:47391/api/jobs/active",
    onPage,
    limitMs: options.limitMs ?? 1_000,
    readyLimitMs: options.readyLimitMs ?? 1_000,
  });
  return { worker, onPage, read };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("reading the active jobs through a worker", () => {
  it("rebuilds each answer from the parts the worker hands over", async () => {
    const { worker, read, onPage } = setUp();
    const first = read();
    worker.say({ ready: true });
    expect(worker.requests[0]).toEqual({ seq: 1, url: "http://127.0.0.1:47391/api/jobs/active", timeoutMs: 1_000 });
    worker.answer(1, running(["a", "b"]));
    await expect(first).resolves.toEqual(running(["a", "b"]));
    const second = read();
    worker.answer(2, running(["a", "b", "c"]));
    await expect(second).resolves.toEqual(running(["a", "b", "c"]));
    expect(onPage).not.toHaveBeenCalled();
  });

  it.each([
    ["no worker can be made here", () => null],
    [
      "making one throws",
      () => {
        throw new Error("SecurityError");
      },
    ],
  ])("reads on the page when %s", async (_, makeWorker) => {
    const { read, onPage } = setUp({ makeWorker });
    await expect(read()).resolves.toEqual({ jobs: [], from: "page" });
    await expect(read()).resolves.toEqual({ jobs: [], from: "page" });
    expect(onPage).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["fails to load or run", (worker: FakeWorker) => worker.onerror?.(new Event("error") as ErrorEvent)],
    ["never says it is ready", () => vi.advanceTimersByTime(1_000)],
  ])("hands the reads over to the page when the worker %s", async (_, fail) => {
    vi.useFakeTimers();
    const { worker, read, onPage } = setUp();
    const waiting = read();
    fail(worker);
    await expect(waiting).resolves.toEqual({ jobs: [], from: "page" });
    await expect(read()).resolves.toEqual({ jobs: [], from: "page" });
    expect(worker.terminated).toBe(true);
    expect(worker.requests).toHaveLength(1);
    expect(onPage).toHaveBeenCalledTimes(2);
  });

  it("gives up on an answer that never comes, and still builds on it when it does", async () => {
    vi.useFakeTimers();
    const { worker, read } = setUp();
    const late = read();
    worker.say({ ready: true });
    const outcome = expect(late).rejects.toThrow(TIMEOUT_MESSAGE);
    vi.advanceTimersByTime(6_000);
    await outcome;
    worker.answer(1, running(["a", "b"]));
    // The next answer hands over only the new line, on top of the late one.
    const next = read();
    worker.answer(2, running(["a", "b", "c"]));
    await expect(next).resolves.toEqual(running(["a", "b", "c"]));
  });

  it("starts afresh when the two sides lost step", async () => {
    const { worker, read } = setUp();
    worker.sender.split(running(["a"]));
    const lost = read();
    worker.answer(1, running(["a", "b"]));
    await expect(lost).rejects.toThrow(UNEXPECTED_RESPONSE_MESSAGE);
    expect(worker.posted).toContainEqual({ forget: true });
    const next = read();
    worker.answer(2, running(["a", "b"]));
    await expect(next).resolves.toEqual(running(["a", "b"]));
  });

  it.each([
    [{ failure: "unreachable" }, BackendUnreachableError, "Quorvel's backend is not responding on this PC."],
    [{ failure: "timeout" }, Error, TIMEOUT_MESSAGE],
    [{ failure: "status", status: 503, error: "Database is locked" }, Error, "Database is locked"],
    [{ failure: "status", status: 502 }, Error, "HTTP 502"],
    [{ failure: "unexpected" }, Error, UNEXPECTED_RESPONSE_MESSAGE],
  ])("reports a failed read %o as the page's own read would", async (failure, kind, message) => {
    const { worker, read } = setUp();
    const failed = read();
    worker.say({ seq: 1, ok: false, ...failure });
    await expect(failed).rejects.toThrow(message);
    await expect(failed).rejects.toBeInstanceOf(kind);
  });
});
