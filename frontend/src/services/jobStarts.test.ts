import { afterEach, describe, expect, it, vi } from "vitest";
import { failureSaid, inWords, said } from "../i18n/message";
import { BackendAnswerError, BackendUnreachableError, RequestTimeoutError } from "./client";
import { backendRead } from "./commandRule";
import { jobReader } from "./jobReader";
import { endedWithout, LOOK_AGAIN_MS, startJob, type JobStartSpec } from "./jobStarts";
import type { Job } from "./records";
import { hearActiveJobs, lookAgain, startUnderWay } from "./startsUnderWay";

const job = (id: string, kind = "find_highlights", session_dir?: string): Job => ({ id, kind, status: "running", session_dir });
const t = (key: string) => key;

// A backend whose state moves on when the start is sent: the jobs it runs and
// what the work leaves (a number that grows when the work ended). `reads`
// fail while `down` holds.
function backend(before: Job[], after: Job[], answer: unknown) {
  const state = { sent: 0, jobs: before, left: 0, down: false, reads: 0 };
  vi.spyOn(jobReader, "activeJobs").mockImplementation(async () => {
    state.reads += 1;
    if (state.down) throw new BackendUnreachableError();
    return { jobs: state.jobs };
  });
  const send = async () => {
    state.sent += 1;
    state.jobs = after;
    if (answer instanceof Error) throw answer;
    return answer;
  };
  return { state, send };
}

describe("a start whose answer is lost is never sent again, and finds the job it made", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each<[string, Job[], Job[], unknown, string | null]>([
    ["answered with its job", [], [job("j1")], { job: { id: "j1" } }, "j1"],
    ["a cut connection, the job running", [], [job("j1")], new BackendUnreachableError(), "j1"],
    ["no answer in time, the job running", [job("j0")], [job("j0"), job("j1")], new RequestTimeoutError(), "j1"],
    ["a 503 once, the job running", [], [job("j1")], new BackendAnswerError("HTTP 503", 503), "j1"],
    ["a 200 of the wrong shape, the job running", [], [job("j1")], { ok: true }, "j1"],
    ["a cut connection, no job made", [job("j0")], [job("j0")], new BackendUnreachableError(), null],
    ["a cut connection, a job of another kind", [], [job("j1", "process_clips")], new BackendUnreachableError(), null],
    ["a cut connection, two new jobs of its kind: the newer is taken", [], [job("j1"), job("j2")], new BackendUnreachableError(), "j2"],
    ["a refusal: nothing is looked for", [], [job("j1")], new BackendAnswerError("Busy", 409), null],
  ])("%s", async (_name, before, after, answer, started) => {
    const { state, send } = backend(before, after, answer);
    const start = await startJob({ key: "k", send, made: (running) => running.kind === "find_highlights" });
    expect(state.sent).toBe(1);
    expect(start.kind === "started" ? start.id : null).toBe(started);
  });

  it("a render of its session is taken without noting the jobs before, as the backend runs one at a time", async () => {
    const render = job("r1", "process_clips", "/data/sessions/s1");
    // The only read is the one after the start: it finds the render running.
    const { send } = backend([render], [render], new BackendUnreachableError());
    const start = await startJob({ key: "k", send, made: (running) => running.session_dir === "/data/sessions/s1", madeOnlyByThis: true });
    expect(start).toMatchObject({ kind: "started", id: "r1" });
    expect(jobReader.activeJobs).toHaveBeenCalledTimes(1);
  });

  it("an answer without a job says so in the page's words when nothing of it is found", async () => {
    const { send } = backend([], [], {});
    const start = await startJob({ key: "k", send, made: () => true, withoutJob: said("ui.youtubeUploadFailed") });
    expect(start.kind).toBe("failed");
    expect(inWords(t, (start as { error: { said: Parameters<typeof inWords>[1] } }).error.said)).toBe("ui.youtubeUploadFailed");
  });
});

// The kinds of start the pages make: what each may have made, and what its
// work leaves behind once its job has ended.
interface StartKind {
  name: string;
  made: Job;
  spec: Pick<JobStartSpec<number, string>, "made" | "madeOnlyByThis">;
}

const STARTS: StartKind[] = [
  { name: "a search from Home", made: job("j1", "find_highlights"), spec: { made: (running) => running.kind === "find_highlights" } },
  {
    name: "a render of a session",
    made: job("j1", "process_clips", "/data/sessions/s1"),
    spec: { made: (running) => running.session_dir === "/data/sessions/s1", madeOnlyByThis: true },
  },
  { name: "a login or an upload", made: job("j1", "youtube_login"), spec: { made: (running) => running.kind.startsWith("youtube_") } },
];

const LOSSES: Array<[string, () => Error]> = [
  ["cut after the backend made the job", () => new BackendUnreachableError()],
  ["no answer within the limit", () => new RequestTimeoutError()],
  ["503 once", () => new BackendAnswerError("Service unavailable", 503)],
];

