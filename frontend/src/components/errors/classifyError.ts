import type { BackendReach } from "../../services/backendReach";
import { failureText } from "../../services/readers";

export type ErrorKind =
  | "youtubeLogin"
  | "subtitle"
  | "transcription"
  | "highlights"
  | "hookTts"
  | "rateLimit"
  | "apiKey"
  | "disk"
  | "runtime"
  | "storage"
  | "network"
  | "timedOut"
  | "noAnswer"
  | "youtubeNetwork"
  | "previewFrame"
  | "media"
  | "unknown"
  | "plain";

export interface ErrorClass {
  kind: ErrorKind;
  titleKey: string | null;
  bodyKey: string | null;
  raw: string | null;
  settingsTab?: string;
}

const SETTINGS_TABS: Partial<Record<ErrorKind, string>> = {
  subtitle: "output",
  youtubeLogin: "youtube",
  transcription: "ai",
  hookTts: "ai",
  apiKey: "ai",
  rateLimit: "ai",
  disk: "output",
  runtime: "runtime",
  storage: "storage",
};

// Tried in this order; the first match decides, so the narrower classes come
// before the broad network and media words. The text is the message, a line
// break and the cause, so `.` has to cross lines (the `s` flag): "yt-dlp" with
// the cause "not found" is a broken tool, not an unknown failure.
const PATTERNS: ReadonlyArray<[ErrorKind, RegExp]> = [
  [
    "youtubeLogin",
    /studio login|login session|timed out waiting for .*login|browser (closed|did not expose)|debugging port|imported cookies|already authenticated|google chrome or microsoft edge|chrome\/chromium executable|playwright is required to import/is,
  ],
  [
    "subtitle",
    /subtitle|cookies?(\.txt)?|expired|sign.?in to (confirm|youtube)|srt|caption.?source|bot.?detect|age.?restrict|private video|login_info|http 403|forbidden/is,
  ],
  ["transcription", /whisper|transcrib|timestamped caption|empty transcription|no caption events|extracted audio|no speech/is],
  ["highlights", /no valid highlights|highlight finder|json array|highlight candidate|highlight (start|end)_time/is],
  ["hookTts", /hook tts|tts (provider|model|preflight)|hook voice (provider|model)/is],
  ["rateLimit", /429|rate.?limit|too many requests|quota exceeded/is],
  [
    "apiKey",
    /401|unauthor|api.?key|invalid.*(key|token|credential)|missing 'choices'|empty (response|content)|content filter|has credits|openai/is,
  ],
  ["disk", /not enough free disk|disk_full|no space left|errno 28|winerror 112|not enough space on the disk/is],
  [
    "runtime",
    /(ffmpeg|ffprobe|deno|yt-?dlp).*(not found|not working|missing|unavailable|required|failed to validate)|no ffmpeg (render|runtime)|(chrome|chromium|playwright).*(required|not found)/is,
  ],
  ["storage", /cloudflare|r2\b|bucket|storage (test|save|mode)|public.?cdn|access key|remote media storage/is],
  ["network", /request timed out\. try again\.|backend.*(unreachable|not running|not responding)/is],
  [
    "youtubeNetwork",
    /stalled|timed? ?out|timeout|econn|enotfound|getaddrinfo|connection|socket|ssl|eof occurred|handshake|network is unreachable|http 5\d\d|server error/is,
  ],
  [
    "previewFrame",
    /source section|sample frame|preview frame|speaker selection|facecam picker|9:16 (speaker )?preview|encode the (facecam|9:16 speaker) preview/is,
  ],
  [
    "media",
    /render|encode|video writer|portrait conversion|reframe|watermark|hook|thumbnail|concat|merge|no video frames|no frames|mediapipe|opencv|video stream|output was not created|caption (failed|error)|\bffmpeg\b/is,
  ],
];

const FETCH_FAILURE_LINES = new Set(["failed to fetch", "networkerror when attempting to fetch resource."]);

export const technicalWordsPattern =
  /error|exception|traceback|http\s?\d{3}|status\s?\d{3}|failed:|failed to (read|open|encode)|could not download|[A-Za-z]:\\|\/_temp\/|\.(mp4|mkv|webm|mov|py)\b|❌|⚠|errno|econn|fetch|choices|quota|subtitle|srt|cookies?\.txt|api.?key|rate.?limit|429|401|timed? ?out|network|backend/i;

const DOTTED_IDENTIFIER = /^["']?[A-Za-z][A-Za-z0-9]*(?:[_.][A-Za-z0-9]+)+["']?$/;
const ERROR_TYPE_NAME = /^[A-Za-z]+(?:Error|Exception)$/;

export function isPlainErrorText(trimmed: string): boolean {
  if (trimmed === "" || trimmed.length > 160 || /[\r\n]/.test(trimmed)) return false;
  if (DOTTED_IDENTIFIER.test(trimmed) || ERROR_TYPE_NAME.test(trimmed)) return false;
  return !technicalWordsPattern.test(trimmed);
}

const textOf = failureText;

function classRecord(kind: Exclude<ErrorKind, "plain">): ErrorClass {
  const record: ErrorClass = { kind, titleKey: `error.${kind}Title`, bodyKey: `error.${kind}Body`, raw: null };
  const tab = SETTINGS_TABS[kind];
  if (tab) record.settingsTab = tab;
  return record;
}

// A failure of a download and a failure of a call read alike ("connection",
// "HTTP 502"), so the download class is only for what downloads: a job's own
// error text. A call that downloads nothing, failing, is shown in the
// backend's own words, or as the generic failure.
//
// `backend`: what the page knows of whether the backend answers. A request
// that got no answer (none within its bound, or its connection failed) is
// told as a backend that does not answer, with a restart, only once a read
// of its health failed too: a busy backend answers late, and restarting it
// would end the work it is busy with. Until then the class says what
// happened to the request.
//
// A refusal (the backend's reason for doing nothing, such as a session that
// is already rendering) ran nothing, so it is never a render that did not
// finish.
export interface ClassifyContext {
  downloads?: boolean;
  backend?: BackendReach;
  refused?: boolean;
}

// The classes of a request that got no answer.
export const NO_ANSWER_KINDS: ReadonlySet<ErrorKind> = new Set<ErrorKind>(["network", "timedOut", "noAnswer"]);

const TIMED_OUT = /request timed out\. try again\./i;

export function classifyError(error: unknown, { downloads = false, backend = "unknown", refused = false }: ClassifyContext = {}): ErrorClass {
  const text = error instanceof Error ? `${error.message}\n${textOf(error.cause)}` : textOf(error);
  const noAnswer = () => {
    if (backend === "silent") return classRecord("network");
    const timedOut = (error instanceof Error && error.name === "RequestTimeoutError") || TIMED_OUT.test(text);
    return classRecord(timedOut ? "timedOut" : "noAnswer");
  };
  if (error instanceof Error && error.name === "BackendUnreachableError") return noAnswer();
  const firstLine = text.split(/\r?\n/, 1)[0].trim().toLowerCase();
  if (FETCH_FAILURE_LINES.has(firstLine)) return noAnswer();
  for (const [kind, pattern] of PATTERNS) {
    if (kind === "youtubeNetwork" && !downloads) continue;
    if (kind === "media" && refused) continue;
    if (!pattern.test(text)) continue;
    return kind === "network" ? noAnswer() : classRecord(kind as Exclude<ErrorKind, "plain">);
  }
  const trimmed = text.trim();
  if (isPlainErrorText(trimmed)) return { kind: "plain", titleKey: null, bodyKey: null, raw: trimmed };
  return classRecord("unknown");
}
