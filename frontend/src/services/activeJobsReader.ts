import { api, baseUrl, BackendUnreachableError, TIMEOUT_MESSAGE, UNEXPECTED_RESPONSE_MESSAGE } from "./client";
import { createLogReceiver, type HandedOver } from "./logHandOver";

export interface ReadRequest {
  seq: number;
  url: string;
  timeoutMs: number;
}

export type ReadResult =
  | ({ seq: number; ok: true } & HandedOver)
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
export const READ_LIMIT_MS = 30_000;
const PAGE_MARGIN_MS = 5_000;
// A worker that has not said it is ready by then is taken as one this web
// view cannot run; the page reads the answers itself from then on.
export const READY_LIMIT_MS = 15_000;

interface Waiting {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
  timer: ReturnType<typeof setTimeout>;
}

function failureOf(result: Extract<ReadResult, { ok: false }>): Error {
  switch (result.failure) {
    case "unreachable":
      return new BackendUnreachableError();
    case "timeout":
      return new Error(TIMEOUT_MESSAGE);
    case "status":
      return new Error(result.error ?? `HTTP ${result.status ?? 0}`);
    default:
      return new Error(UNEXPECTED_RESPONSE_MESSAGE);
  }
}

// Reads the active-jobs answer through a worker, and on the page when no
// worker can be had or the one there fails.
export function createActiveJobsReader(options: {
  makeWorker: () => WorkerLike | null;
  url: string;
  onPage: () => Promise<unknown>;
  limitMs?: number;
  readyLimitMs?: number;
}): () => Promise<unknown> {
  const limitMs = options.limitMs ?? READ_LIMIT_MS;
  const receiver = createLogReceiver();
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
      if (entry) options.onPage().then(entry.resolve, entry.reject);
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
    // Joined also when nobody waits for it any more: the next answer's logs
    // build on this one's.
    if (result.ok) {
      const joined = receiver.join(result);
      const entry = settle(result.seq);
      if (joined !== null) {
        entry?.resolve(joined);
        return;
      }
      receiver.forget();
      worker?.postMessage({ forget: true });
      entry?.reject(new Error(UNEXPECTED_RESPONSE_MESSAGE));
      return;
    }
    settle(result.seq)?.reject(failureOf(result));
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

  return () => {
    if (!broken && worker === null) {
      worker = start();
      if (worker === null) broken = true;
    }
    if (broken || worker === null) return options.onPage();
    const active = worker;
    seq += 1;
    const id = seq;
    return new Promise<unknown>((resolve, reject) => {
      const timer = setTimeout(() => {
        settle(id)?.reject(new Error(TIMEOUT_MESSAGE));
      }, limitMs + PAGE_MARGIN_MS);
      waiting.set(id, { resolve, reject, timer });
      active.postMessage({ seq: id, url: options.url, timeoutMs: limitMs } satisfies ReadRequest);
    });
  };
}

function makeActiveJobsWorker(): WorkerLike | null {
  if (typeof Worker === "undefined" || typeof window === "undefined") return null;
  return new Worker(new URL("./activeJobs.worker.ts", import.meta.url));
}

export const readActiveJobs = createActiveJobsReader({
  makeWorker: makeActiveJobsWorker,
  url: typeof window === "undefined" ? baseUrl + "/api/jobs/active" : new URL(baseUrl + "/api/jobs/active", window.location.href).href,
  onPage: () => api.activeJobs(),
});