type After = "running" | "ended" | "unread";
const AFTERS: After[] = ["running", "ended", "unread"];

// Lets every promise that can settle settle, on the fake clock.
const settle = () => vi.advanceTimersByTimeAsync(0);

describe("every start × every lost answer × what the backend holds then", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  for (const kind of STARTS) {
    for (const [lossName, loss] of LOSSES) {
      for (const after of AFTERS) {
        it(`${kind.name}: ${lossName}, the job ${after === "unread" ? "unread at first" : after}`, async () => {
          vi.useFakeTimers();
          // The job ended before the page looked: no longer running, its work left behind.
          const { state, send } = backend([], after === "ended" ? [] : [kind.made], loss());
          const leftRead = vi.fn(async () => {
            if (state.down) throw new BackendUnreachableError();
            return state.sent > 0 && after === "ended" ? 1 : 0;
          });
          const left = backendRead("left", leftRead);
          const key = `start:${kind.name}`;
          const pressed = startJob({
            ...kind.spec,
            key,
            leaves: { record: left, found: (before, now) => (now > before ? "what it left" : null) },
            send: async () => {
              const answer = send();
              // The backend stops right after it made the job: no read gets through.
              if (after === "unread") state.down = true;
              return answer;
            },
          });
          await settle();

          if (after === "unread") {
            // Under way, and saying why nothing is known yet.
            expect(startUnderWay(key)).toMatchObject({ looking: true, failure: expect.any(BackendUnreachableError) });
            // A second press and a Retry send nothing; reads go on by themselves.
            expect(await startJob({ ...kind.spec, key, send })).toEqual({ kind: "busy" });
            const reads = state.reads;
            lookAgain(key);
            await settle();
            expect(state.reads).toBeGreaterThan(reads);
            await vi.advanceTimersByTimeAsync(LOOK_AGAIN_MS * 3);
            expect(startUnderWay(key)).toMatchObject({ looking: true });
            state.down = false;
            await vi.advanceTimersByTimeAsync(LOOK_AGAIN_MS);
          }
          const start = await pressed;
          expect(state.sent).toBe(1);
          expect(startUnderWay(key)).toBeNull();
          if (after === "ended") expect(start).toMatchObject({ kind: "ended", left: "what it left" });
          else expect(start).toMatchObject({ kind: "started", id: "j1" });
        });
      }
    }
  }

  // What a render or a search leaves (the session's last job, a new session)
  // shows as soon as its job is made, so it says nothing of the job's end
  // while the running jobs cannot be read.
  for (const kind of STARTS) {
    it(`${kind.name}: what it leaves read while the running jobs are not is no sign it ended`, async () => {
      vi.useFakeTimers();
      const { state, send } = backend([], [kind.made], new BackendUnreachableError());
      const jobsDown = { now: true };
      vi.spyOn(jobReader, "activeJobs").mockImplementation(async () => {
        if (jobsDown.now) throw new BackendUnreachableError();
        return { jobs: state.jobs };
      });
      const left = backendRead("left", async () => state.sent);
      const key = `leaves:${kind.name}`;
      const pressed = startJob({ ...kind.spec, key, send, leaves: { record: left, found: (before, now) => (now > before ? "what it left" : null) } });
      await settle();
      await vi.advanceTimersByTimeAsync(LOOK_AGAIN_MS * 2);
      expect(startUnderWay(key)).toMatchObject({ looking: true, failure: expect.any(BackendUnreachableError) });
      jobsDown.now = false;
      await vi.advanceTimersByTimeAsync(LOOK_AGAIN_MS);
      expect(await pressed).toMatchObject({ kind: "started", id: "j1" });
      expect(state.sent).toBe(1);
    });
  }

  // What it says then: a connection that failed says nothing of a backend
  // that answered the reads since; the backend's own words and a time-out
  // still stand.
  it.each<[string, () => Error, string]>([
    ["cut", () => new BackendUnreachableError(), "ui.startNothingFound"],
    ["503 with the backend's words", () => new BackendAnswerError("database is locked", 503), "database is locked"],
    ["no answer within the limit", () => new RequestTimeoutError(), "Request timed out. Try again."],
  ])("a read that shows nothing was made ends the start as failed (%s): only then may it be asked for again", async (_name, loss, says) => {
    const { state, send } = backend([], [], loss());
    const left = backendRead("left", async () => 0);
    const start = await startJob({ key: "k", send, made: () => true, leaves: { record: left, found: () => null } });
    expect(start.kind).toBe("failed");
    expect(inWords(t, failureSaid((start as { error: unknown }).error))).toBe(says);
    expect(startUnderWay("k")).toBeNull();
    expect(state.sent).toBe(1);
  });

  it("a job the frame's poll finds settles a start whose own reads have not landed", async () => {
    vi.useFakeTimers();
    const { state, send } = backend([], [job("j1")], new BackendUnreachableError());
    // The start's reads never answer; the frame's list comes first.
    vi.spyOn(jobReader, "activeJobs").mockImplementationOnce(async () => ({ jobs: [] })).mockImplementation(() => new Promise(() => {}));
    const pressed = startJob({ key: "k", send, made: (running) => running.kind === "find_highlights" });
    await settle();
    expect(startUnderWay("k")).toMatchObject({ looking: true, failure: null });
    hearActiveJobs([job("j0", "process_clips"), job("j1")]);
    expect(await pressed).toMatchObject({ kind: "started", id: "j1" });
    expect(startUnderWay("k")).toBeNull();
    expect(state.sent).toBe(1);
  });
});

