import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PublishRequest, SessionClip } from "./records";

// Every start the user presses, against every read it makes only to judge
// what became of it should its answer be lost: what its work would leave
// (the sessions, the session and its clips, the account's sign-in), the jobs
// running before it, and a record of it whose last read failed. None of them
// may stand between the press and the start: whether a read fails or never
// answers, the start is sent, once, and its job is followed. Only a read
// that chooses what is sent (the clip an upload names) may stop it.

type Modules = Awaited<ReturnType<typeof load>>;

// Each test loads the modules afresh: what a start leaves behind in them (a
// record whose last read failed, the upload under way) is the test's own.
async function load() {
  vi.resetModules();
  const client = await import("./client");
  const pageApi = await import("./pageApi");
  const { jobReader } = await import("./jobReader");
  const { readAgain } = await import("./commandRule");
  const { ACTIVE_JOBS, startRender } = await import("./jobStarts");
  const { startHighlightJob } = await import("../pages/Home/homeStart");
  const { accountJobRuns, startAccountJob } = await import("../pages/Settings/accountJobs");
  const { currentPublish, runPublish } = await import("../pages/Library/publishRun");
  return { client, ...pageApi, jobReader, readAgain, ACTIVE_JOBS, startRender, startHighlightJob, accountJobRuns, startAccountJob, currentPublish, runPublish };
}

// The reads a start may make before it is sent, by what they read.
type Read = "active jobs" | "sessions" | "session" | "clips" | "sign-in" | "accounts";
type Fault = "500" | "no answer";

const CLIP: SessionClip = { index: 1, clip_folder: "clip_01", video_url: "/c1.mp4" };
const PUBLISH: PublishRequest = {
  session_id: "s1",
  clip_index: 0,
  account_id: "main",
  title: "Best",
  description: "",
  tags: [],
  privacy_status: "private",
  trust_channel_defaults: null,
};

// A backend whose every read answers, but `failing`; each start answers
// with its job. `sent` counts the starts that reached it.
function backend(m: Modules, failing: Read | null, fault: Fault) {
  const sent = { count: 0 };
  const fails = (read: Read) => (failing !== read ? null : fault === "500" ? Promise.reject(new m.client.BackendAnswerError("database is locked", 500)) : new Promise<never>(() => {}));
  const answer =
    <T>(read: Read, value: () => T) =>
    async () =>
      (await fails(read)) ?? value();
  vi.spyOn(m.jobReader, "activeJobs").mockImplementation(answer("active jobs", () => ({ jobs: [] })));
  vi.spyOn(m.api, "sessions").mockImplementation(answer("sessions", () => ({ sessions: [] })));
  vi.spyOn(m.api, "session").mockImplementation(answer("session", () => ({ session: { url: "", session_dir: "/data/sessions/s1", highlights: [] } })));
  vi.spyOn(m.api, "sessionClips").mockImplementation(answer("clips", () => ({ clips: [CLIP] })));
  vi.spyOn(m.api, "youtubeStudioStatus").mockImplementation(answer("sign-in", () => ({ authenticated: false, detail: "" })));
  vi.spyOn(m.api, "youtubeStudioAccounts").mockImplementation(answer("accounts", () => ({ accounts: [] })));
  // The job a start made, as its reads find it while it runs.
  vi.spyOn(m.api, "job").mockImplementation(async () => ({ id: "j9", kind: "youtube_publish", status: "running" }));
  const start = (kind: string) => async () => {
    sent.count += 1;
    return { job: { id: "j9", kind, status: "queued" } };
  };
  vi.spyOn(m.api, "findHighlights").mockImplementation(start("find_highlights"));
  vi.spyOn(m.api, "createManualHighlights").mockImplementation(start("manual_highlights"));
  vi.spyOn(m.api, "createGamingCompilation").mockImplementation(start("gaming_compilation"));
  vi.spyOn(m.api, "processClips").mockImplementation(start("process_clips"));
  vi.spyOn(m.api, "resumeSessionRender").mockImplementation(start("process_clips"));
  vi.spyOn(m.api, "youtubeStudioLogin").mockImplementation(start("youtube_login"));
  vi.spyOn(m.api, "youtubeStudioImportCookies").mockImplementation(start("youtube_cookies"));
  vi.spyOn(m.api, "youtubeStudioPublish").mockImplementation(start("youtube_publish"));
  return sent;
}

interface Start {
  name: string;
  // The reads it makes to judge a lost answer.
  judges: Read[];
  // The records it names whose last read may have failed before the press.
  records: Array<[Read, (m: Modules) => Parameters<Modules["readAgain"]>[0]]>;
  // Presses it; resolves with the id of the job the page follows, once known.
  press: (m: Modules) => Promise<unknown>;
  followed: (m: Modules, pressed: unknown) => string | null;
}

