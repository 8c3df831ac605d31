import { aimOf, backendRead, outcomeFailure, readAgain, runCommand, type BackendRead, type ReadAim, type ReadResult, type Settled } from "./commandRule";
import { MessageError, said, told, type Message } from "../i18n/message";
import { BackendUnreachableError, checked } from "./client";
import { ENDED_JOB_STATUSES } from "./following";
import { jobReader } from "./jobReader";
import { isRecord, readJob, readJobList, RENDER_KINDS, sessionIdFromDir, startedJobId, type Job } from "./records";
import { isResumable, listedName, renderLeftRecord, SESSIONS } from "./pageApi";
import { textOf } from "./readers";
import { ACTIVE_JOBS_READ, endStart, markLooking, takeStart } from "./startsUnderWay";

// Read as the frame reads them, off the page: a running job's log can be long.
export const ACTIVE_JOBS = backendRead(ACTIVE_JOBS_READ, async () => checked(readJobList(await jobReader.activeJobs())));

// ---- commands that start a job ----

// What a start's work leaves behind once its job has ended (the session a
// search made, the clips a render made, a login): read just before the start
// is sent and again after, so work that ended before the page could look is
// still seen. `found` answers what `after` shows of it that `before` did
// not, or null when it shows nothing. `endedWith` says how its job ended,
// as what it left shows, when that job did not finish (null when it did).
export interface Leaves<E, F> {
  record: BackendRead<E>;
  found: (before: E, after: E) => F | null;
  endedWith?: (left: F) => unknown;
}

export type JobStart<F = unknown> =
  // The job it made, by its answer (`answer`, the whole of it) or found
  // running: `settled` is missing when the frame's poll found it before this
  // start's own reads landed.
  | { kind: "started"; id: string; job: Job | null; answer?: unknown; settled?: Settled<unknown> }
  // Its answer was lost and its work has already ended: `left` is what it left.
  | { kind: "ended"; left: F; settled: Settled<unknown> }
  // Nothing was made for this press (refused, not sent, or its answer was
  // lost and what the backend holds shows nothing of it), or its answer was
  // lost and what it made ended without finishing: `error` says which. Only
  // now may the start be asked for again.
  | { kind: "failed"; error: unknown; settled: Settled<unknown> }
  // A start of the same control is under way: nothing was sent.
  | { kind: "busy" };

export interface JobStartSpec<E, F> {
  // The control the start holds busy, wherever the user goes, until it settles.
  key: string;
  // What the start is built from (the clip an upload names): read just
  // before it, and a failed read of one stops it. Every other read a start
  // makes before it is sent only judges a lost answer, and never stops it.
  readFirst?: readonly BackendRead<unknown>[];
  // Read again after it, as any command's.
  records?: readonly BackendRead<unknown>[];
  send: (fresh: <T>(record: BackendRead<T>) => T) => Promise<unknown>;
  // Whether a running job may be the one this start made.
  made: (job: Job) => boolean;
  // Whether `made` may also take a job that ran before the start: true for
  // a job only this start can have made (a render of its session, which the
  // backend runs one at a time); else the jobs running just before are noted.
  madeOnlyByThis?: boolean;
  // A job running just before the start that already does what it asks
  // (the same upload pressed in another window): followed instead of
  // sending the start.
  already?: (running: readonly Job[]) => Job | null;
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
  // The jobs running just before it was sent; null when any made job counts
  // (or they could not be read then).
  jobs: Set<string> | null;
  // What its work had left just before it was sent; missing when that could
  // not be read then, so nothing read after can be compared with it.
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
  // Without what it left before, only the running jobs can tell.
  if (jobs?.ok && (!spec.leaves || !before.left || left?.ok)) return { kind: "none" };
  const failed = jobs && !jobs.ok ? jobs : left && !left.ok ? left : null;
  return { kind: "unread", failure: failed ? failed.error : null };
}

