import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { inWords } from "../../i18n/message";
import { BackendAnswerError, BackendUnreachableError } from "../../services/client";
import { jobReader } from "../../services/jobReader";
import { api } from "../../services/pageApi";
import type { Job, SessionClip } from "../../services/records";
import { cachedClips, storeClips } from "./libraryStore";
import { buildPublishRequest, publishButton } from "./publish";
import { confirmedPublish, currentPublish, isPublishOf, runPublish, subscribePublish } from "./publishRun";

const t = (key: string, values?: Record<string, string | number>) => (values ? `${key}${JSON.stringify(values)}` : key);
const request = buildPublishRequest({
  sessionId: "s1",
  position: 0,
  accountId: "main",
  title: "Best",
  description: "",
  tags: "",
  privacy: "public",
  trust: "inherit",
});
// The run's message line as the panel shows it.
const shownMessage = () => {
  const message = currentPublish()?.message;
  return message ? { text: inWords(t, message), danger: message.danger } : null;
};
const job = (fields: Partial<Job>): Job => ({ id: "j1", kind: "youtube_publish", status: "running", ...fields });
// A clip of its own for each test: a verified publish is kept for the page's life.
let shownClip: SessionClip;
let clips = 0;
beforeEach(() => {
  clips += 1;
  shownClip = { index: clips, clip_folder: `clip_${clips}`, video_url: `/c${clips}.mp4` };
  // The list read just before the upload holds the clip; the backend runs no job.
  vi.spyOn(api, "sessionClips").mockImplementation(async () => ({ clips: [shownClip] }));
  vi.spyOn(jobReader, "activeJobs").mockResolvedValue({ jobs: [] });
});

