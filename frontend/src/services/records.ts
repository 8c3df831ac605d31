import { boundedText, cutText, drawnCopy, SHOWN_LIST_ITEMS, SHOWN_MESSAGE_CHARS } from "./boundedText";
import { countOf, idOf, numberOf, shownOf, textOf } from "./readers";

// The backend's shared records. Every record keeps members this interface
// does not list: pages hold whole records and send some of them back.
type Open = { [member: string]: unknown };

// The backend's settings object: kept whole so members this interface does
// not know travel back unchanged.
export type AppConfig = Record<string, unknown>;

export type JobStatus = "queued" | "running" | "complete" | "error" | "cancelled";

export interface JobNotice extends Open {
  code: string;
  message: string;
}

export interface JobClipProgress extends Open {
  clip_id: string;
  clip_index: number;
  title?: string | null;
  render_status?: "pending" | "running" | "completed" | "failed" | "cancelled" | null;
  clip_folder?: string | null;
  output_path?: string | null;
}

export interface JobDetail extends Open {
  current?: number | null;
  total?: number | null;
  attempt?: number | null;
  attempt_total?: number | null;
  queue_position?: number | null;
  clips?: JobClipProgress[] | null;
}

export interface Job extends Open {
  id: string;
  kind: string;
  status: JobStatus | string;
  stage?: string | null;
  progress?: number | null;
  message?: string | null;
  error?: string | null;
  // As the backend sent it: a long job's log has a hundred thousand lines,
  // so each line is read where it is shown (see the board's log reader).
  logs?: readonly unknown[] | null;
  notices?: JobNotice[] | null;
  elapsed_seconds?: number | null;
  detail?: JobDetail | null;
  result?: Open | null;
  session_dir?: string | null;
}

export interface SessionSummary extends Open {
  id: string;
  session_dir?: string | null;
  title?: string | null;
  status?: string | null;
  created_at?: string | null;
  clips_processed?: number | null;
  clips_total?: number | null;
  resumable?: boolean | null;
  resumable_clips?: number | null;
  last_job_status?: string | null;
  preview_available?: boolean | null;
  thumbnail_url?: string | null;
  thumbnail_fallback_url?: string | null;
  thumbnail_kind?: string | null;
}

export interface CaptionWord extends Open {
  word: string;
  start: number;
  end: number;
}

export interface CaptionWordsOverride extends Open {
  start_time: string;
  end_time: string;
  words: CaptionWord[];
}

export interface HookVariant extends Open {
  style: string;
  text: string;
}

export interface Highlight extends Open {
  start_time: string;
  end_time: string;
  title: string;
  custom_title?: string | null;
  description?: string | null;
  hook_text?: string | null;
  duration_seconds?: number | null;
  is_manual?: boolean | null;
  virality_score?: number | null;
  hook_variants?: HookVariant[] | null;
  selected_hook_variant?: number | null;
  caption_words_override?: CaptionWordsOverride | null;
}

export interface SessionLastJob extends Open {
  status: string;
  error?: string | null;
  logs?: string[] | null;
}

export interface SessionDetail extends Open {
  url: string;
  session_dir: string;
  subtitle_lang?: string | null;
  highlights: Highlight[];
  caption_available?: boolean | null;
  selection_mode?: string | null;
  clip_duration_fallback?: boolean | null;
  last_job?: SessionLastJob | null;
}

export interface YoutubePublish extends Open {
  verified?: boolean;
  privacy_status?: "private" | "unlisted" | "public" | string;
  watch_url?: string;
}

export interface SessionClip extends Open {
  index: number;
  title?: string | null;
  video_url: string;
  video_fallback_url?: string | null;
  cdn_video_url?: string | null;
  cdn_thumbnail_url?: string | null;
  thumbnail_url?: string | null;
  thumbnail_fallback_url?: string | null;
  thumbnail_mode?: string | null;
  thumbnail_ready?: boolean | null;
  start_time?: string | null;
  end_time?: string | null;
  has_captions?: boolean | null;
  has_hook?: boolean | null;
  clip_folder?: string | null;
  youtube_publish?: YoutubePublish | null;
  youtube_publishes?: Record<string, YoutubePublish> | null;
}

