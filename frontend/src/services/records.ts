// The backend's shared records. Every record keeps members this interface
// does not list: pages hold whole records and send some of them back.
type Open = { [member: string]: unknown };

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
  logs?: string[] | null;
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

export function highlightTitle(highlight: Highlight): string {
  const custom = highlight.custom_title?.trim();
  return custom ? highlight.custom_title! : highlight.title;
}

export function isYoutubeAccountsResponse(value: unknown): value is YoutubeAccountsResponse {
  return value !== null && typeof value === "object" && !Array.isArray(value) && Array.isArray((value as Open).accounts);
}