describe("the publish run", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it("stays known with its job after every view let go, and refuses a second start until it ends", async () => {
    vi.useFakeTimers();
    const publish = vi.spyOn(api, "youtubeStudioPublish").mockResolvedValue({ job: job({ status: "queued" }) });
    const polls = [job({ message: "Uploading video" }), job({ status: "complete", message: "Done", result: { privacy_status: "public", video_id: "v1" } })];
    vi.spyOn(api, "job").mockImplementation(async () => polls.shift()!);
    const seen: unknown[] = [];
    const stop = subscribePublish(() => seen.push(shownMessage()));

    const first = runPublish(request, shownClip);
    stop(); // the view that started it is gone
    await vi.advanceTimersByTimeAsync(1_000);
    const run = currentPublish();
    expect(isPublishOf(run, "s1", shownClip)).toBe(true);
    expect(run).toMatchObject({ running: true, job: { message: "Uploading video" } });
    expect(isPublishOf(run, "s1", { index: 0, clip_folder: "other", video_url: shownClip.video_url })).toBe(false);

    await runPublish(request, shownClip);
    expect(publish).toHaveBeenCalledTimes(1);

    await vi.advanceTimersByTimeAsync(1_000);
    await first;
    expect(currentPublish()).toMatchObject({ running: false });
    expect(shownMessage()).toEqual({ text: 'ui.verifiedPublish{"privacy":"public","video_id":"v1"}', danger: false });
    expect(seen[0]).toEqual({ text: 'ui.uploadStartingWithPrivacy{"privacy":"public"}', danger: false });
  });

  it.each([
    ["a refused request", () => vi.spyOn(api, "youtubeStudioPublish").mockRejectedValue(new BackendAnswerError("Account busy", 409)), "Account busy", true],
    [
      "a job that ends in error",
      () => {
        vi.spyOn(api, "youtubeStudioPublish").mockResolvedValue({ job: job({}) });
        vi.spyOn(api, "job").mockResolvedValue(job({ status: "error", error: "Studio rejected the file" }));
      },
      "Studio rejected the file",
      true,
    ],
    [
      "a cancelled job without error",
      () => {
        vi.spyOn(api, "youtubeStudioPublish").mockResolvedValue({ job: job({}) });
        vi.spyOn(api, "job").mockResolvedValue(job({ status: "cancelled" }));
      },
      "cancelled",
      false,
    ],
  ])("ends on %s", async (_name, arrange, text, danger) => {
    vi.useFakeTimers();
    arrange();
    const run = runPublish(request, shownClip);
    await vi.advanceTimersByTimeAsync(1_000);
    await run;
    expect(currentPublish()).toMatchObject({ running: false });
    expect(shownMessage()).toEqual({ text, danger });
  });

  // A poll that fails says nothing about the upload, which goes on at the
  // backend: the run keeps following it and refuses a second upload.
  it.each<[string, () => unknown]>([
    ["a cut connection", () => Promise.reject(new BackendUnreachableError(new TypeError("Failed to fetch")))],
    ["a 500", () => Promise.reject(new BackendAnswerError("HTTP 500", 500))],
    ["an empty answer", () => Promise.resolve(null)],
    ["an answer of the wrong shape", () => Promise.resolve({ job: "?" })],
  ])("goes on after a first poll that fails with %s, with one upload", async (_name, failed) => {
    vi.useFakeTimers();
    const publish = vi.spyOn(api, "youtubeStudioPublish").mockResolvedValue({ job: job({ status: "queued" }) });
    const polls = [failed, () => Promise.resolve(job({ status: "complete", message: "Done", result: { privacy_status: "public", video_id: "v1" } }))];
    vi.spyOn(api, "job").mockImplementation(() => polls.shift()!() as Promise<Job>);
    const run = runPublish(request, shownClip);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(currentPublish()).toMatchObject({ running: true });
    await runPublish(request, shownClip);
    await vi.advanceTimersByTimeAsync(1_000);
    await run;
    expect(publish).toHaveBeenCalledTimes(1);
    expect(currentPublish()).toMatchObject({ running: false });
    expect(shownMessage()?.text).toBe('ui.verifiedPublish{"privacy":"public","video_id":"v1"}');
  });

  it("ends when the backend says the job is gone, in its words", async () => {
    vi.useFakeTimers();
    vi.spyOn(api, "youtubeStudioPublish").mockResolvedValue({ job: job({}) });
    vi.spyOn(api, "job").mockRejectedValue(new BackendAnswerError("Job not found", 404));
    const run = runPublish(request, shownClip);
    await vi.advanceTimersByTimeAsync(1_000);
    await run;
    expect(currentPublish()).toMatchObject({ running: false });
    expect(shownMessage()).toEqual({ text: "Job not found", danger: true });
  });

  // The upload is over once the backend verified it: a read of the clip list
  // after it that fails is a failed read, and the clip is not offered to the
  // account again.
  it.each<[string, () => Promise<Response>]>([
    ["a 503", async () => new Response(JSON.stringify({ error: "Service unavailable" }), { status: 503 })],
    ["a cut connection", async () => Promise.reject(new TypeError("Failed to fetch"))],
    ["an answer of the wrong shape", async () => new Response(JSON.stringify({ clips: "?" }), { status: 200 })],
  ])("a verified publish stays verified after a clip list read that fails with %s", async (_name, answer) => {
    vi.useFakeTimers();
    const publish = vi.spyOn(api, "youtubeStudioPublish").mockResolvedValue({ job: job({ status: "queued" }) });
    vi.spyOn(api, "job").mockResolvedValue(job({ status: "complete", message: "Done", result: { privacy_status: "public", video_id: "v9" } }));
    // The list reads well before the upload, and fails after it.
    let listReads = 0;
    vi.mocked(api.sessionClips).mockRestore();
    vi.stubGlobal(
      "fetch",
      vi.fn(async () =>
        (listReads += 1) === 1 ? new Response(JSON.stringify({ clips: [shownClip] }), { status: 200 }) : answer(),
      ),
    );
    storeClips("s1", [shownClip]);
    const run = runPublish(request, shownClip);
    await vi.advanceTimersByTimeAsync(1_000);
    await run;

    const said = shownMessage();
    expect(said?.danger).toBe(true);
    expect(said?.text).toMatch(/^library\.listNotReadAgain\{"done":"ui\.verifiedPublish\{\\"privacy\\":\\"public\\",\\"video_id\\":\\"v9\\"\}","detail":".+"\}$/);
    expect(confirmedPublish("s1", shownClip, "main")).toBe(true);
    expect(confirmedPublish("s1", shownClip, "second")).toBe(false);
    const input = { publishing: false, accountsShown: 1, status: { authenticated: true, detail: { text: "" } }, clip: shownClip, accountId: "main", privacy: "private" as const };
    expect(publishButton({ ...input, confirmed: confirmedPublish("s1", shownClip, "main") }, t)).toEqual({ disabled: true, label: 'ui.alreadyPublishedTo{"account":"main"}' });
    // The list kept here lacks the publish: the next open reads it again.
    expect(cachedClips("s1")).toBeNull();

    await runPublish(request, shownClip);
    expect(publish).toHaveBeenCalledTimes(1);
  });
});