// Starts a job. The reads it makes before it is sent only to judge a lost
// answer (the jobs running, what its work leaves) are best effort: when one
// fails, or is slow, the start goes out all the same. Its answer names the
// job; when that answer is lost (cut, not given in time, a 5xx, one the page
// cannot read), the start is never sent a second time: what it would have
// made is read (the jobs running first, and what its work leaves), and the
// job it made is followed, or what it left is shown, or how its job ended.
// While no read can tell, the start stays under way, reads again now and
// then (or at the user's Retry), and keeps its control busy. It resolves at
// its own answer when there is one: a control is free from then on.
export async function startJob<E = never, F = never>(spec: JobStartSpec<E, F>): Promise<JobStart<F>> {
  const { key, readFirst = [], records = [], send, made, madeOnlyByThis = false, already, leaves, withoutJob = said("ui.unknownError"), aims } = spec;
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
    const builtFromLeft = leaves !== undefined && readFirst.some((record) => record.name === leaves.record.name);
    const settling = runCommand({
      readFirst,
      // Without the jobs running before, any job `made` takes may be its own.
      judgeFirst: [...(madeOnlyByThis && !already ? [] : [ACTIVE_JOBS]), ...(builtFromLeft ? [] : leftRecords)],
      recordsOnlyJudge: true,
      records: [ACTIVE_JOBS, ...records, ...leftRecords],
      aims,
      send: async (fresh, looked) => {
        const running = looked(ACTIVE_JOBS);
        if (!madeOnlyByThis && running) before.jobs = new Set(running.value.map((job) => job.id));
        if (leaves) {
          const left = builtFromLeft ? { value: fresh(leaves.record) } : looked(leaves.record);
          if (left) before.left = left;
        }
        const same = running && already ? already(running.value) : null;
        if (same) return { id: same.id, job: same, answer: undefined };
        const answer = await send(fresh);
        const id = startedJobId(answer);
        if (id === undefined) throw new MessageError(withoutJob);
        return { id, job: isRecord(answer) ? readJob(answer.job) : null, answer };
      },
      answered: (outcome) => {
        if (outcome.kind === "unknown") markLooking(key, null, lookNow, hear);
      },
    });
    const answered = await settling.answer;
    const { outcome } = answered;
    if (outcome.kind === "done") return { kind: "started", ...outcome.answer, settled: answered };
    // A refusal whose aim the reads after it can show reached is judged by them.
    if (outcome.kind !== "unknown") return { kind: "failed", error: outcomeFailure(outcome), settled: answered.judged ? answered : await settling };
    const firstLook = settling.then((settled) => judge<E, F>(spec, before, settled.after(ACTIVE_JOBS), leaves ? settled.after(leaves.record) : undefined));
    let verdict = await Promise.race([firstLook, heardJob]);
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
    if (verdict.kind === "ended") {
      const how = leaves?.endedWith?.(verdict.left) ?? null;
      return how === null ? { kind: "ended", left: verdict.left, settled } : { kind: "failed", error: how, settled };
    }
    // Nothing of it is found. A connection that failed then says nothing of
    // the backend now, which answered the reads since.
    const failure = outcomeFailure(settled.outcome);
    return { kind: "failed", error: failure instanceof BackendUnreachableError ? new MessageError(said("ui.startNothingFound")) : failure, settled };
  } finally {
    endStart(key);
  }
}

// How a job ended that did not finish, as the record its work left shows
// (a session's last job): its own error, else the word for how it ended;
// null for a job that finished, or a record that says nothing of it.
export function endedWithout(lastJob: unknown): MessageError | null {
  if (!isRecord(lastJob)) return null;
  const error = textOf(lastJob.error);
  if (lastJob.status === "error") return new MessageError(error ? told(error) : said("ui.unknownError"));
  if (lastJob.status === "cancelled") return new MessageError(error ? told(error) : said("ui.jobCancelled"));
  return null;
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
// the session (its last job, its clips); one that finished meanwhile answers
// the session's id, one that did not says how it ended.
export async function startRender(
  sessionId: string,
  send: () => Promise<unknown>,
  records: readonly BackendRead<unknown>[] = [],
  aims?: readonly ReadAim[],
): Promise<JobStart<string>> {
  const id = sessionIdFromDir(sessionId);
  const start = await startJob({
    key: renderStartKey(id),
    send,
    records,
    aims,
    made: rendersSession(id),
    madeOnlyByThis: true,
    leaves: {
      record: renderLeftRecord(id),
      found: (before, after) => (before.mark !== after.mark ? after : null),
      endedWith: (left) => endedWithout(left.lastJob),
    },
  });
  return start.kind === "ended" ? { ...start, left: id } : start;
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
