import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../i18n/I18nProvider";
import { BackendAnswerError, BackendUnreachableError } from "../services/client";
import type { Job, JobClipProgress } from "../services/records";
import { createJobSource, runPollTick, SHARED_ANSWER_MS, type PollApi, type PollMemo } from "./jobPoll";
import { JobTracker } from "./JobTracker";

const job = (id: string, kind: string, status: string, extra: Partial<Job> = {}): Job => ({ id, kind, status, ...extra });
const clips = (...statuses: Array<JobClipProgress["render_status"]>) => ({
  clips: statuses.map((render_status, clip_index) => ({ clip_id: `c${clip_index}`, clip_index, render_status })),
});
const session = { id: "s1", session_dir: "/data/sessions/s1", highlights: [] };

type Answer = unknown | Error;
const notFound = () => new BackendAnswerError("Job not found", 404);

function fakeApi(active: Answer, jobs: Record<string, Answer>): PollApi {
  const answer = (value: Answer) => (value instanceof Error ? Promise.reject(value) : Promise.resolve(value));
  return {
    activeJobs: () => answer(active),
    job: (id) => answer(jobs[id] ?? notFound()),
  };
}

async function tick(followed: string | null, api: PollApi, memo: PollMemo = { lastRenderKey: "", lastEndedRenderId: "" }) {
  const events: string[] = [];
  await runPollTick(
    followed,
    api,
    memo,
    {
      setActiveJobs: (jobs) => events.push(`list ${jobs.map((j) => j.id).join(",")}`),
      follow: (j) => events.push(`follow ${j.id}`),
      followNone: () => events.push("idle"),
      openSession: (s) => events.push(`session ${s.id}`),
      invalidateLibraryCache: () => events.push("invalidate"),
    },
    () => false,
  );
  return events;
}

describe("job poll tick", () => {
  const render = job("r1", "process_clips", "running", { detail: clips("completed", "running") });
  const other = job("h2", "find_highlights", "queued");

  const cases: Array<[string, string | null, Answer, Record<string, Answer>, string[]]> = [
    ["a followed job that runs stays followed", "h1", { jobs: [job("h1", "find_highlights", "running"), other] }, { h1: job("h1", "find_highlights", "running") }, ["list h1,h2", "follow h1"]],
    ["untracked kinds never reach the tracker", null, { jobs: [job("p1", "face_tracking_preview", "running"), other] }, {}, ["list h2", "follow h2"]],
    ["nothing followed picks the first active job", null, { jobs: [other] }, {}, ["list h2", "follow h2"]],
    ["nothing followed and nothing active goes idle", null, { jobs: [] }, {}, ["list ", "idle"]],
    ["a completed highlight job opens its session, then the next job is followed", "h1", { jobs: [other] }, { h1: job("h1", "manual_highlights", "complete", { result: session }) }, ["list h2", "session s1", "follow h2"]],
    ["a completed highlight job without a result opens nothing", "h1", { jobs: [] }, { h1: job("h1", "find_highlights", "complete") }, ["list ", "idle"]],
    ["a failed highlight job opens nothing", "h1", { jobs: [] }, { h1: job("h1", "find_highlights", "error", { result: session }) }, ["list ", "idle"]],
    ["a running render announces completed clips", "r1", { jobs: [render] }, { r1: render }, ["list r1", "follow r1", "invalidate"]],
    ["a render without completed clips announces nothing", "r1", { jobs: [] }, { r1: job("r1", "gaming_compilation", "queued", { detail: clips("pending") }) }, ["list ", "follow r1"]],
    ["an ended render is announced and dropped", "r1", { jobs: [] }, { r1: job("r1", "process_clips", "cancelled") }, ["list ", "invalidate", "idle"]],
    ["a followed preview job is dropped even while it runs", "p1", { jobs: [other] }, { p1: job("p1", "facecam_preview", "running") }, ["list h2", "follow h2"]],
    ["a job the backend forgot is dropped", "gone", { jobs: [] }, {}, ["list ", "idle"]],
    ["a failed job list keeps the last list and still follows", "h1", new TypeError("Failed to fetch"), { h1: job("h1", "find_highlights", "running") }, ["follow h1"]],
  ];

  // Only an answer that says the job is gone ends following it; no answer,
  // a 5xx or an answer of the wrong shape leaves it followed, with the other
  // active jobs listed but not taking its place.
  const failures: Array<[string, Answer, string[]]> = [
    ["a cut connection", new BackendUnreachableError(new TypeError("Failed to fetch")), ["list h2"]],
    ["a time-out", new Error("Request timed out. Try again."), ["list h2"]],
    ["a 500", new BackendAnswerError("HTTP 500", 500), ["list h2"]],
    ["a 502 with an HTML page", new BackendAnswerError("Quorvel's backend answered with an error (HTTP 502).", 502), ["list h2"]],
    ["an answer of the wrong shape", { nothing: true }, ["list h2"]],
    ["an answer that the job is not found", notFound(), ["list h2", "follow h2"]],
    ["an answer that the job is gone for good", new BackendAnswerError("Job expired", 410), ["list h2", "follow h2"]],
  ];
  it.each(failures)("a followed job's read that fails with %s", async (_name, failure, expected) => {
    expect(await tick("h1", fakeApi({ jobs: [other] }, { h1: failure }))).toEqual(expected);
  });
  it.each(failures.map(([name, failure]) => [name, failure]))("a poll that fails wholly, the job read with %s", async (_name, failure) => {
    const events = await tick("h1", fakeApi(new TypeError("Failed to fetch"), { h1: failure }));
    expect(events).toEqual(failure instanceof BackendAnswerError && failure.status < 500 ? ["idle"] : []);
  });

  it.each(cases)("%s", async (_name, followed, active, jobs, expected) => {
    expect(await tick(followed, fakeApi(active, jobs))).toEqual(expected);
  });

  it("announces render progress only when the completed count changes, and the end once", async () => {
    const memo: PollMemo = { lastRenderKey: "", lastEndedRenderId: "" };
    const running = (...statuses: Array<JobClipProgress["render_status"]>) => fakeApi({ jobs: [] }, { r1: job("r1", "process_clips", "running", { detail: clips(...statuses) }) });
    const ended = fakeApi({ jobs: [] }, { r1: job("r1", "process_clips", "complete", { result: { session_dir: "/s" } }) });
    const announced = async (api: PollApi) => (await tick("r1", api, memo)).filter((e) => e === "invalidate").length;
    expect(await announced(running("completed", "running"))).toBe(1);
    expect(await announced(running("completed", "running"))).toBe(0);
    expect(await announced(running("completed", "completed"))).toBe(1);
    expect(await announced(ended)).toBe(1);
    expect(await announced(ended)).toBe(0);
  });

  it("drops answers that arrive after the poll stopped", async () => {
    let stopped = false;
    const events: string[] = [];
    const api: PollApi = {
      activeJobs: async () => {
        stopped = true;
        return { jobs: [job("h2", "find_highlights", "running")] };
      },
      job: async () => job("h1", "find_highlights", "running"),
    };
    await runPollTick(
      "h1",
      api,
      { lastRenderKey: "", lastEndedRenderId: "" },
      {
        setActiveJobs: () => events.push("list"),
        follow: () => events.push("follow"),
        followNone: () => events.push("idle"),
        openSession: () => events.push("session"),
        invalidateLibraryCache: () => events.push("invalidate"),
      },
      () => stopped,
    );
    expect(events).toEqual([]);
  });
});

