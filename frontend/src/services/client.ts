import type {
  AppConfig,
  CaptionLayout,
  CaptionPreset,
  ClipTranscript,
  CookieStatus,
  DependencyStatus,
  DiagnosticsReport,
  FacecamCompositePreviewBody,
  FaceTrackingCompositePreviewBody,
  FindHighlightsBody,
  FramePreviewBody,
  GamingCompilationBody,
  GeminiWebStatus,
  Job,
  JobAnswer,
  JobsAnswer,
  LoginSession,
  ManualHighlightsBody,
  OutputFolderStatus,
  PrepareInstallResult,
  ProcessClipsRequest,
  PublishRequest,
  R2StorageBody,
  SessionDetail,
  StorageBody,
  StorageStatus,
  TimeRange,
  UpdateState,
  YoutubeAccountsResponse,
} from "./records";
import { readClipList, readSessionList, readYoutubeAccountsAnswer } from "./records";
import { isShellOrigin, type PageLocation } from "./shellOrigin";

export const BACKEND_ADDRESS = "http://127.0.0.1:47391";

export function chooseBaseUrl(location: PageLocation | undefined): string {
  if (!location) return BACKEND_ADDRESS;
  if (isShellOrigin(location)) return BACKEND_ADDRESS;
  if (location.protocol === "http:" || location.protocol === "https:") return "";
  return BACKEND_ADDRESS;
}

// Fixed once per page load: every address the pages build must agree with
// the one the requests go to.
export const baseUrl = chooseBaseUrl(typeof window === "undefined" ? undefined : window.location);

export const UNREACHABLE_MESSAGE = "Quorvel's backend is not responding on this PC.";
export const UNEXPECTED_RESPONSE_MESSAGE = "Quorvel's backend sent an unexpected response.";
export const TIMEOUT_MESSAGE = "Request timed out. Try again.";

// A type error on purpose: withRetry keeps trying on the type-error family,
// which is also what fetch throws when nothing listens.
export class BackendUnreachableError extends TypeError {
  constructor(cause?: unknown) {
    super(UNREACHABLE_MESSAGE, cause === undefined ? undefined : { cause });
    this.name = "BackendUnreachableError";
  }
}

