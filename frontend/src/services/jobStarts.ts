import { backendRead, outcomeFailure, runCommand, type BackendRead, type Settled } from "./commandRule";
import { MessageError, said, type Message } from "../i18n/message";
import { checked } from "./client";
import { jobReader } from "./jobReader";
import { isRecord, readJob, readJobList, RENDER_KINDS, sessionIdFromDir, startedJobId, type Job } from "./records";

// Read as the frame reads them, off the page: a running job's log can be long.
export const ACTIVE_JOBS = backendRead("jobs", async () => checked(readJobList(await jobReader.activeJobs())));

// ---- commands that start a job ----

export type JobStart =
  | { kind: "started"; id: string; job: Job | null; settled: Settled<unknown> }
  | { kind: "failed"; error: unknown; settled: Settled<unknown> };

export interface JobStartSpec {
  // Read just before the start, and read again after it, as any command's.
  readFirst?: readonly BackendRead<unknown>[];
  records?: readonly BackendRead<unknown>[];
  send: (fresh: <T>(record: BackendRead<T>) => T) => Promise<unknown>;
  // Whether a running job may be the one this start made.
  made: (job: Job) => boolean;
  // Whether `made` may also take a job that ran before the start: true for
  // a job only this start can have made (a render of its session, which the
  // backend runs one at a time); else the jobs running just before are noted.
  madeOnlyByThis?: boolean;
  // What an answer without a job says, when no job of it is found either.
  withoutJob?: Message;
}

// Starts a job. Its answer names the job; when that answer is lost, the
// jobs the backend runs are read again and the one this start made (a job
// `made` recognises that was not running just before) is taken for it: the
// start is never sent a second time.
export async function startJob({
  readFirst,
  records = [],
  send,
  made,
  madeOnlyByThis = false,
  withoutJob = said("ui.unknownError"),
}: JobStartSpec): Promise<JobStart> {
  let before: Set<string> | null = null;
  const settled = await runCommand({
    readFirst,
    records: [ACTIVE_JOBS, ...records],
    send: async (fresh) => {
      if (!madeOnlyByThis) {
        before = await ACTIVE_JOBS.read().then(
          (jobs) => new Set(jobs.map((job) => job.id)),
          () => null,
        );
      }
      const answer = await send(fresh);
      const id = startedJobId(answer);
      if (id === undefined) throw new MessageError(withoutJob);
      return { id, job: isRecord(answer) ? readJob(answer.job) : null };
    },
  });
  const { outcome } = settled;
  if (outcome.kind === "done") return { kind: "started", ...outcome.answer, settled };
  if (outcome.kind === "unknown") {
    const running = settled.after(ACTIVE_JOBS);
    const known = before as Set<string> | null;
    const found = running?.ok ? running.value.filter((job) => made(job) && !known?.has(job.id)) : [];
    if (found.length === 1) return { kind: "started", id: found[0].id, job: found[0], settled };
  }
  return { kind: "failed", error: outcomeFailure(outcome), settled };
}

// A render of the session named by its id or its folder: the backend runs
// one at a time for a session, so a start takes it for its own.
export const rendersSession =
  (sessionId: string) =>
  (job: Pick<Job, "kind" | "session_dir">): boolean =>
    RENDER_KINDS.includes(job.kind) && sessionIdFromDir(job.session_dir ?? "") === sessionIdFromDir(sessionId);
