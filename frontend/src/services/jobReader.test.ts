// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { createJobReader, type ReadRequest, type WorkerLike } from "./jobReader";
import { BackendUnreachableError, TIMEOUT_MESSAGE, UNEXPECTED_RESPONSE_MESSAGE } from "./client";
import { createLogSender } from "./logHandOver";

// Stands for the worker: the test answers each request it was posted.
class FakeWorker implements WorkerLike {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  posted: unknown[] = [];
  terminated = false;
  senders = { list: createLogSender(), job: createLogSender() };
  postMessage(message: unknown) {
    this.posted.push(message);
    const forget = (message as { forget?: "list" | "job" }).forget;
    if (forget) this.senders[forget].forget();
  }
  terminate() {
    this.terminated = true;
  }
  get requests() {
    return this.posted.filter((message): message is ReadRequest => typeof (message as ReadRequest).seq === "number");
  }
  said: unknown[] = [];
  // How many log lines each answer brought across.
  linesSaid() {
    return this.said.flatMap((data) => {
      const logs = (data as { logs?: Array<{ lines: unknown[] }> }).logs;
      return Array.isArray(logs) ? [logs.reduce((sum, part) => sum + part.lines.length, 0)] : [];
    });
  }
  say(data: unknown) {
    this.said.push(data);
    this.onmessage?.({ data: structuredClone(data) } as MessageEvent);
  }
  answer(seq: number, answer: unknown) {
    const channel = this.requests.find((request) => request.seq === seq)?.channel ?? "list";
    if (channel === "list") return this.say({ seq, ok: true, channel, ...this.senders.list.split(structuredClone(answer)) });
    const { answer: split, logs } = this.senders.job.split({ jobs: [structuredClone(answer)] });
    this.say({ seq, ok: true, channel, answer: (split as { jobs: unknown[] }).jobs[0], logs });
  }
}

const job = (logs: string[], status = "running") => ({ id: "job-1", kind: "process_clips", status, logs });
const running = (logs: string[]) => ({ jobs: [job(logs)] });

