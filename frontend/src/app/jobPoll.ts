import { saysGone } from "../services/following";
import { jobReader } from "../services/jobReader";
import type { Tick } from "../services/pollEvery";
import { checked, takeWarmRead } from "../services/client";
import { keepIfSame, readJob, readJobList, RENDER_KINDS, type Job, type SessionDetail } from "../services/records";

export const POLL_INTERVAL_MS = 1_000;

export const TRACKED_KINDS = ["find_highlights", "manual_highlights", "gaming_compilation", "process_clips"];
const HIGHLIGHT_KINDS = ["find_highlights", "manual_highlights"];
const TERMINAL_STATUSES = ["complete", "error", "cancelled"];

export const isTrackedJob = (job: Pick<Job, "kind">) => TRACKED_KINDS.includes(job.kind);
export const isRunningStatus = (status: string) => status === "queued" || status === "running";

// An aborted signal drops the read.
export interface PollApi {
  activeJobs(signal?: AbortSignal): Promise<unknown>;
  job(id: string, signal?: AbortSignal): Promise<unknown>;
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
  // Askers that still wait for it; the read is dropped when the last one
  // that may let go does. One that gave no signal never lets go.
  waiting: number;
  kept: boolean;
  settled: boolean;
  drop: AbortController;
}

export interface JobSource {
  // An aborted `signal` lets go of the answer: this asker stops waiting at
  // once, and the read stops once no asker waits for it.
  (id: string, signal?: AbortSignal): Promise<Job>;
  // Drops every answer kept, as a fresh start of the application would.
  forget(): void;
}

const dropped = () => new DOMException("The read was dropped.", "AbortError");

export function createJobSource(ask: (id: string, signal: AbortSignal) => Promise<unknown>, now: () => number = () => Date.now()): JobSource {
  const asked = new Map<string, Asked>();
  const job = (id: string, signal?: AbortSignal): Promise<Job> => {
    if (signal?.aborted) return Promise.reject(dropped());
    const time = now();
    for (const [key, entry] of asked) {
      const age = time - entry.at;
      if (age < 0 || age >= SHARED_ANSWER_MS) asked.delete(key);
    }
    let entry = asked.get(id);
    if (!entry) {
      const drop = new AbortController();
      const answer = ask(id, drop.signal).then((value) => checked(readJob(value)));
      const made: Asked = { at: time, answer, waiting: 0, kept: false, settled: false, drop };
      asked.set(id, made);
      // A failure is not handed on to the next asker: it asks afresh.
      answer.then(
        () => (made.settled = true),
        () => {
          made.settled = true;
          if (asked.get(id) === made) asked.delete(id);
        },
      );
      entry = made;
    }
    const shared = entry;
    if (!signal) {
      shared.kept = true;
      return shared.answer;
    }
    shared.waiting += 1;
    return new Promise<Job>((resolve, reject) => {
      const letGo = () => {
        reject(dropped());
        shared.waiting -= 1;
        if (shared.waiting > 0 || shared.kept || shared.settled) return;
        shared.drop.abort();
        if (asked.get(id) === shared) asked.delete(id);
      };
      signal.addEventListener("abort", letGo, { once: true });
      shared.answer.then(
        (value) => {
          signal.removeEventListener("abort", letGo);
          resolve(value);
        },
        (failure: unknown) => {
          signal.removeEventListener("abort", letGo);
          reject(failure);
        },
      );
    });
  };
  return Object.assign(job, { forget: () => asked.clear() });
}

// A board opened on a job starts reading it with the board's code; that
// answer is taken before asking again.
export const sharedJob = createJobSource((id, signal) => takeWarmRead(`/api/jobs/${id}`)?.answer ?? jobReader.job(id, signal));
export const framePollApi: PollApi = { activeJobs: jobReader.activeJobs, job: sharedJob };

function completedClips(job: Job): number {
  const clips = job.detail?.clips;
  return Array.isArray(clips) ? clips.filter((clip) => clip?.render_status === "completed").length : 0;
}

// `tick`: this tick's place among the poll's ticks, which overlap: what it
// read lands only while no later tick has landed, and a dropped tick ends.
export async function runPollTick(
  followedId: string | null,
  api: PollApi,
  memo: PollMemo,
  effects: PollEffects,
  isStopped: () => boolean,
  tick?: Pick<Tick, "signal" | "land">,
): Promise<void> {
  const lands = () => !isStopped() && (tick?.land() ?? true);
  const over = () => isStopped() || tick?.signal.aborted === true;
  let listed: Job[] = [];
  try {
    const answer = await api.activeJobs(tick?.signal);
    if (!lands()) return;
    listed = keepIfSame(memo.lastList ?? [], jobsOf(answer));
    memo.lastList = listed;
    activeListAnsweredAt = performance.now();
    effects.setActiveJobs(listed);
  } catch {
    if (over()) return;
  }

  if (followedId === null) {
    if (!lands()) return;
    const first = listed[0];
    if (first) effects.follow(first);
    else effects.followNone();
    return;
  }

  try {
    // A running job is in the active list already; asking for it again would
    // bring its whole log twice a second. Only a job that left the list is
    // asked for, to learn how it ended.
    const found = listed.find((active) => active.id === followedId && isRunningStatus(active.status)) ?? readJob(await api.job(followedId, tick?.signal));
    const job = checked(found);
    if (!lands()) return;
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
    if (over() || !saysGone(failure) || !lands()) return;
  }

  const next = listed.find((job) => job.id !== followedId);
  if (next) effects.follow(next);
  else effects.followNone();
}
