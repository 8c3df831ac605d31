// What the board reads off a job answer. The answer comes from the backend
// and may lack any member, so every rule here has a value for "absent".
import { boundedText } from "../../services/boundedText";
import {
  isFinalStatus,
  jobPercent,
  matchClipProgress,
  sessionIdFromDir,
  type Job,
  type JobClipProgress,
  type SessionClip,
} from "../../services/records";

export interface Stage {
  key: string;
  label: string;
}

export type StageState = "done" | "active" | "waiting";

const GAMING_STAGES: Stage[] = [
  { key: "prepare", label: "Prepare compilation" },
  { key: "download", label: "Download selected moments" },
  { key: "render", label: "Precise trim + fade" },
  { key: "merge", label: "Merge compilation" },
];
const MANUAL_STAGES: Stage[] = [
  { key: "prepare", label: "Validate timestamps" },
  { key: "subtitle", label: "Optional subtitle scan" },
];
// A render job never analyses; its own work is the render.
const RENDER_STAGES: Stage[] = [
  { key: "prepare", label: "Prepare source" },
  { key: "subtitle", label: "Subtitle extraction" },
  { key: "render", label: "Render clips" },
];
const DEFAULT_STAGES: Stage[] = [
  { key: "prepare", label: "Prepare source" },
  { key: "subtitle", label: "Subtitle extraction" },
  { key: "analysis", label: "AI highlight analysis" },
];

export const HIGHLIGHT_KINDS = ["find_highlights", "manual_highlights"];

export function stagesFor(kind: string | undefined): Stage[] {
  if (kind === "gaming_compilation") return GAMING_STAGES;
  if (kind === "manual_highlights") return MANUAL_STAGES;
  if (kind === "process_clips") return RENDER_STAGES;
  return DEFAULT_STAGES;
}

export function isHighlightJob(job: Pick<Job, "kind"> | null): boolean {
  return job !== null && HIGHLIGHT_KINDS.includes(job.kind);
}

export function isTerminal(job: Pick<Job, "status"> | null): boolean {
  return job !== null && isFinalStatus(job.status);
}

export function currentStageIndex(job: Pick<Job, "kind" | "stage"> | null): number {
  const stages = stagesFor(job?.kind);
  if (job?.stage === "complete") return stages.length;
  const at = stages.findIndex((stage) => stage.key === job?.stage);
  return at < 0 ? 0 : at;
}

export function stageStates(job: Pick<Job, "kind" | "stage" | "status"> | null): StageState[] {
  const current = currentStageIndex(job);
  const terminal = isTerminal(job);
  return stagesFor(job?.kind).map((_, position) => {
    if (job?.status === "complete" || current > position) return "done";
    if (current === position && !terminal) return "active";
    return "waiting";
  });
}

const positive = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value) && value !== 0;

// "3/7", or "n/a" unless both counters are known and non-zero.
export function counterText(value: unknown, total: unknown): string {
  return positive(value) && positive(total) ? `${value}/${total}` : "n/a";
}

export function formatElapsed(seconds: unknown): string {
  const whole = typeof seconds === "number" && Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds)) : 0;
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

export function clipRows(job: Pick<Job, "detail"> | null): JobClipProgress[] {
  const clips = job?.detail?.clips;
  return Array.isArray(clips) ? clips.filter((clip) => clip !== null && typeof clip === "object") : [];
}

export function completedCount(rows: JobClipProgress[]): number {
  return rows.filter((row) => row.render_status === "completed").length;
}

export function sessionFolder(job: Pick<Job, "result" | "session_dir"> | null): string | null {
  const fromResult = job?.result?.session_dir;
  if (typeof fromResult === "string" && fromResult !== "") return fromResult;
  return typeof job?.session_dir === "string" && job.session_dir !== "" ? job.session_dir : null;
}

export function sessionIdOf(job: Pick<Job, "result" | "session_dir"> | null): string | null {
  const folder = sessionFolder(job);
  const id = folder === null ? "" : sessionIdFromDir(folder);
  return id === "" ? null : id;
}