export async function request<T = unknown>(path: string, options: RequestInit = {}): Promise<T> {
  const headers = new Headers({ "Content-Type": "application/json" });
  new Headers(options.headers).forEach((value, name) => headers.set(name, value));
  let response: Response;
  try {
    response = await fetch(baseUrl + path, { ...options, headers });
  } catch (failure) {
    throw new BackendUnreachableError(failure);
  }
  const text = await response.text();
  let parsed: unknown = null;
  if (text !== "") {
    try {
      parsed = JSON.parse(text);
    } catch {
      throw new Error(
        response.ok ? UNEXPECTED_RESPONSE_MESSAGE : `Quorvel's backend answered with an error (HTTP ${response.status}).`,
      );
    }
  }
  if (!response.ok) {
    const error = parsed !== null && typeof parsed === "object" ? (parsed as { error?: unknown }).error : undefined;
    throw new Error(typeof error === "string" ? error : `HTTP ${response.status}`);
  }
  return parsed as T;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

interface RetryPolicy {
  attempts: number;
  delayMs: number;
}

// About a minute for a backend that is still coming up.
const START_RETRY: RetryPolicy = { attempts: 80, delayMs: 750 };

// A test harness that waits for the start-up failure may define a shorter
// pair as `window.__QUORVEL_RETRY__` before the page's scripts run. Only a
// shorter wait is taken; anything else leaves the minute in place.
function startRetryPolicy(given: unknown): RetryPolicy {
  if (given === null || typeof given !== "object") return START_RETRY;
  const { attempts, delayMs } = given as Partial<Record<keyof RetryPolicy, unknown>>;
  const within = (value: unknown, low: number, high: number): value is number =>
    typeof value === "number" && Number.isInteger(value) && value >= low && value <= high;
  if (!within(attempts, 1, START_RETRY.attempts) || !within(delayMs, 0, START_RETRY.delayMs)) return START_RETRY;
  return { attempts, delayMs };
}

const startRetry = startRetryPolicy(
  typeof window === "undefined" ? undefined : (window as { __QUORVEL_RETRY__?: unknown }).__QUORVEL_RETRY__,
);

export async function withRetry<T>(
  operation: () => Promise<T>,
  attempts = startRetry.attempts,
  delayMs = startRetry.delayMs,
): Promise<T> {
  let lastError: unknown;
  for (let attempt = 1; attempt <= attempts; attempt += 1) {
    try {
      return await operation();
    } catch (error) {
      if (!(error instanceof TypeError)) throw error;
      lastError = error;
      if (attempt < attempts) await sleep(delayMs);
    }
  }
  throw lastError;
}

export async function requestWithTimeout<T = unknown>(path: string, ms: number, options: RequestInit = {}): Promise<T> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), ms);
  try {
    return await request<T>(path, { ...options, signal: controller.signal });
  } catch (error) {
    if (controller.signal.aborted) throw new Error(TIMEOUT_MESSAGE);
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

export function resolveUrl(path: string): string {
  return /^https?:\/\//i.test(path) ? path : baseUrl + path;
}

const enc = encodeURIComponent;

function jsonBody(body: unknown): RequestInit {
  return { method: "POST", body: JSON.stringify(body) };
}

const EMPTY_OBJECT: RequestInit = { method: "POST", body: "{}" };
const POST: RequestInit = { method: "POST" };
const DELETE: RequestInit = { method: "DELETE" };

export interface CaptionQuery {
  position: string;
  alignment: string;
  scale: number;
  x?: number | null;
  y?: number | null;
  font_color?: string;
  highlight_color?: string;
  font_name?: string;
  font_style?: string;
  voice_bump_scale?: number;
  word_spacing?: number;
  line_spacing?: number;
  karaoke_mode?: string;
  text_case?: string;
  box_radius?: number | null;
  box_pad_h?: number | null;
  box_pad_v?: number | null;
  box_color?: string;
  size?: string;
  card?: boolean;
}

const isGiven = (value: unknown) => value !== undefined && value !== null;
const isSet = (value: unknown) => isGiven(value) && value !== "" && value !== 0;

export function captionQuery(params: CaptionQuery, forFrame: boolean): string {
  const query = new URLSearchParams();
  const add = (name: string, value: unknown) => query.append(name, String(value));
  add("position", params.position);
  add("alignment", params.alignment);
  add("scale", params.scale);
  if (isGiven(params.x)) add("x", params.x);
  if (isGiven(params.y)) add("y", params.y);
  for (const name of [
    "font_color",
    "highlight_color",
    "font_name",
    "font_style",
    "voice_bump_scale",
    "word_spacing",
    "line_spacing",
    "karaoke_mode",
    "text_case",
  ] as const) {
    if (isSet(params[name])) add(name, params[name]);
  }
  for (const name of ["box_radius", "box_pad_h", "box_pad_v"] as const) {
    if (isGiven(params[name])) add(name, params[name]);
  }
  if (forFrame) {
    if (isSet(params.box_color)) add("box_color", params.box_color);
    if (isSet(params.size)) add("size", params.size);
    if (params.card) add("card", "1");
  }
  return query.toString();
}

// What a call answers: the record named, or null for an empty answer body.
type Answer<T> = Promise<T | null>;
// An answer no page reads.
type Unread = Promise<unknown>;

// A page's first read may start before the page renders (the frame starts it
// with the page's module); the page's own call for the same address then
// takes that answer instead of asking again. An answer nobody took soon is
// dropped, so later calls always ask afresh.
export const WARM_READ_LIFETIME_MS = 2_000;
// A read started ahead is bounded like a page's own bounded read, so taking
// it never waits longer than asking afresh would.
export const WARM_READ_TIMEOUT_MS = 20_000;
const warmReads = new Map<string, { at: number; answer: Promise<unknown> }>();

export function warmRead(path: string): void {
  const answer = requestWithTimeout<unknown>(path, WARM_READ_TIMEOUT_MS);
  answer.catch(() => {
    // The page's own call reports it.
  });
  warmReads.set(path, { at: Date.now(), answer });
}

function takeWarmRead(path: string): Promise<unknown> | null {
  const warm = warmReads.get(path);
  if (!warm) return null;
  warmReads.delete(path);
  return Date.now() - warm.at <= WARM_READ_LIFETIME_MS ? warm.answer : null;
}

const get = <T>(path: string): Answer<T> => (takeWarmRead(path) as Answer<T> | null) ?? request<T | null>(path);

// Shared records are read member by member as they arrive, so a page never
// holds a value of the wrong type; an answer without its list is refused.
function checked<T>(value: T | null): T {
  if (value === null) throw new Error(UNEXPECTED_RESPONSE_MESSAGE);
  return value;
}
const accountsAnswer = (answer: unknown): YoutubeAccountsResponse => checked(readYoutubeAccountsAnswer(answer));
const post = <T>(path: string, body: RequestInit): Answer<T> => request<T | null>(path, body);

export const api = {
  health: (): Unread => request("/api/health"),
  config: () => get<{ config: AppConfig }>("/api/config"),
  saveConfig: (config: AppConfig): Unread => request("/api/config", jsonBody({ config })),
  outputFolder: () => get<OutputFolderStatus>("/api/output-folder"),
  version: (): Unread => request("/api/version"),

  updateState: () => get<UpdateState>("/api/update/state"),
  updateCheck: () => post<UpdateState>("/api/update/check", POST),
  updateDownload: () => post<UpdateState>("/api/update/download", POST),
  updateCancel: () => post<UpdateState>("/api/update/cancel", POST),
  updatePrepareInstall: () => post<PrepareInstallResult>("/api/update/prepare-install", POST),
  checkForUpdate: (): Unread => request("/api/update/check"),
  updateHealth: (ok: boolean): Unread => request("/api/update/health", jsonBody({ ok })),

  captionPresets: () => get<{ presets: Record<string, CaptionPreset> }>("/api/caption-presets"),
  captionPresetLayout: (key: string, params: CaptionQuery, init: RequestInit = {}) =>
    request<CaptionLayout | null>(`/api/caption-preset-layout/${enc(key)}?${captionQuery(params, false)}`, init),
  captionPresetFrameUrl: (key: string, params: CaptionQuery) =>
    `${baseUrl}/api/caption-preset-frame/${enc(key)}?${captionQuery(params, true)}`,

  storageStatus: () => get<StorageStatus>("/api/storage"),
  testStorage: (body: R2StorageBody) => post<{ cors_ok: boolean }>("/api/storage/test", jsonBody(body)),
  saveStorage: (body: StorageBody) => post<StorageStatus>("/api/storage", jsonBody(body)),
  dependencies: () => get<Record<string, DependencyStatus>>("/api/dependencies"),
  diagnostics: () => get<DiagnosticsReport>("/api/diagnostics"),
  supportBundleUrl: () => resolveUrl("/api/diagnostics/bundle"),
  cookieStatus: () => get<CookieStatus>("/api/cookies"),
  uploadCookies: (content: string): Unread => request("/api/cookies", jsonBody({ content })),
  startCookieLogin: () => post<{ browser: string }>("/api/cookies/login", EMPTY_OBJECT),
  finishCookieLogin: () => post<{ cookie_count: number }>("/api/cookies/login/finish", EMPTY_OBJECT),

  fetchModels: (baseUrlOfProvider: string, apiKey: string) =>
    post<{ models: string[] }>("/api/ai/models", jsonBody({ base_url: baseUrlOfProvider, api_key: apiKey })),
  preflightHookTts: (body: { base_url?: string; api_key?: string; model?: string }) =>
    post<{ ok: boolean; model: string; error?: string }>(
      "/api/ai/tts/preflight",
      jsonBody({ base_url: body.base_url, api_key: body.api_key, model: body.model }),
    ),
  geminiWebStatus: () => get<GeminiWebStatus>("/api/gemini-web/status"),
  saveGeminiWebSession: (body: { enabled: boolean; model: string; cookie?: string }) =>
    post<GeminiWebStatus>(
      "/api/gemini-web/session",
      jsonBody(body.cookie ? body : { enabled: body.enabled, model: body.model }),
    ),
  clearGeminiWebSession: () => post<GeminiWebStatus>("/api/gemini-web/session/clear", EMPTY_OBJECT),
  testGeminiWeb: () => post<{ ok: boolean; detail: string; models: string[] }>("/api/gemini-web/test", EMPTY_OBJECT),

  activeJobs: () => get<JobsAnswer>("/api/jobs/active"),
  job: (id: string) => get<Job>(`/api/jobs/${id}`),
  jobCancel: (id: string): Unread => request(`/api/jobs/${id}/cancel`, POST),
  findHighlights: (body: FindHighlightsBody) => post<JobAnswer>("/api/highlights/find", jsonBody(body)),
  createManualHighlights: (body: ManualHighlightsBody) => post<JobAnswer>("/api/highlights/manual", jsonBody(body)),
  createGamingCompilation: (body: GamingCompilationBody) =>
    post<JobAnswer>("/api/gaming/compilation", jsonBody(body)),
  facecamPreview: (body: FramePreviewBody) => post<JobAnswer>("/api/facecam/preview", jsonBody(body)),
  facecamCompositePreview: (body: FacecamCompositePreviewBody) =>
    post<JobAnswer>("/api/facecam/composite-preview", jsonBody(body)),
  faceTrackingPreview: (body: FramePreviewBody) => post<JobAnswer>("/api/face-tracking/preview", jsonBody(body)),
  faceTrackingCompositePreview: (body: FaceTrackingCompositePreviewBody) =>
    post<JobAnswer>("/api/face-tracking/composite-preview", jsonBody(body)),
  processClips: (body: ProcessClipsRequest) => post<JobAnswer>("/api/clips/process", jsonBody(body)),

  sessions: async (timeoutMs?: number) => ({
    sessions: checked(
      readSessionList(
        await (takeWarmRead("/api/sessions") ??
          (timeoutMs === undefined ? request("/api/sessions") : requestWithTimeout("/api/sessions", timeoutMs))),
      ),
    ),
  }),
  session: (id: string) => get<{ session: SessionDetail }>(`/api/sessions/${enc(id)}`),
  deleteSession: (id: string): Unread => request(`/api/sessions/${enc(id)}`, DELETE),
  resumeSessionRender: (id: string) => post<JobAnswer>(`/api/sessions/${enc(id)}/resume`, EMPTY_OBJECT),
  previewClipTranscript: (id: string, body: TimeRange & { subtitle_lang: string }) =>
    post<ClipTranscript>(`/api/sessions/${enc(id)}/clip-transcript`, jsonBody(body)),
  sessionClips: async (id: string) => ({
    clips: checked(readClipList(await requestWithTimeout(`/api/sessions/${enc(id)}/clips`, 8_000))),
  }),
  deleteSessionClip: async (id: string, index: number) => ({
    clips: checked(readClipList(await requestWithTimeout(`/api/sessions/${enc(id)}/clips/${index}`, 30_000, DELETE))),
  }),
  regenerateSessionClipThumbnail: (id: string, index: number) =>
    post<{ thumbnail_url: string }>(`/api/sessions/${enc(id)}/clips/${index}/thumbnail/regenerate`, EMPTY_OBJECT),

  youtubeStudioAccounts: async () => accountsAnswer(await requestWithTimeout("/api/youtube/studio/accounts", 8_000)),
  youtubeStudioStatus: (accountId?: string) =>
    requestWithTimeout<{ authenticated: boolean; detail: string } | null>(
      `/api/youtube/studio/status${accountId ? `?account_id=${enc(accountId)}` : ""}`,
      8_000,
    ),
  createYoutubeStudioAccount: (body: {
    account_id: string;
    label: string;
    make_default: boolean;
    trust_channel_defaults: string;
  }) => request("/api/youtube/studio/accounts", jsonBody(body)).then(accountsAnswer),
  configureYoutubeStudioAccount: (id: string, body: { trust_channel_defaults: string; make_default: boolean }) =>
    request(`/api/youtube/studio/accounts/${enc(id)}/configure`, jsonBody(body)).then(accountsAnswer),
  deleteYoutubeStudioAccount: (id: string) => request(`/api/youtube/studio/accounts/${enc(id)}`, DELETE).then(accountsAnswer),
  restoreYoutubeStudioProfile: (id: string) =>
    request(`/api/youtube/studio/accounts/${enc(id)}/restore`, EMPTY_OBJECT).then(accountsAnswer),
  youtubeStudioLogin: (id: string) =>
    post<JobAnswer & { login_session?: { viewer_path?: string } | null }>(
      `/api/youtube/studio/accounts/${enc(id)}/login`,
      EMPTY_OBJECT,
    ),
  youtubeStudioImportCookies: (id: string, body: { content: string } | { use_saved_source_cookies: true }) =>
    post<JobAnswer>(`/api/youtube/studio/accounts/${enc(id)}/cookies`, jsonBody(body)),
  youtubeStudioLoginSession: (token: string) => get<LoginSession>(`/api/youtube/studio/login-sessions/${enc(token)}`),
  finishYoutubeStudioLogin: (token: string) =>
    post<LoginSession>(`/api/youtube/studio/login-sessions/${enc(token)}/finish`, EMPTY_OBJECT),
  youtubeStudioPublish: (body: PublishRequest) => post<JobAnswer>("/api/youtube/studio/publish", jsonBody(body)),
};