describe("the followed job and the active list", () => {
  it.each<[string, Job[], number]>([
    ["a running job the list brings is not asked for again", [job("h1", "find_highlights", "running")], 0],
    ["a job the list no longer brings is asked for", [job("h2", "find_highlights", "running")], 1],
  ])("%s", async (_name, jobs, asked) => {
    const ask = vi.fn(async () => job("h1", "find_highlights", "complete"));
    await tick("h1", { activeJobs: async () => ({ jobs }), job: ask });
    expect(ask).toHaveBeenCalledTimes(asked);
  });
});

describe("one job answer for the frame and the board", () => {
  const running = job("h1", "find_highlights", "running");

  function source(answers: Array<unknown | Error>) {
    let time = 0;
    const ask = vi.fn(async (_id: string, _signal: AbortSignal) => {
      const next = answers.length > 1 ? answers.shift() : answers[0];
      if (next instanceof Error) throw next;
      return next;
    });
    return { job: createJobSource(ask, () => time), ask, later: (ms: number) => (time += ms) };
  }

  it("asks once for the frame and the board within the same second", async () => {
    const { job: shared, ask, later } = source([running]);
    const frame = await shared("h1");
    later(SHARED_ANSWER_MS - 1);
    expect(await shared("h1")).toBe(frame);
    expect(ask).toHaveBeenCalledTimes(1);
    later(1);
    await shared("h1");
    expect(ask).toHaveBeenCalledTimes(2);
  });

  it("asks for each job on its own", async () => {
    const { job: shared, ask } = source([running]);
    await shared("h1");
    await shared("h2");
    expect(ask.mock.calls.map(([id]) => id)).toEqual(["h1", "h2"]);
  });

  // Polls that overlap let go of reads whose answers could no longer land;
  // a read shared with a poll that still waits goes on.
  it("drops a shared read once every asker let go of it, and not before", async () => {
    let time = 0;
    const reads: AbortSignal[] = [];
    const ask = vi.fn((_id: string, signal: AbortSignal) => {
      reads.push(signal);
      return new Promise<unknown>(() => {});
    });
    const shared = createJobSource(ask, () => time);
    const [frame, board] = [new AbortController(), new AbortController()];
    const frameAnswer = shared("h1", frame.signal).catch((failure: Error) => failure.name);
    const boardAnswer = shared("h1", board.signal).catch((failure: Error) => failure.name);
    expect(ask).toHaveBeenCalledTimes(1);
    frame.abort();
    expect(await frameAnswer).toBe("AbortError");
    expect(reads[0].aborted).toBe(false);
    board.abort();
    expect(await boardAnswer).toBe("AbortError");
    expect(reads[0].aborted).toBe(true);
    // A later asker asks afresh, and one without a signal never lets go.
    const kept = new AbortController();
    void shared("h1").catch(() => undefined);
    void shared("h1", kept.signal).catch(() => undefined);
    kept.abort();
    expect(ask).toHaveBeenCalledTimes(2);
    expect(reads[1].aborted).toBe(false);
    time += SHARED_ANSWER_MS;
    void shared("h1").catch(() => undefined);
    expect(ask).toHaveBeenCalledTimes(3);
  });

  it("asks again after a failure instead of handing it on", async () => {
    const { job: shared, ask } = source([new TypeError("Failed to fetch"), running]);
    await expect(shared("h1")).rejects.toThrow("Failed to fetch");
    await expect(shared("h1")).resolves.toMatchObject({ id: "h1" });
    expect(ask).toHaveBeenCalledTimes(2);
  });

  it.each<[string, unknown]>([
    ["no object", null],
    ["a list", [running]],
    ["no status", { id: "h1", kind: "find_highlights" }],
    ["an object for an id", { id: {}, status: "running" }],
  ])("refuses an answer with %s", async (_name, answer) => {
    await expect(source([answer]).job("h1")).rejects.toThrow("Quorvel's backend sent an unexpected response.");
  });

  it("asks afresh after a time that went backwards", async () => {
    const { job: shared, ask, later } = source([running]);
    later(5_000);
    await shared("h1");
    later(-2_000);
    await shared("h1");
    expect(ask).toHaveBeenCalledTimes(2);
  });
});

