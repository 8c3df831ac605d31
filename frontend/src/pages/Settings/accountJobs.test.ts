// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { KEPT_JOBS_KEY } from "../../services/keptJobs";
import type { Job } from "../../services/records";

// A login (or cookie import) the page followed is found again by a page
// loaded afresh: the account offers no second login while it runs, and
// "Verify login" comes back with it; what the backend says ended or is gone
// is dropped.

const kept = { kind: "account", job: "job-4", account: "beta", started: "login", token: "tok-4" };
const job = (status: string, fields: Partial<Job> = {}): Job => ({ id: "job-4", kind: "youtube_login", status, ...fields });

type Client = typeof import("../../services/client");
type Poll = (client: Client) => unknown;
const answer = (value: unknown): Poll => () => value;
const gone = (status: number): Poll => (client) => {
  throw new client.BackendAnswerError("Job not found", status);
};

async function loadPage(poll: Poll) {
  vi.resetModules();
  const client = await import("../../services/client");
  const { api } = await import("../../services/pageApi");
  vi.spyOn(api, "job").mockImplementation(async () => poll(client) as Job);
  vi.spyOn(api, "youtubeStudioAccounts").mockResolvedValue({ accounts: [] });
  vi.spyOn(api, "youtubeStudioStatus").mockResolvedValue({ authenticated: true, detail: "" });
  return import("./accountJobs");
}

const storedJobs = () => JSON.parse(window.localStorage.getItem(KEPT_JOBS_KEY) ?? '{"jobs":[]}').jobs as unknown[];

describe("an account's login kept across a reload", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    window.localStorage.setItem(KEPT_JOBS_KEY, JSON.stringify({ jobs: [kept] }));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it.each<[string, Poll, { runs: boolean; text: string }]>([
    ["still running", answer(job("running", { message: "Chrome opened for Google sign-in" })), { runs: true, text: "Chrome opened for Google sign-in" }],
    ["gone at the backend (404)", gone(404), { runs: false, text: "Job not found" }],
    ["gone at the backend (410)", gone(410), { runs: false, text: "Job not found" }],
    ["ended, signed in", answer(job("complete")), { runs: false, text: "ui.authenticated" }],
    ["ended in error", answer(job("error", { error: "The login window was left open too long." })), { runs: false, text: "The login window was left open too long." }],
  ])("%s", async (_name, poll, after) => {
    const jobs = await loadPage(poll);
    // Held from the first look: no second login, and the login can be verified.
    expect(jobs.accountJobRuns("beta")).toBe(true);
    expect(jobs.pendingLogin()).toEqual({ accountId: "beta", token: "tok-4" });
    await vi.advanceTimersByTimeAsync(1_000);
    expect(jobs.accountJobRuns("beta")).toBe(after.runs);
    expect(storedJobs().length).toBe(after.runs ? 1 : 0);
    const text = jobs.accountTexts().beta;
    expect(text && ("key" in text ? text.key : text.text)).toBe(after.text);
  });
});
