import { afterEach, describe, expect, it, vi } from "vitest";
import { inWords, said } from "../i18n/message";
import { BackendAnswerError, BackendUnreachableError, RequestTimeoutError } from "./client";
import { jobReader } from "./jobReader";
import { startJob } from "./jobStarts";
import type { Job } from "./records";

const job = (id: string, kind = "find_highlights", session_dir?: string): Job => ({ id, kind, status: "running", session_dir });
const t = (key: string) => key;

// The backend runs `before` when the start is sent and `after` once it
// acted; the start's answer is `answer` (a value, or a failure thrown).
function backend(before: Job[], after: Job[], answer: unknown) {
  let reads = 0;
  vi.spyOn(jobReader, "activeJobs").mockImplementation(async () => ({ jobs: (reads += 1) === 1 ? before : after }));
  let sent = 0;
  const send = async () => {
    sent += 1;
    if (answer instanceof Error) throw answer;
    return answer;
  };
  return { send, sent: () => sent };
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
    ["a cut connection, two new jobs of its kind: none is taken", [], [job("j1"), job("j2")], new BackendUnreachableError(), null],
    ["a refusal: nothing is looked for", [], [job("j1")], new BackendAnswerError("Busy", 409), null],
  ])("%s", async (_name, before, after, answer, started) => {
    const { send, sent } = backend(before, after, answer);
    const start = await startJob({ send, made: (running) => running.kind === "find_highlights" });
    expect(sent()).toBe(1);
    expect(start.kind === "started" ? start.id : null).toBe(started);
  });

  it("a render of its session is taken without noting the jobs before, as the backend runs one at a time", async () => {
    const render = job("r1", "process_clips", "/data/sessions/s1");
    // The only read is the one after the start: it finds the render running.
    const { send } = backend([render], [render], new BackendUnreachableError());
    const start = await startJob({ send, made: (running) => running.session_dir === "/data/sessions/s1", madeOnlyByThis: true });
    expect(start).toMatchObject({ kind: "started", id: "r1" });
    expect(jobReader.activeJobs).toHaveBeenCalledTimes(1);
  });

  it("an answer without a job says so in the page's words when no job is found", async () => {
    const { send } = backend([], [], {});
    const start = await startJob({ send, made: () => true, withoutJob: said("ui.youtubeUploadFailed") });
    expect(start.kind).toBe("failed");
    expect(inWords(t, (start as { error: { said: Parameters<typeof inWords>[1] } }).error.said)).toBe("ui.youtubeUploadFailed");
  });
});
