// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { KEPT_JOBS_KEY } from "../../services/keptJobs";
import type { Job, SessionClip } from "../../services/records";
import { answer, failing, keptBeforeLoad, loadFreshPage, storedJobs, type Poll } from "../../test/freshPage";

// A page loaded again (a reload, or the shell's after the page's process
// ended) finds the upload it kept and follows it on: the upload stays
// offered to no one until the backend says the job ended or is gone.

const clip: SessionClip = { index: 0, clip_folder: "clip_01", video_url: "/c1.mp4" };
const kept = { kind: "publish", job: "job-7", session: "s1", clip: "folder:clip_01", account: "main" };
const job = (status: string, fields: Partial<Job> = {}): Job => ({ id: "job-7", kind: "youtube_publish", status, ...fields });

// A fresh page over the kept upload.
async function loadPage(poll: Poll) {
  const { api, reads } = await loadFreshPage(poll);
  vi.spyOn(api, "sessionClips").mockResolvedValue({ clips: [clip] });
  const publish = vi.spyOn(api, "youtubeStudioPublish");
  const run = await import("./publishRun");
  return { run, reads, publish };
}

describe("an upload kept across a reload", () => {
  keptBeforeLoad(kept);

  it.each<[string, Poll, { running: boolean; kept: boolean }]>([
    ["still running: followed on, the upload held", answer(job("running", { message: "Uploading video file" })), { running: true, kept: true }],
    ["a read that fails: the job may run on, held", failing((client) => new client.BackendUnreachableError()), { running: true, kept: true }],
    ["a read of the wrong shape: held", answer({ jobs: [] }), { running: true, kept: true }],
    ["gone at the backend (404)", failing((client) => new client.BackendAnswerError("Job not found", 404)), { running: false, kept: false }],
    ["gone at the backend (410)", failing((client) => new client.BackendAnswerError("Job gone", 410)), { running: false, kept: false }],
    ["ended while the page was away", answer(job("complete", { result: { privacy_status: "private", video_id: "v1" } })), { running: false, kept: false }],
    ["failed while the page was away", answer(job("error", { error: "Studio closed" })), { running: false, kept: false }],
  ])("%s", async (_name, poll, after) => {
    const { run, reads, publish } = await loadPage(poll);
    // Held from the first look, before any answer.
    expect(run.currentPublish()).toMatchObject({ sessionId: "s1", clip: "folder:clip_01", running: true });
    expect(run.isPublishOf(run.currentPublish(), "s1", clip)).toBe(true);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(reads.mock.calls.map(([id]) => id)).toContain("job-7");
    expect(run.currentPublish()?.running).toBe(after.running);
    expect(storedJobs().length).toBe(after.kept ? 1 : 0);
    // No second upload while it runs.
    if (!after.running) return;
    await run.runPublish({ session_id: "s1", clip_index: 0, account_id: "main", title: "t", description: "", tags: [], privacy_status: "private", trust_channel_defaults: null }, clip);
    expect(publish).not.toHaveBeenCalled();
  });

  it("a stored value that cannot be read back starts nothing", async () => {
    window.localStorage.setItem(KEPT_JOBS_KEY, JSON.stringify({ jobs: [{ ...kept, job: "../config" }] }));
    const { run, reads } = await loadPage(answer(job("running")));
    expect(run.currentPublish()).toBeNull();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(reads).not.toHaveBeenCalled();
  });
});
