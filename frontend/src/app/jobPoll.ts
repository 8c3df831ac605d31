import type { Job, SessionDetail } from "../services/records";

export const POLL_INTERVAL_MS = 1_000;

export const TRACKED_KINDS = ["find_highlights", "manual_highlights", "gaming_compilation", "process_clips"];
export const RENDER_KINDS = ["process_clips", "gaming_compilation"];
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

function jobsOf(answer: unknown): Job[] {
  const jobs = (answer as { jobs?: unknown } | null)?.jobs;
  return Array.isArray(jobs) ? (jobs as Job[]).filter((job) => job && typeof job === "object" && isTrackedJob(job)) : [];
}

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
    listed = jobsOf(answer);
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
    const job = (await api.job(followedId)) as Job;
    if (isStopped()) return;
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
  } catch {
    if (isStopped()) return;
  }

  const next = listed.find((job) => job.id !== followedId);
  if (next) effects.follow(next);
  else effects.followNone();
}
