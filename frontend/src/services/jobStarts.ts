import { aimOf, backendRead, outcomeFailure, readAgain, runCommand, type BackendRead, type ReadAim, type ReadResult, type Settled } from "./commandRule";
import { MessageError, said, type Message } from "../i18n/message";
import { checked } from "./client";
import { ENDED_JOB_STATUSES } from "./following";
import { jobReader } from "./jobReader";
import { isRecord, readJob, readJobList, RENDER_KINDS, sessionIdFromDir, startedJobId, type Job } from "./records";
import { isResumable, listedName, renderLeftRecord, SESSIONS } from "./pageApi";
import { ACTIVE_JOBS_READ, endStart, markLooking, takeStart } from "./startsUnderWay";

// Read as the frame reads them, off the page: a running job's log can be long.
export const ACTIVE_JOBS = backendRead(ACTIVE_JOBS_READ, async () => checked(readJobList(await jobReader.activeJobs())));

// ---- commands that start a job ----

// What a start's work leaves behind once its job has ended (the session a
// search made, the clips a render made, a login): read just before the start
// is sent and again after, so work that ended before the page could look is
// still seen. `found` answers what `after` shows of it that `before` did
// not, or null when it shows nothing.
export interface Leaves<E, F> {
  record: BackendRead<E>;
  found: (before: E, after: E) => F | null;
}

export type JobStart<F = unknown> =
  // The job it made, by its answer (`answer`, the whole of it) or found
  // running: `settled` is missing when the frame's poll found it before this
  // start's own reads landed.
  | { kind: "started"; id: string; job: Job | null; answer?: unknown; settled?: Settled<unknown> }
  // Its answer was lost and its work has already ended: `left` is what it left.
  | { kind: "ended"; left: F; settled: Settled<unknown> }
  // Nothing was made for this press: refused, not sent, or its answer was
  // lost and what the backend holds shows nothing of it. Only now may the
  // start be asked for again.
  | { kind: "failed"; error: unknown; settled: Settled<unknown> }
  // A start of the same control is under way: nothing was sent.
  | { kind: "busy" };

export interface JobStartSpec<E, F> {
  // The control the start holds busy, wherever the user goes, until it settles.
  key: string;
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
  leaves?: Leaves<E, F>;
  // What an answer without a job says, when nothing of it is found either.
  withoutJob?: Message;
  // What the reads after it show when what it asks for is reached from
  // elsewhere: a refusal they show so is no failure (see CommandSpec).
  aims?: readonly ReadAim[];
}

// How long a start whose outcome no read could tell waits before it reads
// again by itself; a Retry reads at once.
export const LOOK_AGAIN_MS = 2_000;

type Verdict<F> =
  | { kind: "started"; job: Job }
  | { kind: "ended"; left: F }
  | { kind: "none" }
  // What it may have made could not be read.
  | { kind: "unread"; failure: unknown };

interface Before<E> {
  // The jobs running just before it was sent; null when any made job counts.
  jobs: Set<string> | null;
  left?: { value: E };
}

const newest = (jobs: readonly Job[]) => jobs[jobs.length - 1] ?? null;

function judge<E, F>(
  spec: Pick<JobStartSpec<E, F>, "made" | "leaves">,
  before: Before<E>,
  jobs: ReadResult<Job[]> | undefined,
  left: ReadResult<E> | undefined,
): Verdict<F> {
  const mine = jobs?.ok ? newest(jobs.value.filter((job) => spec.made(job) && !before.jobs?.has(job.id))) : null;
  if (mine) return { kind: "started", job: mine };
  // What the work leaves shows from the moment its job is made: it tells the
  // work ended only beside a list of running jobs that shows none of it.
  if (spec.leaves && jobs?.ok && left?.ok && before.left) {
    const found = spec.leaves.found(before.left.value, left.value);
    if (found !== null) return { kind: "ended", left: found };
  }
  if (jobs?.ok && (!spec.leaves || left?.ok)) return { kind: "none" };
  const failed = jobs && !jobs.ok ? jobs : left && !left.ok ? left : null;
  return { kind: "unread", failure: failed ? failed.error : null };
}

