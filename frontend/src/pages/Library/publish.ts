import { failureSaid, said, told, type Message, type MessageValues } from "../../i18n/message";
import { boundedText, SHOWN_MESSAGE_CHARS } from "../../services/boundedText";
import { idOf, textOf } from "../../services/readers";
import { CLIP_GONE } from "./libraryStore";
import { asLogLine, type Job, type PublishRequest, type SessionClip, type TrustSetting, type YoutubeStudioAccount } from "../../services/records";

export type Privacy = PublishRequest["privacy_status"];
export const PRIVACY_VALUES: readonly Privacy[] = ["private", "unlisted", "public"];
export type Translate = (key: string, values?: Record<string, string | number>) => string;

export interface PublishForm {
  sessionId: string;
  position: number;
  accountId: string;
  title: string;
  description: string;
  tags: string;
  privacy: Privacy;
  trust: TrustSetting;
}

export function splitTags(text: string): string[] {
  return text
    .split(",")
    .map((part) => part.trim())
    .filter((part) => part !== "");
}

export function buildPublishRequest(form: PublishForm): PublishRequest {
  return {
    session_id: form.sessionId,
    clip_index: form.position,
    account_id: form.accountId,
    title: form.title.trim(),
    description: form.description,
    tags: splitTags(form.tags),
    privacy_status: form.privacy,
    trust_channel_defaults: form.trust === "inherit" ? null : form.trust,
  };
}

export type PublishStep = { kind: "refuse"; key: string } | { kind: "confirm" } | { kind: "start" };

// What follows "Continue anyway": a visible upload is never started without
// its own confirmation.
export function afterExperimentalNotice(input: { accountId: string; title: string; privacy: Privacy }): PublishStep {
  if (input.accountId === "") return { kind: "refuse", key: "ui.addYoutubeAccountInSettings" };
  if (input.title.trim() === "") return { kind: "refuse", key: "ui.youtubeTitleRequired" };
  return input.privacy === "private" ? { kind: "start" } : { kind: "confirm" };
}

export function messageTone(text: string): "danger" | "info" {
  const lower = text.toLowerCase();
  return lower.includes("fail") || lower.includes("error") ? "danger" : "info";
}

export function formatElapsed(seconds: number | null | undefined): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? (seconds as number) : 0));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

// A line of the upload panel: what it says, and whether it reads as a failure.
export type MessageLine = Message & { danger: boolean };

// A text of the backend's own, toned by its words.
export function messageLine(text: string): MessageLine {
  return { ...told(text), danger: messageTone(text) === "danger" };
}

export function saidLine(key: string, values?: MessageValues, danger = false): MessageLine {
  return { ...said(key, values), danger };
}

// A failure's own text, toned by its words; else ours, which reads as one.
export function failureLine(failure: unknown, fallbackKey: string): MessageLine {
  const message = failureSaid(failure, fallbackKey);
  return "key" in message ? { ...message, danger: true } : messageLine(message.text);
}

const text = (value: unknown): string => textOf(value) ?? "";
// A publish's result is the backend's whole record: what of it is shown is bounded.
const shown = (value: unknown, limit?: number): string => boundedText(text(value), limit);

// A publish is verified only with the video it made; a completed job without
// one did not confirm anything and must not read as a success.
export function finishedPublishMessage(job: Job): MessageLine {
  const result = job.result ?? {};
  const warning = shown(result.warning, SHOWN_MESSAGE_CHARS);
  if (warning !== "") return { ...told(warning), danger: false };
  const videoId = publishedVideoId(job);
  if (videoId === null) return saidLine("ui.publishNotConfirmed", { detail: text(job.message) || job.status }, true);
  return saidLine("ui.verifiedPublish", { privacy: shown(result.privacy_status), video_id: boundedText(videoId) });
}

// The video a completed publish made; none when the job did not name one.
export function publishedVideoId(job: Job): string | null {
  return (job.status === "complete" ? idOf(job.result?.video_id) : undefined) ?? null;
}

// A command went through and the read after it failed: what the command did
// stands, and the read's failure is said beside it.
export function readAfterFailedLine(done: Message, failure: unknown): MessageLine {
  return { ...said("library.listNotReadAgain", { done, detail: failureSaid(failure, "ui.unableToLoadClipPreview") }), danger: true };
}

// A command on a clip that sent nothing: the clip is not in the list read
// just before it, or that list could not be read.
export function notSentLine(reason: unknown): MessageLine {
  if (reason === CLIP_GONE) return saidLine("library.clipGoneNothingSent", undefined, true);
  return { ...said("library.clipsUnreadNothingSent", { detail: failureSaid(reason, "ui.unableToLoadClipPreview") }), danger: true };
}

// A job that failed reads as a failure whatever its text; a cancelled one is
// toned by its words like any other line.
export function endedPublishMessage(job: Job): MessageLine {
  const line = messageLine(text(job.error) || job.status);
  return job.status === "error" ? { ...line, danger: true } : line;
}

const LOG_LINES_SHOWN = 14;

export function visibleLogLines(job: Job, t: Translate): string[] {
  const logs = job.logs ?? [];
  if (logs.length > 0) return logs.slice(-LOG_LINES_SHOWN).map(asLogLine);
  return [text(job.message) || t("ui.waitingForUploaderTelemetry")];
}

export function stageText(stage: string | null | undefined): string {
  return (stage || "queued").replace(/_/g, " ");
}

export interface AccountStatus {
  authenticated: boolean;
  detail: Message;
}

// The record's own word when the backend tested the account, else "ask".
export function accountStatusFromRecord(record: YoutubeStudioAccount | undefined): AccountStatus | "ask" {
  if (!record || typeof record.authenticated !== "boolean") return "ask";
  const detail = record.status_detail
    ? told(record.status_detail)
    : said(record.authenticated ? "ui.youtubeStudioSessionReady" : "ui.googleLoginIsRequired");
  return { authenticated: record.authenticated, detail };
}

export function isVerifiedFor(clip: SessionClip, accountId: string): boolean {
  return clip.youtube_publishes?.[accountId]?.verified === true;
}

export function publishButton(
  input: {
    publishing: boolean;
    accountsShown: number;
    status: AccountStatus | null;
    clip: SessionClip;
    accountId: string;
    privacy: Privacy;
    // This page saw a publish of the clip to the account verified.
    confirmed?: boolean;
  },
  t: Translate,
): { disabled: boolean; label: string } {
  const verified = isVerifiedFor(input.clip, input.accountId) || input.confirmed === true;
  const disabled = input.publishing || input.accountsShown === 0 || input.status?.authenticated !== true || verified;
  let label: string;
  if (verified) label = t("ui.alreadyPublishedTo", { account: input.accountId });
  else if (input.publishing) label = t("ui.publishing");
  else label = t("ui.uploadPrivacy", { privacy: input.privacy.toUpperCase() });
  return { disabled, label };
}

export function publishedWatchUrl(clip: SessionClip, accountId: string): string | null {
  return clip.youtube_publishes?.[accountId]?.watch_url || clip.youtube_publish?.watch_url || null;
}
