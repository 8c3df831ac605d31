// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PublishRequest, SessionClip } from "../../services/records";

// The same clip open in two windows of the page, which share what the page
// keeps: Upload pressed in both goes out once, and the second window follows
// the upload the first one started.

const CLIP: SessionClip = { index: 1, clip_folder: "clip_01", video_url: "/c1.mp4" };
const request = (account: string): PublishRequest => ({
  session_id: "s1",
  clip_index: 0,
  account_id: account,
  title: "Best",
  description: "",
  tags: [],
  privacy_status: "private",
  trust_channel_defaults: null,
});

// A window: the page's modules as it loads them, over one backend.
async function openWindow(backend: { running: Array<{ id: string; kind: string; status: string }>; sent: string[] }) {
  vi.resetModules();
  const { api } = await import("../../services/pageApi");
  const { jobReader } = await import("../../services/jobReader");
  vi.spyOn(api, "sessionClips").mockResolvedValue({ clips: [CLIP] });
  vi.spyOn(jobReader, "activeJobs").mockImplementation(async () => ({ jobs: backend.running }));
  vi.spyOn(api, "job").mockImplementation(async (id: string) => backend.running.find((job) => job.id === id) ?? { id, kind: "youtube_publish", status: "running" });
  vi.spyOn(api, "youtubeStudioPublish").mockImplementation(async (body: PublishRequest) => {
    const job = { id: `j${backend.sent.length + 1}`, kind: "youtube_publish", status: "queued" };
    backend.sent.push(body.account_id);
    backend.running.push(job);
    return { job };
  });
  return import("./publishRun");
}

describe("one upload of a clip to an account, whichever window presses Upload", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    window.localStorage.clear();
  });

  it.each<[string, string, string[], string]>([
    ["the same account: the second window follows the first upload", "main", ["main"], "j1"],
    ["another account: a second upload", "beta", ["main", "beta"], "j2"],
  ])("%s", async (_name, second, sent, followed) => {
    const backend = { running: [] as Array<{ id: string; kind: string; status: string }>, sent: [] as string[] };
    // Both windows show the clip, with nothing under way.
    const first = await openWindow(backend);
    expect(first.currentPublish()).toBeNull();
    const other = await openWindow(backend);
    expect(other.currentPublish()).toBeNull();

    void first.runPublish(request("main"), CLIP);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(first.currentPublish()).toMatchObject({ running: true, job: { id: "j1" } });
    void other.runPublish(request(second), CLIP);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(backend.sent).toEqual(sent);
    expect(other.currentPublish()).toMatchObject({ running: true, job: { id: followed } });
  });
});
