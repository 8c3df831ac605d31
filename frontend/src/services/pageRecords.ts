// Readers of the records only pages read: Home's path never needs them, so
// they stay out of what loads before it shows.
import {
  isRecord,
  sessionIdFromDir,
  type CaptionWord,
  type CaptionWordsOverride,
  type GeminiWebStatus,
  type Highlight,
  type HookVariant,
  type LoginSession,
  type SessionClip,
  type SessionDetail,
  type SessionSummary,
  type StorageStatus,
  type StudioStatus,
  type YoutubeAccountsResponse,
  type YoutubePublish,
  type YoutubeStudioAccount,
} from "./records";
import { boundedText, drawnCopy as drawnCopyOf, SHOWN_LIST_ITEMS, SHOWN_MESSAGE_CHARS } from "./boundedText";
import { countOf, idOf, numberOf, shownOf, textOf } from "./readers";
import { flagOf, isMissing, secondsOf } from "./pageReaders";
import { formatTimecode } from "./timecode";

type Open = { [member: string]: unknown };

// Readers of the records the pages share. A member that does not read as its
// kind reads as missing (undefined, as if the backend had left it out), so no
// page meets an object where it shows text; unknown members stay. Entries
// that cannot be addressed (no identity) are left out, except clips, whose
// place in the list is their address.
// A message that is only shown and never sent back.
const messageOf = (value: unknown): string | undefined => shownOf(value, SHOWN_MESSAGE_CHARS);
const present = <T>(value: T | null): value is T => value !== null;

export function readSessionSummary(value: unknown): SessionSummary | null {
  if (!isRecord(value)) return null;
  const sessionDir = textOf(value.session_dir);
  const id = idOf(value.id) ?? (sessionDir ? idOf(sessionIdFromDir(sessionDir)) : undefined);
  if (id === undefined) return null;
  return {
    ...value,
    id,
    session_dir: sessionDir,
    title: textOf(value.title),
    status: textOf(value.status),
    created_at: textOf(value.created_at),
    clips_processed: countOf(value.clips_processed),
    clips_total: countOf(value.clips_total),
    resumable: flagOf(value.resumable),
    resumable_clips: countOf(value.resumable_clips),
    last_job_status: textOf(value.last_job_status),
    preview_available: flagOf(value.preview_available),
    thumbnail_url: textOf(value.thumbnail_url),
    thumbnail_fallback_url: textOf(value.thumbnail_fallback_url),
    thumbnail_kind: textOf(value.thumbnail_kind),
  };
}

function readPublish(value: unknown): YoutubePublish | null {
  if (!isRecord(value)) return null;
  return {
    ...value,
    verified: value.verified === true,
    // Only ever shown, so read bounded.
    privacy_status: shownOf(value.privacy_status),
    watch_url: textOf(value.watch_url),
  };
}

export function readSessionClip(value: unknown, position: number): SessionClip {
  const record = isRecord(value) ? value : {};
  let publishes: Record<string, YoutubePublish> | undefined;
  if (isRecord(record.youtube_publishes)) {
    publishes = {};
    for (const [account, entry] of Object.entries(record.youtube_publishes)) {
      const publish = readPublish(entry);
      if (publish) publishes[account] = publish;
    }
  }
  return {
    ...record,
    index: countOf(record.index) ?? position + 1,
    title: textOf(record.title),
    video_url: textOf(record.video_url) ?? "",
    video_fallback_url: textOf(record.video_fallback_url),
    cdn_video_url: textOf(record.cdn_video_url),
    cdn_thumbnail_url: textOf(record.cdn_thumbnail_url),
    thumbnail_url: textOf(record.thumbnail_url),
    thumbnail_fallback_url: textOf(record.thumbnail_fallback_url),
    thumbnail_mode: textOf(record.thumbnail_mode),
    thumbnail_ready: flagOf(record.thumbnail_ready),
    start_time: textOf(record.start_time),
    end_time: textOf(record.end_time),
    has_captions: flagOf(record.has_captions),
    has_hook: flagOf(record.has_hook),
    clip_folder: textOf(record.clip_folder),
    youtube_publish: readPublish(record.youtube_publish) ?? undefined,
    youtube_publishes: publishes,
  };
}

