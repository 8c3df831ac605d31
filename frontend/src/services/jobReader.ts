import { api, BackendAnswerError, baseUrl, BackendUnreachableError, READ_TIMEOUT_MS, TIMEOUT_MESSAGE, UNEXPECTED_RESPONSE_MESSAGE } from "./client";
import { noteAnswered } from "./backendReach";
import { createLogReceiver, type HandedOver } from "./logHandOver";

// The frame's active list, and the one job the frame or the board follows on
// its own once it has left that list.
export type Channel = "list" | "job";
// An answer a page only draws, read again and again (the Runtime report): the
// worker hands over a copy with every text bounded.
export type AnyChannel = Channel | "drawn";

export interface ReadRequest {
  seq: number;
  url: string;
  timeoutMs: number;
  channel: AnyChannel;
}

export type ReadResult =
  | ({ seq: number; ok: true; channel: Channel } & HandedOver)
  | { seq: number; ok: true; channel: "drawn"; answer: unknown }
  | { seq: number; ok: false; failure: "unreachable" | "timeout" | "unexpected" | "status"; status?: number; error?: string };

// What the reader needs of a worker; tests give one of their own.
export interface WorkerLike {
  postMessage(message: unknown): void;
  terminate(): void;
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
}

// The worker's own bound on one answer; the page waits a little longer, so a
// worker that stalled cannot stop the polls for good.
export const READ_LIMIT_MS = READ_TIMEOUT_MS;
const PAGE_MARGIN_MS = 5_000;
// A worker that has not said it is ready by then is taken as one this web
// view cannot run; the page reads the answers itself from then on.
export const READY_LIMIT_MS = 15_000;

interface Waiting {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
  timer: ReturnType<typeof setTimeout>;
  onPage(): Promise<unknown>;
}

function failureOf(result: Extract<ReadResult, { ok: false }>): Error {
  switch (result.failure) {
    case "unreachable":
      return new BackendUnreachableError();
    case "timeout":
      return new Error(TIMEOUT_MESSAGE);
    case "status":
      return new BackendAnswerError(result.error ?? `HTTP ${result.status ?? 0}`, result.status ?? 0);
    default:
      return new Error(UNEXPECTED_RESPONSE_MESSAGE);
  }
}

// An aborted `signal` drops the read: the page stops waiting for it, and
// the answer is not read.
export interface JobReader {
  activeJobs(signal?: AbortSignal): Promise<unknown>;
  job(id: string, signal?: AbortSignal): Promise<unknown>;
}

export interface AnswerReader extends JobReader {
  // The answer at `path` with every text bounded; `onPage` reads it where no
  // worker runs. An aborted `signal` drops the read.
  drawn(path: string, onPage: () => Promise<unknown>, signal?: AbortSignal): Promise<unknown>;
}