export interface DependencyStatus extends Open {
  installed: boolean;
  path?: string | null;
  hint?: string | null;
}

// The tool check is only drawn: each tool's texts read bounded, its path
// whole, as an address.
export function readDependencies(answer: unknown): Record<string, DependencyStatus> | null {
  if (!isRecord(answer)) return null;
  const tools: Record<string, DependencyStatus> = {};
  for (const [name, entry] of Object.entries(answer).slice(0, SHOWN_LIST_ITEMS)) {
    if (!isRecord(entry)) continue;
    const tool = drawnCopy(entry, SHOWN_MESSAGE_CHARS) as DependencyStatus;
    if ("path" in entry) tool.path = entry.path as DependencyStatus["path"];
    tools[boundedText(name)] = tool;
  }
  return tools;
}

export const REQUIRED_TOOLS = ["ffmpeg", "ffmpeg_remote", "ffprobe", "h264_encoder", "aac_encoder", "deno", "yt_dlp"] as const;

export interface YoutubeStudioAccount extends Open {
  account_id: string;
  label: string;
  is_default: boolean;
  trust_channel_defaults: boolean | null;
  effective_trust_channel_defaults: boolean;
  profile_exists: boolean;
  authenticated?: boolean | null;
  status_detail?: string | null;
}

export interface YoutubeAccountsResponse extends Open {
  accounts: YoutubeStudioAccount[];
  package_version?: string | null;
  deleted_label?: string | null;
}

export function sessionIdFromDir(sessionDir: string): string {
  const trimmed = sessionDir.replace(/[\\/]+$/, "");
  const cut = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  return trimmed.slice(cut + 1);
}

export function jobPercent(job: Pick<Job, "progress">): number {
  const value = Math.round((job.progress ?? 0) * 100);
  return Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : 0;
}

export function isFinalStatus(status: string): boolean {
  return status === "complete" || status === "error" || status === "cancelled";
}

// Readers of job answers. A member that does not read as its kind reads as
// missing, so a page never meets an object where it shows text; unknown
// members stay.
// A job is only ever shown, never sent back: its texts are read bounded.
const asShown = (value: unknown): string | undefined => shownOf(value);
const asMessage = (value: unknown): string | undefined => shownOf(value, SHOWN_MESSAGE_CHARS);
// A log keeps every line in its place; a line that is not text is blank. A
// line is drawn in a box of its own, apart from the page's words, and its
// first character tells its kind, so it is only cut.
export const asLogLine = (value: unknown): string => cutText(idOf(value) ?? "", SHOWN_MESSAGE_CHARS);

function readClipProgress(value: Record<string, unknown>, position: number): JobClipProgress {
  return {
    ...value,
    clip_id: idOf(value.clip_id) ?? `clip-${position + 1}`,
    clip_index: countOf(value.clip_index) ?? position + 1,
    title: asShown(value.title),
    render_status: asShown(value.render_status) as JobClipProgress["render_status"],
    clip_folder: textOf(value.clip_folder),
    output_path: textOf(value.output_path),
  };
}

function readJobDetail(value: unknown): JobDetail | undefined {
  if (!isRecord(value)) return undefined;
  return {
    ...value,
    current: countOf(value.current),
    total: countOf(value.total),
    attempt: countOf(value.attempt),
    attempt_total: countOf(value.attempt_total),
    queue_position: countOf(value.queue_position),
    clips: Array.isArray(value.clips) ? value.clips.filter(isRecord).map(readClipProgress) : undefined,
  };
}

