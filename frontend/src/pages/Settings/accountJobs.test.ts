// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import type { Job } from "../../services/records";
import { answer, failing, keptBeforeLoad, loadFreshPage, storedJobs, type Poll } from "../../test/freshPage";

// A login (or cookie import) the page followed is found again by a page
// loaded afresh: the account offers no second login while it runs, and
// "Verify login" comes back with it; what the backend says ended or is gone
// is dropped.

const kept = { kind: "account", job: "job-4", account: "beta", started: "login", token: "tok-4" };
const job = (status: string, fields: Partial<Job> = {}): Job => ({ id: "job-4", kind: "youtube_login", status, ...fields });

const gone = (status: number): Poll => failing((client) => new client.BackendAnswerError("Job not found", status));

// A fresh page over the kept login.
async function loadPage(poll: Poll) {
  const { api } = await loadFreshPage(poll);
  vi.spyOn(api, "youtubeStudioAccounts").mockResolvedValue({ accounts: [] });
  vi.spyOn(api, "youtubeStudioStatus").mockResolvedValue({ authenticated: true, detail: "" });
  return import("./accountJobs");
}

describe("an account's login kept across a reload", () => {
  keptBeforeLoad(kept);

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

// Only one login is pending at a time: a new login of the account, asked
// for while the kept one runs, replaces it, in what the page follows, in
// what it keeps for the next reload, and in the status text it shows.
describe("a new login of the account replaces the one followed", () => {
  keptBeforeLoad(kept);

  it("follows and keeps only the new one, whose words alone are shown", async () => {
    const jobs = await loadPage(answer(job("running")));
    const { api } = await import("../../services/pageApi");
    vi.spyOn(api, "job").mockImplementation(async (id: string) =>
      id === "job-4" ? job("cancelled", { error: "Replaced by a newer login" }) : { id, kind: "youtube_login", status: "running", message: "Chrome opened for Google sign-in" },
    );
    jobs.followAccountJob("beta", "job-5", "login", "tok-5");
    expect(jobs.pendingLogin()).toEqual({ accountId: "beta", token: "tok-5" });
    expect(storedJobs()).toEqual([{ kind: "account", job: "job-5", account: "beta", started: "login", token: "tok-5" }]);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(jobs.accountJobRuns("beta")).toBe(true);
    const text = jobs.accountTexts().beta;
    expect(text && ("key" in text ? text.key : text.text)).toBe("Chrome opened for Google sign-in");
    expect(storedJobs()).toHaveLength(1);
  });
});