const homeStart = (name: string, press: (m: Modules) => Promise<unknown>): Start => ({
  name: `Home: ${name}`,
  judges: ["active jobs", "sessions"],
  records: [["active jobs", (m) => m.ACTIVE_JOBS]],
  press,
  followed: (_m, pressed) => ((pressed as { kind: string; id?: string }).kind === "job" ? ((pressed as { id: string }).id ?? null) : null),
});
const renderStart = (name: string, press: (m: Modules) => Promise<unknown>, records: Start["records"] = []): Start => ({
  name,
  judges: ["session", "clips"],
  records: [["active jobs", (m) => m.ACTIVE_JOBS], ...records],
  press,
  followed: (_m, pressed) => ((pressed as { kind: string }).kind === "started" ? (pressed as { id: string }).id : null),
});
const accountStart = (name: string, press: (m: Modules) => Promise<unknown>): Start => ({
  name,
  judges: ["active jobs", "sign-in"],
  records: [
    ["active jobs", (m) => m.ACTIVE_JOBS],
    ["accounts", (m) => m.ACCOUNTS],
  ],
  press,
  followed: (m) => (m.accountJobRuns("beta") ? "j9" : null),
});

const STARTS: Start[] = [
  homeStart("Analyze with AI", (m) => m.startHighlightJob({ kind: "ai", body: { url: "https://youtu.be/x", num_clips: 3, subtitle_lang: "en", clip_duration: "off" } })),
  homeStart("Create manual clips", (m) =>
    m.startHighlightJob({ kind: "manual", body: { url: "https://youtu.be/x", ranges: [{ start_time: "00:00:01", end_time: "00:00:05" }], subtitle_lang: "en" } }),
  ),
  homeStart("Process compilation", (m) =>
    m.startHighlightJob({
      kind: "gaming_compilation",
      body: { url: "https://youtu.be/x", moments: [{ start_time: "00:00:01", end_time: "00:00:05" }], transition_duration_sec: 0.25 },
    }),
  ),
  // As the review, Sessions and the board send them.
  renderStart("Highlights: Process selected", (m) =>
    m.startRender("/data/sessions/s1", () => m.api.processClips({ url: "", session_dir: "/data/sessions/s1", highlights: [] } as never)),
  ),
  renderStart("Sessions: Resume remaining", (m) => m.startRender("s1", () => m.api.resumeSessionRender("s1"), [m.SESSIONS]), [["sessions", (m) => m.SESSIONS]]),
  renderStart("Processing: Resume remaining", (m) => m.startRender("s1", () => m.api.resumeSessionRender("s1"))),
  accountStart("Settings › YouTube: Login manually", (m) => m.startAccountJob("beta", "login", () => m.api.youtubeStudioLogin("beta"))),
  accountStart("Settings › YouTube: cookie import", (m) =>
    m.startAccountJob("beta", "cookies", () => m.api.youtubeStudioImportCookies("beta", { use_saved_source_cookies: true })),
  ),
  {
    name: "Library: Upload",
    judges: ["active jobs"],
    records: [["active jobs", (m) => m.ACTIVE_JOBS]],
    press: (m) => m.runPublish(PUBLISH, CLIP),
    followed: (m) => m.currentPublish()?.job?.id ?? null,
  },
];

const FAULTS: Fault[] = ["500", "no answer"];

describe("a read made only to judge a start never stands between the user and the start", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const rows: Array<[string, Start, Read, Fault, boolean]> = [];
  for (const start of STARTS) {
    for (const fault of FAULTS) {
      for (const read of start.judges) rows.push([`${start.name}: ${read} ${fault === "500" ? "answering 500" : "not answering"}`, start, read, fault, false]);
      for (const [read] of start.records) rows.push([`${start.name}: ${read} whose last read failed, ${fault === "500" ? "answering 500" : "not answering"}`, start, read, fault, true]);
    }
  }

  it.each(rows)("%s: sent once, its job followed", async (_name, start, read, fault, failedBefore) => {
    const m = await load();
    const sent = backend(m, read, fault);
    if (failedBefore) {
      // The record's last read failed before the press: it fails with a 500.
      const record = start.records.find(([name]) => name === read)![1](m);
      vi.spyOn(m.jobReader, "activeJobs").mockRejectedValueOnce(new m.client.BackendAnswerError("database is locked", 500));
      vi.spyOn(m.api, "sessions").mockRejectedValueOnce(new m.client.BackendAnswerError("database is locked", 500));
      vi.spyOn(m.api, "youtubeStudioAccounts").mockRejectedValueOnce(new m.client.BackendAnswerError("database is locked", 500));
      expect((await m.readAgain(record)).ok).toBe(false);
    }
    let pressed: unknown = undefined;
    void start.press(m).then((value) => (pressed = value));
    // However long the read may take: its own bound passes.
    await vi.advanceTimersByTimeAsync(m.client.READ_TIMEOUT_MS);
    expect(sent.count).toBe(1);
    expect(start.followed(m, pressed)).toBe("j9");
    await vi.advanceTimersByTimeAsync(m.client.READ_TIMEOUT_MS * 3);
    expect(sent.count).toBe(1);
  });

  it("the clip list an upload names chooses what is sent: a failed read of it stops the upload", async () => {
    const m = await load();
    const sent = backend(m, "clips", "500");
    await m.runPublish(PUBLISH, CLIP);
    expect(sent.count).toBe(0);
    expect(m.currentPublish()).toMatchObject({ running: false, job: null });
  });
});