describe("what a start makes of reads that failed before it, and of its own answer", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  // What its work left could not be read before it was sent, so nothing read
  // after can be compared with it: the running jobs alone tell, and the
  // start is never sent again.
  it.each<[string, Job[], string | null]>([
    ["its job running: followed", [job("j1")], "j1"],
    ["no job of it running: failed, for the user to ask again", [], null],
  ])("a lost answer after its judging read failed: %s", async (_name, after, started) => {
    const { state, send } = backend([], after, new BackendUnreachableError());
    let reads = 0;
    const left = backendRead("left", async () => {
      reads += 1;
      if (reads === 1) throw new BackendAnswerError("database is locked", 500);
      // Everything after the start looks new beside nothing read before it.
      return state.sent;
    });
    const start = await startJob({ key: "k", send, made: (running) => running.kind === "find_highlights", leaves: { record: left, found: (before, now) => (now > before ? "what it left" : null) } });
    expect(state.sent).toBe(1);
    expect(start.kind === "started" ? start.id : start.kind).toBe(started ?? "failed");
  });

  // A start whose answer was lost and whose job ended before the page looked
  // says how that job ended, from what its work left.
  it.each<[string, unknown, string | null]>([
    ["finished", { status: "complete" }, null],
    ["cancelled", { status: "cancelled", error: null }, "ui.jobCancelled"],
    ["failed with its error", { status: "error", error: "yt-dlp: video unavailable" }, "yt-dlp: video unavailable"],
    ["failed without words", { status: "error" }, "ui.unknownError"],
  ])("its job ended %s", async (_name, lastJob, says) => {
    const { state, send } = backend([], [], new BackendUnreachableError());
    const left = backendRead("left", async () => state.sent);
    const start = await startJob({
      key: "k",
      send,
      made: () => true,
      leaves: { record: left, found: (before, now) => (now > before ? lastJob : null), endedWith: endedWithout },
    });
    if (says === null) expect(start).toMatchObject({ kind: "ended", left: lastJob });
    else expect(inWords(t, failureSaid((start as { error: unknown }).error))).toBe(says);
    expect(state.sent).toBe(1);
  });

  it("a job running just before that already does what it asks is followed, and nothing is sent", async () => {
    const { state, send } = backend([job("j0", "youtube_publish"), job("j7", "youtube_publish")], [], { job: { id: "j9" } });
    const start = await startJob({ key: "k", send, made: () => true, already: (running) => running.find((entry) => entry.id === "j7") ?? null });
    expect(start).toMatchObject({ kind: "started", id: "j7" });
    expect(state.sent).toBe(0);
  });

  // The login viewer opens from the start's answer: a window opened later
  // than the press's moment is blocked as a pop-up.
  it("resolves at its own answer, while the reads after it are still on their way", async () => {
    const { state, send } = backend([], [], { job: { id: "j1" }, login_session: { viewer_path: "/youtube-login?token=t" } });
    let after = false;
    const slow = backendRead("slow", async () => {
      if (state.sent === 0) return 0;
      after = true;
      return new Promise<number>(() => {});
    });
    const start = await startJob({ key: "k", send, made: () => true, records: [slow] });
    expect(after).toBe(true);
    expect(start).toMatchObject({ kind: "started", id: "j1", answer: { login_session: { viewer_path: "/youtube-login?token=t" } } });
    expect(startUnderWay("k")).toBeNull();
  });
});

describe("another start's looks never hold a start back", () => {
  afterEach(() => vi.restoreAllMocks());

  it("a start goes out while an earlier one still reads the running jobs to judge its lost answer", async () => {
    // The earlier start's answer is lost, and its reads after it never land.
    let sent = 0;
    vi.spyOn(jobReader, "activeJobs").mockResolvedValueOnce({ jobs: [] }).mockImplementation(() => new Promise(() => {}));
    void startJob({
      key: "earlier",
      made: () => true,
      send: async () => {
        throw new BackendUnreachableError();
      },
    });
    await vi.waitFor(() => expect(startUnderWay("earlier")).toMatchObject({ looking: true }));
    const later = await startJob({
      key: "later",
      made: () => true,
      madeOnlyByThis: true,
      send: async () => {
        sent += 1;
        return { job: { id: "j2" } };
      },
    });
    expect(later).toMatchObject({ kind: "started", id: "j2" });
    expect(sent).toBe(1);
  });
});