// A member of the wrong type in the active list or the followed job reaches
// the tracker as missing, so the frame still draws.
describe("job answers with members of the wrong type", () => {
  async function tracked(active: unknown, followed: unknown) {
    let shown: Job | null = null;
    await runPollTick(
      "h1",
      { activeJobs: async () => active, job: async () => followed },
      { lastRenderKey: "", lastEndedRenderId: "" },
      {
        setActiveJobs: () => {},
        follow: (found) => (shown = found),
        followNone: () => (shown = null),
        openSession: () => {},
        invalidateLibraryCache: () => {},
      },
      () => false,
    );
    return shown as Job | null;
  }

  it.each<[string, unknown, unknown, string]>([
    ["an object for the message", { jobs: [] }, { id: "h1", kind: "find_highlights", status: "running", message: {}, stage: "analysis" }, "analysis"],
    ["an object for the stage", { jobs: [] }, { id: "h1", kind: "find_highlights", status: "running", message: ["x"], stage: {} }, "Working…"],
    ["a null entry in the list", { jobs: [null, { id: "h2", kind: "process_clips", status: "running", message: {} }] }, notFound(), "Working…"],
    ["an object for the list", { jobs: { h2: { id: "h2", kind: "process_clips", status: "running" } } }, { id: "h1", kind: "find_highlights", status: "running", message: "Reading" }, "Reading"],
    ["an object for the progress and the detail", { jobs: [] }, { id: "h1", kind: "process_clips", status: "running", progress: {}, detail: { clips: {} }, message: "Rendering" }, "Rendering"],
  ])("%s", async (_name, active, followed, line) => {
    const shown = await tracked(active, followed instanceof Error ? Promise.reject(followed) : followed);
    render(
      <I18nProvider>
        <JobTracker activeJob={shown} activeJobs={shown ? [shown] : []} onOpenJob={() => {}} />
      </I18nProvider>,
    );
    expect(screen.getByRole("button", { name: /Open .* progress, 0 percent/ })).toHaveTextContent(line);
  });
});

describe("an answer that changed nothing", () => {
  // Each answer is parsed afresh, as the client does with every poll.
  const answer = (lines: number) => JSON.parse(JSON.stringify({ jobs: [job("r1", "process_clips", "running", { logs: Array.from({ length: lines }, (_, i) => `line ${i}`) })] }));

  async function twoPolls(first: unknown, second: unknown) {
    const memo: PollMemo = { lastRenderKey: "", lastEndedRenderId: "" };
    const handed: Array<{ list: Job[]; followed: Job | null }> = [];
    for (const active of [first, second]) {
      const seen: { list: Job[]; followed: Job | null } = { list: [], followed: null };
      await runPollTick(
        "r1",
        fakeApi(active, {}),
        memo,
        {
          setActiveJobs: (jobs) => (seen.list = jobs),
          follow: (followed) => (seen.followed = followed),
          followNone: () => {},
          openSession: () => {},
          invalidateLibraryCache: () => {},
        },
        () => false,
      );
      handed.push(seen);
    }
    return handed;
  }

  it("hands on the very records of the last poll, so nothing that shows them draws again", async () => {
    const [before, after] = await twoPolls(answer(3), answer(3));
    expect(after.list).toBe(before.list);
    expect(after.followed).toBe(before.followed);
  });

  it("hands on new records when a line was added", async () => {
    const [before, after] = await twoPolls(answer(3), answer(4));
    expect(after.list).not.toBe(before.list);
    expect(after.followed?.logs).toHaveLength(4);
  });
});
