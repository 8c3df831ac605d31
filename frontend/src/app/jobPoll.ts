import { saysGone } from "../services/following";
import { jobReader } from "../services/jobReader";
import { checked, takeWarmRead } from "../services/client";
import { keepIfSame, readJob, readJobList, RENDER_KINDS, type Job, type SessionDetail } from "../services/records";

export const POLL_INTERVAL_MS = 1_000;

export const TRACKED_KINDS = ["find_highlights", "manual_highlights", "gaming_compilation", "process_clips"];
const HIGHLIGHT_KINDS = ["find_highlights", "manual_highlights"];
const TERMINAL_STATUSES = ["complete", "error", "cancelled"];

export const isTrackedJob = (job: Pick<Job, "kind">) => TRACKED_KINDS.includes(job.kind);
export const isRunningStatus = (status: string) => status === "queued" || status === "running";

export interface PollApi {
  activeJobs(): Promise<unknown>;
  job(id: string): Promise<unknown>;
}

// Lives as long as the application: a render's progress and its end are each
// announced to the library once.
export interface PollMemo {
  lastRenderKey: string;
  lastEndedRenderId: string;
  // The last list handed on; an equal answer hands it on again unchanged.
  lastList?: Job[];
}

export interface PollEffects {
  setActiveJobs(jobs: Job[]): void;
  // The tracker shows this job; it becomes the followed and processing job.
  follow(job: Job): void;
  // Nothing to follow: the tracker goes idle and the stored id is removed.
  followNone(): void;
  openSession(session: SessionDetail): void;
  invalidateLibraryCache(): void;
}

// When the frame's active list last answered. An unchanged answer hands on
// the very records of the last one, so a page that trusts the list's entry
// only while it is recent cannot tell a fresh answer by a new record.
let activeListAnsweredAt = Number.NEGATIVE_INFINITY;
export const activeListAge = () => performance.now() - activeListAnsweredAt;

function jobsOf(answer: unknown): Job[] {
  return (readJobList(answer) ?? []).filter(isTrackedJob);
}

// The frame and the processing board both follow the shown job every
// second; an answer asked for less than this long ago serves both, so the
// backend is asked once a second.
export const SHARED_ANSWER_MS = 900;

interface Asked {
  at: number;
  answer: Promise<Job>;
}

export interface JobSource {
  (id: string): Promise<Job>;
  // Drops every answer kept, as a fresh start of the application would.
  forget(): void;
}

export function createJobSource(ask: (id: string) => Promise<unknown>, now: () => number = () => Date.now()): JobSource {
  const asked = new Map<string, Asked>();
  const job = (id: string): Promise<Job> => {
    const time = now();
    for (const [key, entry] of asked) {
      const age = time - entry.at;
      if (age < 0 || age >= SHARED_ANSWER_MS) asked.delete(key);
    }
    const known = asked.get(id);
    if (known) return known.answer;
    const answer = ask(id).then((value) => checked(readJob(value)));
    const entry = { at: time, answer };
    asked.set(id, entry);
    // A failure is not handed on to the next asker: it asks afresh.
    answer.catch(() => {
      if (asked.get(id) === entry) asked.delete(id);
    });
    return answer;
  };
  return Object.assign(job, { forget: () => asked.clear() });
}

// A board opened on a job starts reading it with the board's code; that
// answer is taken before asking again.
export const sharedJob = createJobSource((id) => takeWarmRead(`/api/jobs/${id}`)?.answer ?? jobReader.job(id));
export const framePollApi: PollApi = { activeJobs: jobReader.activeJobs, job: sharedJob };

function completedClips(job: Job): number {
  const clips = job.detail?.clips;
  return Array.isArray(clips) ? clips.filter((clip) => clip?.render_status === "completed").length : 0;
}

export async function runPollTick(
  followedId: string | null,
  api: PollApi,
  memo: PollMemo,
  effects: PollEffects,
  isStopped: () => boolean,
): Promise<void> {
  let listed: Job[] = [];
  try {
    const answer = await api.activeJobs();
    if (isStopped()) return;
    listed = keepIfSame(memo.lastList ?? [], jobsOf(answer));
    memo.lastList = listed;
    activeListAnsweredAt = performance.now();
    effects.setActiveJobs(listed);
  } catch {
    if (isStopped()) return;
  }

  if (followedId === null) {
    const first = listed[0];
    if (first) effects.follow(first);
    else effects.followNone();
    return;
  }

  try {
    // A running job is in the active list already; asking for it again would
    // bring its whole log twice a second. Only a job that left the list is
    // asked for, to learn how it ended.
    const found = listed.find((active) => active.id === followedId && isRunningStatus(active.status)) ?? readJob(await api.job(followedId));
    if (isStopped()) return;
    const job = checked(found);
    if (isRunningStatus(job.status) && isTrackedJob(job)) {
      effects.follow(job);
      if (RENDER_KINDS.includes(job.kind)) {
        const count = completedClips(job);
        const key = `${job.id}:${count}`;
        if (key !== memo.lastRenderKey && count !== 0) {
          memo.lastRenderKey = key;
          effects.invalidateLibraryCache();
        }
      }
      return;
    }
    if (job.status === "complete" && HIGHLIGHT_KINDS.includes(job.kind) && job.result) {
      effects.openSession(job.result as SessionDetail);
    }
    if (TERMINAL_STATUSES.includes(job.status) && RENDER_KINDS.includes(job.kind) && memo.lastEndedRenderId !== job.id) {
      memo.lastEndedRenderId = job.id;
      effects.invalidateLibraryCache();
    }
  } catch (failure) {
    // No answer, or one of the wrong shape, says nothing about the job: it
    // stays followed until an answer says it ended or is gone.
    if (isStopped() || !saysGone(failure)) return;
  }

  const next = listed.find((job) => job.id !== followedId);
  if (next) effects.follow(next);
  else effects.followNone();
}