// A job answer, or none when it is not a job: no object, no id or no status.
export function readJob(value: unknown): Job | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const status = asShown(value.status);
  if (id === undefined || status === undefined) return null;
  return {
    ...value,
    id,
    kind: textOf(value.kind) ?? "",
    status,
    stage: asShown(value.stage),
    progress: numberOf(value.progress),
    message: asMessage(value.message),
    error: asMessage(value.error),
    logs: Array.isArray(value.logs) ? value.logs : undefined,
    notices: Array.isArray(value.notices)
      ? value.notices.filter(isRecord).slice(0, SHOWN_LIST_ITEMS).map((notice, position) => ({
          ...notice,
          code: idOf(notice.code) ?? String(position),
          message: asMessage(notice.message) ?? "",
        }))
      : undefined,
    elapsed_seconds: numberOf(value.elapsed_seconds),
    detail: readJobDetail(value.detail),
    result: isRecord(value.result) ? value.result : undefined,
    session_dir: textOf(value.session_dir),
  };
}

// The kinds of job that render a session's clips.
export const RENDER_KINDS = ["process_clips", "gaming_compilation"];

// The id of the job a start call's answer holds ({job: {id}}), as the
// backend wrote it; none when the answer names no job.
export function startedJobId(answer: unknown): string | undefined {
  return isRecord(answer) && isRecord(answer.job) ? idOf(answer.job.id) : undefined;
}