function setUp(options: { makeWorker?: () => WorkerLike | null; readyLimitMs?: number; limitMs?: number } = {}) {
  const worker = new FakeWorker();
  const onPage = vi.fn(async () => ({ jobs: [], from: "page" }));
  const reader = createJobReader({
    makeWorker: options.makeWorker ?? (() => worker),
    base: "http://127.0.0.1:47391",
    onPage: { activeJobs: onPage, job: async (id) => ({ id, from: "page" }) },
    limitMs: options.limitMs ?? 1_000,
    readyLimitMs: options.readyLimitMs ?? 1_000,
  });
  return { worker, onPage, read: reader.activeJobs, reader };
}

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("reading the active jobs through a worker", () => {
  it("rebuilds each answer from the parts the worker hands over", async () => {
    const { worker, read, onPage } = setUp();
    const first = read();
    worker.say({ ready: true });
    expect(worker.requests[0]).toEqual({ seq: 1, url: "http://127.0.0.1:47391/api/jobs/active", timeoutMs: 1_000, channel: "list" });
    worker.answer(1, running(["a", "b"]));
    await expect(first).resolves.toEqual(running(["a", "b"]));
    const second = read();
    worker.answer(2, running(["a", "b", "c"]));
    await expect(second).resolves.toEqual(running(["a", "b", "c"]));
    expect(onPage).not.toHaveBeenCalled();
  });

  it("the application's reader asks its worker from the first read on, and the page reads nothing itself", async () => {
    // The reader the frame and the board use, with a worker this web view can run.
    const made: FakeWorker[] = [];
    vi.stubGlobal(
      "Worker",
      class extends FakeWorker {
        constructor() {
          super();
          made.push(this);
        }
      },
    );
    const pageFetch = vi.fn(async () => new Response(JSON.stringify({ jobs: [], from: "page" })));
    vi.stubGlobal("fetch", pageFetch);
    vi.resetModules();
    const { jobReader } = await import("./jobReader");
    const first = jobReader.activeJobs();
    expect(made).toHaveLength(1);
    made[0].say({ ready: true });
    expect(made[0].requests.map((request) => [request.seq, request.channel, new URL(request.url).pathname])).toEqual([[1, "list", "/api/jobs/active"]]);
    made[0].answer(1, running(["a"]));
    await expect(first).resolves.toEqual(running(["a"]));
    const followed = jobReader.job("job-1");
    made[0].answer(2, job(["a", "b"], "complete"));
    await expect(followed).resolves.toEqual(job(["a", "b"], "complete"));
    expect(made).toHaveLength(1);
    expect(pageFetch).not.toHaveBeenCalled();
  });

  it("keeps the followed job's log apart from the list's", async () => {
    const { worker, reader } = setUp();
    const list = reader.activeJobs();
    worker.say({ ready: true });
    worker.answer(1, running(["a", "b"]));
    await expect(list).resolves.toEqual(running(["a", "b"]));
    // The job has ended and left the list: its first answer comes whole, the
    // next ones bring only what was added.
    const ended = reader.job("job-1");
    expect(worker.requests[1]).toMatchObject({ url: "http://127.0.0.1:47391/api/jobs/job-1", channel: "job" });
    worker.answer(2, job(["a", "b", "done"], "complete"));
    await expect(ended).resolves.toEqual(job(["a", "b", "done"], "complete"));
    const again = reader.job("job-1");
    worker.answer(3, job(["a", "b", "done"], "complete"));
    await expect(again).resolves.toEqual(job(["a", "b", "done"], "complete"));
    const nextList = reader.activeJobs();
    worker.answer(4, running(["a", "b", "c"]));
    await expect(nextList).resolves.toEqual(running(["a", "b", "c"]));
    expect(worker.linesSaid()).toEqual([2, 3, 0, 1]);
  });

  it("hands over an answer the page only draws as the worker bounded it, and forgets a read its caller dropped", async () => {
    const { worker, reader } = setUp();
    const onPage = vi.fn(async () => ({ from: "page" }));
    const first = reader.drawn("/api/diagnostics", onPage);
    worker.say({ ready: true });
    expect(worker.requests[0]).toMatchObject({ url: "http://127.0.0.1:47391/api/diagnostics", channel: "drawn" });
    worker.say({ seq: 1, ok: true, channel: "drawn", answer: { quorvel: { backend_revision: "abc…" } } });
    await expect(first).resolves.toEqual({ quorvel: { backend_revision: "abc…" } });
    const leaving = new AbortController();
    const dropped = reader.drawn("/api/diagnostics", onPage, leaving.signal);
    leaving.abort();
    await expect(dropped).rejects.toMatchObject({ name: "AbortError" });
    worker.say({ seq: 2, ok: true, channel: "drawn", answer: {} });
    expect(onPage).not.toHaveBeenCalled();
  });

  // Polls that overlap drop the reads whose answers could no longer land:
  // the worker is told to stop reading them, and the logs still join.
  it.each([
    ["the active list", (reader: ReturnType<typeof setUp>["reader"], signal: AbortSignal) => reader.activeJobs(signal)],
    ["a job", (reader: ReturnType<typeof setUp>["reader"], signal: AbortSignal) => reader.job("job-1", signal)],
    ["a report", (reader: ReturnType<typeof setUp>["reader"], signal: AbortSignal) => reader.drawn("/api/diagnostics", async () => ({}), signal)],
  ])("has the worker stop reading %s its caller dropped", async (_name, ask) => {
    const { worker, reader } = setUp();
    worker.say({ ready: true });
    const dropping = new AbortController();
    const dropped = ask(reader, dropping.signal);
    const kept = reader.activeJobs();
    dropping.abort();
    await expect(dropped).rejects.toMatchObject({ name: "AbortError" });
    expect(worker.posted).toContainEqual({ drop: 1 });
    expect(worker.posted).not.toContainEqual({ drop: 2 });
    worker.answer(2, running(["a"]));
    await expect(kept).resolves.toEqual(running(["a"]));
  });

  it("hands a waiting job read to the page with its own address", async () => {
    vi.useFakeTimers();
    const { worker, reader } = setUp();
    const waiting = reader.job("job-7");
    worker.onerror?.(new Event("error") as ErrorEvent);
    await expect(waiting).resolves.toEqual({ id: "job-7", from: "page" });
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
    worker.senders.list.split(running(["a"]));
    const lost = read();
    worker.answer(1, running(["a", "b"]));
    await expect(lost).rejects.toThrow(UNEXPECTED_RESPONSE_MESSAGE);
    expect(worker.posted).toContainEqual({ forget: "list" });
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