// Reads job answers through a worker, and on the page when no worker can be
// had or the one there fails.
export function createJobReader(options: {
  makeWorker: () => WorkerLike | null;
  // The backend's address, as the worker must ask it.
  base: string;
  onPage: JobReader;
  limitMs?: number;
  readyLimitMs?: number;
}): AnswerReader {
  const limitMs = options.limitMs ?? READ_LIMIT_MS;
  const receivers: Record<Channel, ReturnType<typeof createLogReceiver>> = { list: createLogReceiver(), job: createLogReceiver() };
  const waiting = new Map<number, Waiting>();
  let worker: WorkerLike | null = null;
  let broken = false;
  let ready = false;
  let readyTimer: ReturnType<typeof setTimeout> | undefined;
  let seq = 0;

  const settle = (id: number): Waiting | undefined => {
    const entry = waiting.get(id);
    if (entry === undefined) return undefined;
    waiting.delete(id);
    clearTimeout(entry.timer);
    return entry;
  };

  // Every read still waiting is asked again on the page.
  const giveUp = () => {
    if (broken) return;
    broken = true;
    clearTimeout(readyTimer);
    if (worker !== null) {
      worker.onmessage = null;
      worker.onerror = null;
      worker.terminate();
      worker = null;
    }
    for (const id of [...waiting.keys()]) {
      const entry = settle(id);
      if (entry) entry.onPage().then(entry.resolve, entry.reject);
    }
  };

  const received = (data: unknown) => {
    if (data === null || typeof data !== "object") return;
    if ((data as { ready?: unknown }).ready === true) {
      ready = true;
      clearTimeout(readyTimer);
      return;
    }
    const result = data as ReadResult;
    if (typeof result.seq !== "number") return;
    // The backend answered, whatever it said: the frame's poll is how the
    // page learns it answers again.
    if (result.ok || result.failure === "status" || result.failure === "unexpected") noteAnswered();
    if (!result.ok) {
      settle(result.seq)?.reject(failureOf(result));
      return;
    }
    if (result.channel === "drawn") {
      settle(result.seq)?.resolve(result.answer);
      return;
    }
    if (result.channel !== "list" && result.channel !== "job") return;
    // Joined also when nobody waits for it any more: the next answer's logs
    // build on this one's.
    const entry = settle(result.seq);
    if (result.channel === "list") {
      const joined = receivers.list.join(result);
      if (joined !== null) return entry?.resolve(joined);
    } else {
      const joined = receivers.job.join({ answer: { jobs: [result.answer] }, logs: result.logs });
      if (joined !== null) return entry?.resolve((joined as { jobs: unknown[] }).jobs[0]);
    }
    receivers[result.channel].forget();
    worker?.postMessage({ forget: result.channel });
    entry?.reject(new Error(UNEXPECTED_RESPONSE_MESSAGE));
  };

  const start = (): WorkerLike | null => {
    try {
      const made = options.makeWorker();
      if (made === null) return null;
      made.onmessage = (event) => received(event.data);
      made.onerror = (event) => {
        event.preventDefault?.();
        giveUp();
      };
      readyTimer = setTimeout(() => {
        if (!ready) giveUp();
      }, options.readyLimitMs ?? READY_LIMIT_MS);
      return made;
    } catch {
      return null;
    }
  };

  // Also the first read: a long job's answer read on the page holds up the
  // start as much as any later one would.
  const read = (channel: AnyChannel, path: string, onPage: () => Promise<unknown>, signal?: AbortSignal): Promise<unknown> => {
    if (!broken && worker === null) {
      worker = start();
      if (worker === null) broken = true;
    }
    if (broken || worker === null) return onPage();
    const active = worker;
    seq += 1;
    const id = seq;
    return new Promise<unknown>((resolve, reject) => {
      const timer = setTimeout(() => {
        settle(id)?.reject(new Error(TIMEOUT_MESSAGE));
      }, limitMs + PAGE_MARGIN_MS);
      waiting.set(id, { resolve, reject, timer, onPage });
      if (signal?.aborted) return void settle(id)?.reject(new DOMException("The read was dropped.", "AbortError"));
      // A dropped read is forgotten here, and the worker stops reading it:
      // polls that overlap drop the reads whose answers could no longer land.
      signal?.addEventListener(
        "abort",
        () => {
          if (!settle(id)) return;
          worker?.postMessage({ drop: id });
          reject(new DOMException("The read was dropped.", "AbortError"));
        },
        { once: true },
      );
      active.postMessage({ seq: id, url: options.base + path, timeoutMs: limitMs, channel } satisfies ReadRequest);
    });
  };

  return {
    activeJobs: (signal) => read("list", "/api/jobs/active", () => options.onPage.activeJobs(signal), signal),
    // The id goes into the address as the backend gave it.
    job: (id, signal) => read("job", `/api/jobs/${id}`, () => options.onPage.job(id, signal), signal),
    drawn: (path, onPage, signal) => read("drawn", path, onPage, signal),
  };
}

function makeJobWorker(): WorkerLike | null {
  if (typeof Worker === "undefined" || typeof window === "undefined") return null;
  return new Worker(new URL("./jobReads.worker.ts", import.meta.url));
}

// A worker asks with its own script's address as the base, so a page served
// by the backend itself hands it the whole address.
export const jobReader = createJobReader({
  makeWorker: makeJobWorker,
  base: typeof window === "undefined" ? baseUrl : new URL(baseUrl || "/", window.location.href).origin,
  onPage: { activeJobs: (signal) => api.activeJobs(signal), job: (id, signal) => api.job(id, signal) },
});