export function readYoutubeAccount(value: unknown): YoutubeStudioAccount | null {
  const accountId = isRecord(value) ? idOf(value.account_id) : undefined;
  if (!isRecord(value) || accountId === undefined || accountId.trim() === "") return null;
  return {
    ...value,
    account_id: accountId,
    label: boundedText(textOf(value.label) ?? accountId),
    is_default: value.is_default === true,
    trust_channel_defaults: flagOf(value.trust_channel_defaults) ?? null,
    effective_trust_channel_defaults: value.effective_trust_channel_defaults === true,
    profile_exists: value.profile_exists === true,
    authenticated: flagOf(value.authenticated),
    status_detail: messageOf(value.status_detail),
  };
}

// Lists of the answers: none when the answer is not an object holding a list
// under the given member.
function listIn(answer: unknown, member: string): unknown[] | null {
  return isRecord(answer) && Array.isArray(answer[member]) ? answer[member] : null;
}

export function readSessionList(answer: unknown): SessionSummary[] | null {
  return listIn(answer, "sessions")?.map(readSessionSummary).filter(present) ?? null;
}

// As many clips as a page draws: the first keep their places, which address them.
export function readClipList(answer: unknown): SessionClip[] | null {
  return listIn(answer, "clips")?.slice(0, SHOWN_LIST_ITEMS).map(readSessionClip) ?? null;
}

export function readYoutubeAccountsAnswer(answer: unknown): YoutubeAccountsResponse | null {
  const accounts = listIn(answer, "accounts");
  if (!accounts || !isRecord(answer)) return null;
  return {
    ...answer,
    accounts: accounts.slice(0, SHOWN_LIST_ITEMS).map(readYoutubeAccount).filter(present),
    package_version: textOf(answer.package_version) === undefined ? undefined : boundedText(answer.package_version as string),
    deleted_label: messageOf(answer.deleted_label),
  };
}

// ---- normalisers: records as the pages may draw them ----
// A backend answer is outside input: a member of the wrong type must not
// reach a page, where it would be drawn or called as the listed type. Each
// normaliser keeps every member but writes the listed ones as read in their
// listed type: a required text becomes "", an optional member that does not
// read is left out, entries that are no records are dropped from lists. What
// goes back to the backend starts from the records as they came, not from
// these.

const textOr = (value: unknown, fallback: string): string => textOf(value) ?? fallback;

// Writes the member as read, or leaves it out when it does not read.
function keepRead(record: Open, member: string, read: (value: unknown) => unknown) {
  if (!(member in record) || isMissing(record[member])) return;
  const got = read(record[member]);
  if (got === undefined) delete record[member];
  else record[member] = got;
}

// A time as the page draws and edits it: text as it came, seconds written as
// a time code, "" for anything else.
function timeText(value: unknown): string {
  if (typeof value === "string") return value;
  const seconds = secondsOf(value);
  return seconds === undefined ? "" : formatTimecode(seconds);
}

// The words stay as they came: the transcript editor reads each of them, and
// the ones it cannot read go back untouched.
function captionWordsOverrideOf(value: unknown): CaptionWordsOverride | null {
  if (!isRecord(value) || !Array.isArray(value.words)) return null;
  return { ...value, start_time: timeText(value.start_time), end_time: timeText(value.end_time), words: value.words as CaptionWord[] };
}

export function normaliseHighlight(value: unknown): Highlight | null {
  if (!isRecord(value)) return null;
  const highlight: Highlight = { ...value, start_time: timeText(value.start_time), end_time: timeText(value.end_time), title: textOr(value.title, "") };
  for (const member of ["custom_title", "description", "hook_text"]) keepRead(highlight, member, textOf);
  for (const member of ["duration_seconds", "virality_score"]) keepRead(highlight, member, numberOf);
  keepRead(highlight, "selected_hook_variant", countOf);
  keepRead(highlight, "is_manual", flagOf);
  if (highlight.hook_variants != null) {
    if (Array.isArray(highlight.hook_variants)) {
      highlight.hook_variants = highlight.hook_variants.filter(
        (entry): entry is HookVariant => isRecord(entry) && textOf(entry.style) !== undefined && textOf(entry.text) !== undefined,
      );
    } else delete highlight.hook_variants;
  }
  if (highlight.caption_words_override != null) {
    const override = captionWordsOverrideOf(highlight.caption_words_override);
    if (override) highlight.caption_words_override = override;
    else delete highlight.caption_words_override;
  }
  return highlight;
}