// A render that stopped early can pick up the clips it did not finish; one
// without any clip rows yet has not rendered anything and can restart too.
export function canResume(job: Job | null): boolean {
  if (!job || (job.status !== "error" && job.status !== "cancelled") || job.kind !== "process_clips") return false;
  if (sessionIdOf(job) === null) return false;
  const rows = clipRows(job);
  return rows.length === 0 || rows.some((row) => row.render_status !== "completed");
}

// Finished renders of a clip job get previews; compilations do not.
export function wantsSessionClips(job: Job | null): boolean {
  if (!job || job.kind !== "process_clips" || sessionIdOf(job) === null) return false;
  return completedCount(clipRows(job)) > 0 || job.status === "complete";
}

export function workflowLabel(kind: string | undefined, t: (key: string) => string): string {
  switch (kind) {
    case "gaming_compilation":
      return "Manual gaming compilation";
    case "process_clips":
      return "Clip rendering";
    case "manual_highlights":
      return t("ui.manualClipSetup");
    default:
      return "Highlight discovery";
  }
}

export function messageText(job: Pick<Job, "status" | "message"> | null, t: (key: string) => string): string {
  switch (job?.status) {
    case "error":
      return t("ui.jobFailed");
    case "cancelled":
      return t("ui.jobCancelled");
    case "complete":
      return t("ui.jobFinished");
    default:
      return job?.message ? job.message : "Loading job status";
  }
}

export function clipRowTitle(row: Pick<JobClipProgress, "title" | "clip_index">): string {
  return row.title ? boundedText(row.title) : `Clip ${row.clip_index}`;
}

export interface ClipRowLook {
  status: string;
  word: string;
  badge: string;
  badgeClass: string;
}

const DONE_BADGE = "bg-chart-4 text-main-foreground";
const ACTIVE_BADGE = "bg-main text-main-foreground";
const QUIET_BADGE = "bg-secondary-background";

export function clipRowLook(renderStatus: unknown, next: string): ClipRowLook {
  const status = typeof renderStatus === "string" && renderStatus !== "" ? renderStatus : "pending";
  switch (status) {
    case "completed":
      return { status, word: "Done", badge: "Done", badgeClass: DONE_BADGE };
    case "running":
      return { status, word: "Rendering", badge: "Active", badgeClass: ACTIVE_BADGE };
    case "failed":
      return { status, word: "Failed", badge: "Failed", badgeClass: QUIET_BADGE };
    case "cancelled":
      return { status, word: "Cancelled", badge: "Stopped", badgeClass: QUIET_BADGE };
    default:
      return { status, word: "Waiting", badge: next, badgeClass: QUIET_BADGE };
  }
}

export const STAGE_LOOK: Record<StageState, { word: string; badge: string | null; badgeClass: string }> = {
  done: { word: "Complete", badge: "Done", badgeClass: DONE_BADGE },
  active: { word: "In workflow", badge: "Active", badgeClass: ACTIVE_BADGE },
  waiting: { word: "Waiting", badge: null, badgeClass: QUIET_BADGE },
};

export interface Preview {
  title: string;
  src: string;
  fallback: string | null;
}

export function previewFor(row: JobClipProgress, clips: SessionClip[], resolve: (path: string) => string): Preview | null {
  if (row.render_status !== "completed") return null;
  const clip = matchClipProgress(row, clips);
  if (!clip || typeof clip.video_url !== "string") return null;
  return {
    title: clipRowTitle(row),
    src: resolve(clip.video_url),
    fallback: clip.video_fallback_url ? resolve(clip.video_fallback_url) : null,
  };
}

type Translate = (key: string, values?: Record<string, string | number>) => string;

export function queuePillText(job: Job, position: number, t: Translate): string {
  const queuePosition = job.detail?.queue_position;
  const queued = job.status === "queued" && positive(queuePosition);
  return `#${position} · ${queued ? t("ui.queuedInPosition", { position: queuePosition }) : `${jobPercent(job)}%`}`;
}

// A job the backend says it no longer knows has ended: the board shows it as
// failed with the backend's words, offering no Cancel and no Active.
export function goneJob(last: Job | null, id: string, words: string): Job {
  if (last !== null && last.id === id && last.status === "error" && last.error === words) return last;
  const base: Job = last !== null && last.id === id ? last : { id, kind: "", status: "error" };
  return { ...base, status: "error", error: words };
}