// Starts a job. Its answer names the job; when that answer is lost (cut,
// not given in time, a 5xx, one the page cannot read), the start is never
// sent a second time: what it would have made is read (the jobs running,
// and what its work leaves), and the job it made is followed, or what it
// left is shown. While no read can tell, the start stays under way, reads
// again now and then (or at the user's Retry), and keeps its control busy.
export async function startJob<E = never, F = never>(spec: JobStartSpec<E, F>): Promise<JobStart<F>> {
  const { key, readFirst = [], records = [], send, made, madeOnlyByThis = false, leaves, withoutJob = said("ui.unknownError"), aims } = spec;
  if (!takeStart(key)) return { kind: "busy" };
  const before: Before<E> = { jobs: null };
  // A job of it that the frame's poll finds running settles it at once.
  let heard: (job: Job) => void = () => {};
  const heardJob = new Promise<Verdict<F>>((done) => (heard = (job) => done({ kind: "started", job })));
  const hear = (jobs: readonly Job[]) => {
    const job = newest(jobs.filter((entry) => made(entry) && !before.jobs?.has(entry.id)));
    if (job) heard(job);
  };
  let wake = () => {};
  const lookNow = () => wake();
  try {
    const leftRecords = leaves ? [leaves.record] : [];
    const settling = runCommand({
      readFirst: [...readFirst, ...leftRecords],
      records: [ACTIVE_JOBS, ...records, ...leftRecords],
      aims,
      send: async (fresh) => {
        // Without this list, any job `made` takes may be its own.
        if (!madeOnlyByThis) before.jobs = await ACTIVE_JOBS.read().then((jobs) => new Set(jobs.map((job) => job.id)), () => null);
        if (leaves) before.left = { value: fresh(leaves.record) };
        const answer = await send(fresh);
        const id = startedJobId(answer);
        if (id === undefined) throw new MessageError(withoutJob);
        return { id, job: isRecord(answer) ? readJob(answer.job) : null, answer };
      },
      answered: (outcome) => {
        if (outcome.kind === "unknown") markLooking(key, null, lookNow, hear);
      },
    });
    const firstLook = settling.then((settled) =>
      settled.outcome.kind === "unknown"
        ? judge<E, F>(spec, before, settled.after(ACTIVE_JOBS), leaves ? settled.after(leaves.record) : undefined)
        : null,
    );
    let verdict = await Promise.race([firstLook, heardJob]);
    if (verdict === null) {
      const settled = await settling;
      const { outcome } = settled;
      if (outcome.kind === "done") return { kind: "started", ...outcome.answer, settled };
      return { kind: "failed", error: outcomeFailure(outcome), settled };
    }
    while (verdict.kind === "unread") {
      markLooking(key, verdict.failure, lookNow, hear);
      let timer: ReturnType<typeof setTimeout> | undefined;
      const pause = new Promise<null>((done) => {
        wake = () => done(null);
        timer = setTimeout(wake, LOOK_AGAIN_MS);
      });
      const woken = await Promise.race([pause, heardJob]);
      clearTimeout(timer);
      wake = () => {};
      if (woken !== null) {
        verdict = woken;
        break;
      }
      const look = Promise.all([readAgain(ACTIVE_JOBS), leaves ? readAgain(leaves.record) : undefined]).then(([jobs, left]) =>
        judge<E, F>(spec, before, jobs, left),
      );
      verdict = await Promise.race([look, heardJob]);
    }
    if (verdict.kind === "started") {
      const settled = await Promise.race([settling, Promise.resolve(undefined)]);
      return { kind: "started", id: verdict.job.id, job: verdict.job, settled };
    }
    const settled = await settling;
    if (verdict.kind === "ended") return { kind: "ended", left: verdict.left, settled };
    return { kind: "failed", error: outcomeFailure(settled.outcome), settled };
  } finally {
    endStart(key);
  }
}

// ---- the starts of a render ----

// The key of a start of a render of a session (Process selected, and a
// resume from Sessions or the board): the backend renders one at a time for
// a session, so these hold one control.
export const renderStartKey = (sessionId: string) => `render:${sessionIdFromDir(sessionId)}`;

// A render of the session named by its id or its folder: the backend runs
// one at a time for a session, so a start takes it for its own.
export const rendersSession =
  (sessionId: string) =>
  (job: Pick<Job, "kind" | "session_dir">): boolean =>
    RENDER_KINDS.includes(job.kind) && sessionIdFromDir(job.session_dir ?? "") === sessionIdFromDir(sessionId);

// Starts a render of the session named by its id or its folder. Its lost
// answer is read from the renders running and from what a render leaves in
// the session (its last job, its clips); one that ended meanwhile answers
// the session's id.
export function startRender(
  sessionId: string,
  send: () => Promise<unknown>,
  records: readonly BackendRead<unknown>[] = [],
  aims?: readonly ReadAim[],
): Promise<JobStart<string>> {
  const id = sessionIdFromDir(sessionId);
  return startJob({
    key: renderStartKey(id),
    send,
    records,
    aims,
    made: rendersSession(id),
    madeOnlyByThis: true,
    leaves: { record: renderLeftRecord(id), found: (before, after) => (before !== after ? id : null) },
  });
}

// What a resume asks for: that the session's clips left get rendered. A
// render of the session running shows it under way, and a list that offers
// no resume of it shows nothing left to render (or the session gone), so a
// refusal ("already rendering", "every clip rendered") is no failure then.
// Its records (the running jobs and the sessions list) are read after it.
export function resumeAims(sessionId: string): ReadAim[] {
  const id = sessionIdFromDir(sessionId);
  const renders = rendersSession(id);
  return [
    aimOf(ACTIVE_JOBS, (jobs) => jobs.some((job) => renders(job) && !ENDED_JOB_STATUSES.includes(job.status))),
    aimOf(SESSIONS, (sessions) => !sessions.some((session) => listedName(session) === id && isResumable(session))),
  ];
}