export function normaliseSessionDetail(value: unknown): SessionDetail | null {
  if (!isRecord(value)) return null;
  const highlights = Array.isArray(value.highlights) ? value.highlights.map(normaliseHighlight).filter((entry): entry is Highlight => entry !== null) : [];
  const detail: SessionDetail = { ...value, url: textOr(value.url, ""), session_dir: textOr(value.session_dir, ""), highlights };
  for (const member of ["subtitle_lang", "selection_mode"]) keepRead(detail, member, textOf);
  for (const member of ["caption_available", "clip_duration_fallback"]) keepRead(detail, member, flagOf);
  if (detail.last_job != null && !isRecord(detail.last_job)) delete detail.last_job;
  return detail;
}

// A login session as a read of it may land: one that says its state. Any
// other answer is none, and a poll that gets it is a failed poll.
export function readLoginSession(answer: unknown): LoginSession | null {
  return isRecord(answer) && textOf(answer.status) !== undefined ? normaliseLoginSession(answer) : null;
}

export function normaliseLoginSession(value: unknown): LoginSession | null {
  if (!isRecord(value)) return null;
  return {
    ...value,
    status: boundedText(textOr(value.status, "")),
    detail: boundedText(textOr(value.detail, ""), SHOWN_MESSAGE_CHARS),
    account_id: boundedText(textOr(value.account_id, "")),
  };
}

// ---- statuses a settings tab only draws ----
// Nothing of these goes back as it came, except what a form takes from them:
// the storage form's fields and the model a select offers, which stay whole
// (a select draws its own bounded label for a model).

const drawnCopy = (value: Open): Open => drawnCopyOf(value, SHOWN_MESSAGE_CHARS) as Open;

export function readGeminiWebStatus(answer: unknown): GeminiWebStatus | null {
  if (!isRecord(answer)) return null;
  const models = Array.isArray(answer.model_options) ? answer.model_options.filter((model): model is string => textOf(model) !== undefined).slice(0, SHOWN_LIST_ITEMS) : [];
  return {
    ...drawnCopy({ ...answer, model_options: [] }),
    enabled: answer.enabled === true,
    available: flagOf(answer.available),
    problem: messageOf(answer.problem),
    detail: messageOf(answer.detail) ?? "",
    has_cookie: answer.has_cookie === true,
    cookie_hint: messageOf(answer.cookie_hint) ?? "",
    model_options: models,
    default_model: shownOf(answer.default_model),
  };
}

// Whether an account's login holds, and the backend's words about it.
export function readStudioStatus(answer: unknown): StudioStatus | null {
  if (!isRecord(answer)) return null;
  return { ...drawnCopy(answer), authenticated: answer.authenticated === true, detail: messageOf(answer.detail) ?? "" };
}

// An answer a tab only draws (the cookies' status, a test's outcome).
export function readDrawnAnswer<T extends Open>(answer: unknown): T | null {
  return isRecord(answer) ? (drawnCopy(answer) as T) : null;
}

const STORAGE_FORM_MEMBERS = ["account_id", "bucket", "public_base_url", "region", "endpoint", "retention_days"];

// A status is one that says its mode: any other answer is a failed read, so
// no form is filled from it.
export function readStorageStatus(answer: unknown): StorageStatus | null {
  if (!isRecord(answer) || !textOf(answer.mode)) return null;
  const status = drawnCopy(answer);
  for (const member of STORAGE_FORM_MEMBERS) if (member in answer) status[member] = answer[member];
  return status as StorageStatus;
}

// A list of model names: whole names (one is stored when chosen), at most as
// many as a page draws.
export function readModelList(answer: unknown): string[] {
  if (!isRecord(answer) || !Array.isArray(answer.models)) return [];
  return answer.models
    .slice(0, SHOWN_LIST_ITEMS)
    .map(idOf)
    .filter((model): model is string => model !== undefined);
}
