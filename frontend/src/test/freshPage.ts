import { afterEach, beforeEach, vi } from "vitest";
import { KEPT_JOBS_KEY } from "../services/keptJobs";
import type { Job } from "../services/records";

// A page loaded afresh (a reload, or the shell's after the page's process
// ended) over the jobs an earlier page kept in storage.

type Client = typeof import("../services/client");
// What the backend answers a read of a job, made with the page's own
// failures (a fresh page has fresh ones).
export type Poll = (client: Client) => unknown;
export const answer = (value: unknown): Poll => () => value;
export const failing = (make: (client: Client) => Error): Poll => (client) => {
  throw make(client);
};

// Every test of the describe it is called in starts on the page's own clock,
// with `kept` stored.
export function keptBeforeLoad(kept: Record<string, string>): void {
  beforeEach(() => {
    vi.useFakeTimers();
    window.localStorage.setItem(KEPT_JOBS_KEY, JSON.stringify({ jobs: [kept] }));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
}

// The modules as a new document loads them; the job's reads answered by `poll`.
export async function loadFreshPage(poll: Poll) {
  vi.resetModules();
  const client = await import("../services/client");
  const { api } = await import("../services/pageApi");
  const reads = vi.spyOn(api, "job").mockImplementation(async () => poll(client) as Job);
  return { api, reads };
}

export const storedJobs = () => JSON.parse(window.localStorage.getItem(KEPT_JOBS_KEY) ?? '{"jobs":[]}').jobs as unknown[];