// Whether two values read from JSON hold the same data. A form's number that
// is no number is the same as itself, as it is once written out.
export function sameData(a: unknown, b: unknown): boolean {
  if (a === b || Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i += 1) if (!sameData(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  const other = b as Record<string, unknown>;
  for (const key of keys) if (!(key in other) || !sameData((a as Record<string, unknown>)[key], other[key])) return false;
  return true;
}

// The last record when the new answer holds the same data: whatever shows it
// sees an unchanged value and draws nothing.
export const keepIfSame = <T>(last: T, next: T): T => (sameData(last, next) ? last : next);

// The jobs of an active-jobs answer; none when the answer holds no list.
export function readJobList(answer: unknown): Job[] | null {
  if (!isRecord(answer) || !Array.isArray(answer.jobs)) return null;
  return answer.jobs.map(readJob).filter((job): job is Job => job !== null);
}

function parentFolderName(path: string): string | null {
  const parts = path.split("/").filter((part) => part !== "");
  return parts.length >= 2 ? parts[parts.length - 2] : null;
}

export function matchClipProgress(entry: JobClipProgress, clips: SessionClip[]): SessionClip | undefined {
  if (entry.clip_folder) {
    const byFolder = clips.find((clip) => clip.clip_folder === entry.clip_folder);
    if (byFolder) return byFolder;
  }
  const parent = entry.output_path ? parentFolderName(entry.output_path) : null;
  if (parent) return clips.find((clip) => clip.clip_folder === parent);
  return undefined;
}

export type TrustSetting = "inherit" | "on" | "off";

export function trustSetting(value: boolean | null | undefined): TrustSetting {
  if (value === true) return "on";
  if (value === false) return "off";
  return "inherit";
}

export function captionsAvailable(session: Pick<SessionDetail, "caption_available">): boolean {
  return session.caption_available !== false;
}

export function effectiveCaptionOverride(highlight: Highlight): CaptionWordsOverride | null {
  const override = highlight.caption_words_override;
  if (!override) return null;
  return override.start_time === highlight.start_time && override.end_time === highlight.end_time ? override : null;
}

// The title a page draws for a highlight.
export function highlightTitle(highlight: Highlight): string {
  const custom = textOf(highlight.custom_title)?.trim();
  return boundedText(custom ? custom : (textOf(highlight.title) ?? ""));
}

// Whether a value from outside is a JSON object (not null, not a list).
export function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

export function isYoutubeAccountsResponse(value: unknown): value is YoutubeAccountsResponse {
  return value !== null && typeof value === "object" && !Array.isArray(value) && Array.isArray((value as Open).accounts);
}

// Answers and request bodies of the backend calls. Answers are the backend's
// word: pages still check what they read.

// A start call's answer: its job is read with startedJobId (and readJob).
export interface JobAnswer extends Open {
  job?: unknown;
}

export interface JobsAnswer extends Open {
  jobs: Job[];
}

export interface OutputFolderStatus extends Open {
  current: string;
  default: string;
  exists: boolean;
  writable: boolean;
}

export type UpdateStateCode =
  | "NO_UPDATE"
  | "AVAILABLE"
  | "DOWNLOADING"
  | "VERIFYING"
  | "READY"
  | "INSTALLING"
  | "HEALTH_CHECK"
  | "INSTALLED"
  | "ROLLBACK"
  | "FAILED";

export interface UpdateState extends Open {
  state: UpdateStateCode | string;
  current_version: string | null;
  target_version: string | null;
  changelog: string[];
  runtime_changed: boolean;
  download_size: string | null;
  wire_bytes: number | null;
  progress: { downloaded: number; total: number | null; percent: number | null };
  disk?: { ok: boolean; required?: unknown; available?: unknown } | null;
  superseding?: { target_version: string; percent: number | null } | null;
  error_code: string | null;
  reason: string | null;
}

const GIB = 1024 ** 3;

export function formatUpdateSize(bytes: number | null | undefined): string {
  if (typeof bytes !== "number" || !Number.isFinite(bytes)) return "";
  if (bytes >= GIB) return `${(bytes / GIB).toFixed(2)} GB`;
  return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
}

export interface PrepareInstallResult extends Open {
  mode: string;
  installer?: string | null;
  installer_sha256?: string | null;
  update_id?: string | null;
}

export interface CaptionPreset extends Open {
  font_size?: number;
  font_line_ratio?: number;
  font_name?: string;
  font_color?: string;
  highlight_color?: string;
  stroke_width?: number;
  stroke_color?: string;
  shadow?: number;
  border_style?: number;
  background_color?: string;
  background_alpha?: string;
  caption_active_box?: boolean;
  caption_box_rounded?: boolean;
  caption_box_radius?: number;
  caption_box_radius_effective?: number;
  caption_box_pad_h?: number;
  caption_box_pad_v?: number;
  caption_line_bar?: CaptionLineBar | null;
  text_transform?: string;
  italic?: boolean;
  bold?: boolean;
  preview_line?: string;
  preview_emphasis?: string;
}

export interface CaptionLineBar extends Open {
  width?: number;
  gap?: number;
  extend?: number;
  color?: string;
}

export interface CaptionLayout extends Open {
  words: string[];
  lines: number[][];
  active: number;
  bump: number;
  pitch_ratio?: number;
  font_line_ratio?: number;
  fit_scale?: number;
  x_bounds?: [number, number] | null;
  y_bounds?: [number, number] | null;
  custom_position_x?: number;
  custom_position_y?: number;
  caption_box_radius?: number | null;
  caption_box_pad_h?: number | null;
  caption_box_pad_v?: number | null;
  caption_line_bar?: CaptionLineBar | null;
  anchor?: "top" | "bottom" | "middle" | string;
  margin_v_percent?: number;
  edge_margin_percent?: number;
}

export interface StorageStatus extends Open {
  mode: "local" | "r2" | string;
  account_id: string;
  bucket: string;
  public_base_url: string;
  region?: string;
  retention_days?: number;
  endpoint: string;
  access_key_id_hint?: string;
  secret_configured: boolean;
  managed_by_environment: boolean;
  reason?: string;
  maintenance?: { pending_deletions: number; orphan_grace_days: number; orphan_candidates: number } | null;
}

// The stored members go as typed, or as the backend stored them where the
// page could not read them.
export interface R2StorageBody {
  mode: "r2";
  account_id: unknown;
  bucket: unknown;
  access_key_id: string;
  secret_access_key: string;
  public_base_url: unknown;
  region: unknown;
  retention_days: unknown;
}

export type StorageBody = { mode: "local" } | R2StorageBody;

export interface ByteUse extends Open {
  used_bytes?: number | null;
  total_bytes?: number | null;
  percent?: number | null;
}

// Every member of the report may be missing or null.
export interface DiagnosticsReport extends Open {
  host?: { cpu_percent?: number | null; cpu_cores?: number | null; memory?: ByteUse | null; disk?: ByteUse | null } | null;
  quorvel?: {
    active_jobs?: number | null;
    running_jobs?: number | null;
    backend_revision?: string | null;
    backend_uptime_seconds?: number | null;
    current_job?: { type?: string | null; stage?: string | null; progress?: number | null } | null;
  } | null;
  media_processes?: { ffmpeg?: number | null } | null;
  storage?: { enabled?: boolean | null; reachable?: boolean | null; pending_deletions?: number | null } | null;
  ingress?: { quorvel_tunnel_service_active?: boolean | null; public?: { healthy?: boolean | null } | null } | null;
  maintenance?: { last_success_at?: string | null; freed_bytes?: number | null; last_error?: string | null } | null;
}

export interface CookieStatus extends Open {
  saved: boolean;
  cookie_count: number;
  signed_in: boolean;
}

export interface GeminiWebStatus extends Open {
  enabled: boolean;
  // Unknown when the backend did not say.
  available?: boolean;
  problem?: string;
  detail: string;
  has_cookie: boolean;
  cookie_hint: string;
  model_options: string[];
  default_model?: string;
}

export interface TimeRange {
  start_time: string;
  end_time: string;
}

export interface FindHighlightsBody {
  url: string;
  num_clips: number;
  subtitle_lang: string;
  clip_duration: string;
}

export interface ManualHighlightsBody {
  url: string;
  ranges: TimeRange[];
  subtitle_lang: string;
}

export interface GamingCompilationBody {
  url: string;
  moments: TimeRange[];
  transition_duration_sec: number;
}

// Fractions of the frame, origin at the top left.
export interface FacecamBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type SpeakerId = "A" | "B" | "C" | "D" | "E" | "F";

export interface SpeakerBox extends FacecamBox {
  id: SpeakerId;
}

export interface FramePreviewBody {
  url: string;
  highlights: [TimeRange];
  session_dir: string;
  subtitle_lang: string;
  // Where in the clip the frame is taken, a fraction 0-1.
  position: number;
}

export interface FacecamCompositePreviewBody extends FramePreviewBody {
  facecam_box?: FacecamBox;
  facecam_position: "bottom" | "top";
  facecam_fill?: string;
}

export interface FaceTrackingCompositePreviewBody extends FramePreviewBody {
  speaker_box: SpeakerBox;
  speaker_id: SpeakerId;
}

export interface ProcessClipsRequest {
  url: string;
  session_dir: string;
  highlights: Highlight[];
  add_captions: boolean;
  add_hook: boolean;
  hook_mode: "off" | "visual" | "voice";
  reframe_mode: string;
  centered_background: string;
  subtitle_lang: string;
  gaming_facecam_box?: FacecamBox;
  gaming_facecam_position?: "bottom" | "top";
  gaming_facecam_fill?: "contain" | "stretch" | "smart_stretch";
  face_tracking_config?: {
    mode: "manual";
    speakers: SpeakerBox[];
    switch_mode: "auto" | "locked";
    locked_speaker_id: string | null;
  };
}

export interface ClipTranscript extends Open {
  available: boolean;
  has_word_timings: boolean;
  words: Array<{ word: string; start: number; end: number }>;
}

export interface StudioStatus extends Open {
  authenticated: boolean;
  detail: string;
}

export interface LoginSession extends Open {
  status: "active" | "authenticated" | "error" | "expired" | "cancelled" | string;
  detail: string;
  account_id: string;
}

export interface PublishRequest {
  session_id: string;
  clip_index: number;
  account_id: string;
  title: string;
  description: string;
  tags: string[];
  privacy_status: "private" | "unlisted" | "public";
  trust_channel_defaults: "on" | "off" | null;
}
