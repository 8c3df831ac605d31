import { isRecord, readJob, sessionIdFromDir, type SessionSummary } from "./records";
import type {
  CaptionLayout,
  CaptionPreset,
  ClipTranscript,
  CookieStatus,
  DiagnosticsReport,
  FacecamCompositePreviewBody,
  FindHighlightsBody,
  GamingCompilationBody,
  FaceTrackingCompositePreviewBody,
  FramePreviewBody,
  JobAnswer,
  LoginSession,
  ManualHighlightsBody,
  OutputFolderStatus,
  PrepareInstallResult,
  ProcessClipsRequest,
  PublishRequest,
  R2StorageBody,
  SessionClip,
  SessionDetail,
  StorageBody,
  StorageStatus,
  TimeRange,
  UpdateState,
  YoutubeAccountsResponse,
} from "./records";
import {
  api as startCalls,
  baseUrl,
  checked,
  DELETE,
  EMPTY_OBJECT,
  enc,
  get,
  jsonBody,
  POST,
  post,
  request,
  resolveUrl,
  takeWarmRead,
  UNEXPECTED_RESPONSE_MESSAGE,
  type Unread,
} from "./client";
import { readUpdateState } from "../components/update/readUpdateState";
import { aimOf, backendRead, type BackendRead, type ReadAim } from "./commandRule";
import { saysGone } from "./following";
// Every page that saves settings reads through this module: the settings'
// save is installed with it.
import "./configSave";
import { jobReader } from "./jobReader";
import { askedNow, forgetDeleted, type AskedAt } from "./libraryCache";
import { countOf, idOf } from "./readers";
import { accountsSince, clipsSince, sessionsSince } from "./listsSince";
import {
  readClipList,
  readDrawnAnswer,
  readGeminiWebStatus,
  readLoginSession,
  readModelList,
  readSessionList,
  readStorageStatus,
  readStudioStatus,
  readYoutubeAccountsAnswer,
} from "./pageRecords";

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

// Every list a page draws is asked for through here: the mark is taken as
// the request goes out (or when a read started ahead went out), and the
// reader takes out of the answer what was deleted since (see libraryCache).
async function listSince<A>(ask: () => Promise<unknown>, read: (answer: unknown, asked: AskedAt) => A, asked: AskedAt = askedNow()): Promise<A> {
  return read(await ask(), asked);
}

// Shared records are read member by member as they arrive, so a page never
// holds a value of the wrong type; an answer without its list is refused.
function accountsAnswer(answer: unknown, asked: AskedAt): YoutubeAccountsResponse {
  const read = checked(readYoutubeAccountsAnswer(answer));
  const accounts = accountsSince(read.accounts, asked);
  return accounts === read.accounts ? read : { ...read, accounts };
}

const clipsAnswer =
  (sessionId: string) =>
  (answer: unknown, asked: AskedAt): { clips: SessionClip[] } => ({ clips: clipsSince(sessionId, checked(readClipList(answer)), asked) });

// Every call a page makes: the start's own and the ones only pages make.
const storageAnswer = (answer: unknown): StorageStatus => checked(readStorageStatus(answer));

// Every answer about an update is a state the section shows in place of the
// one it shows: an answer that is none is a failed read, which leaves the
// shown state as it is.
const updateAnswer = (answer: unknown): UpdateState => checked(readUpdateState(answer));

// A session the backend answers it does not know is gone, whoever deleted
// it: it leaves every view and cache at once, as a deletion made here does.
// A list read after it shows what the backend holds (and brings the session
// back should the backend still list it).
function ofSession<T>(id: string, call: Promise<T>): Promise<T> {
  return call.catch((failure: unknown) => {
    if (saysGone(failure)) forgetDeleted({ kind: "session", id: sessionIdFromDir(id) });
    throw failure;
  });
}

// Every request below is bounded by `request`: the backend's own bound where
// its contract names one (given here), else a read's or a command's.
const command = post;
// The bounds the backend's contract names.
const CLIP_LIST_TIMEOUT_MS = 8_000;
const CLIP_DELETION_TIMEOUT_MS = 30_000;
const STUDIO_READ_TIMEOUT_MS = 8_000;

export const api = {
  ...startCalls,
  outputFolder: () => request<OutputFolderStatus | null>("/api/output-folder"),
  version: (): Unread => request("/api/version"),

  updateState: async (init?: RequestInit) => updateAnswer(await startCalls.updateState(init)),
  // The state while a download moves, read again and again.
  updateProgress: async (signal: AbortSignal) => updateAnswer(await request("/api/update/state", { signal })),
  updateCheck: async () => updateAnswer(await request("/api/update/check", POST)),
  updateDownload: async () => updateAnswer(await request("/api/update/download", POST)),
  updateCancel: async () => updateAnswer(await request("/api/update/cancel", POST)),
  updatePrepareInstall: () => post<PrepareInstallResult>("/api/update/prepare-install", POST),
  checkForUpdate: (): Unread => request("/api/update/check"),
  updateHealth: (ok: boolean): Unread => request("/api/update/health", jsonBody({ ok })),

  captionPresets: (init?: RequestInit) => get<{ presets: Record<string, CaptionPreset> }>("/api/caption-presets", init),
  captionPresetLayout: (key: string, params: CaptionQuery, init: RequestInit = {}) =>
    request<CaptionLayout | null>(`/api/caption-preset-layout/${enc(key)}?${captionQuery(params, false)}`, init),
  captionPresetFrameUrl: (key: string, params: CaptionQuery) =>
    `${baseUrl}/api/caption-preset-frame/${enc(key)}?${captionQuery(params, true)}`,

  // A status that is not an object is no status.
  storageStatus: async () => storageAnswer(await request("/api/storage")),
  testStorage: (body: R2StorageBody) => command<{ cors_ok: boolean }>("/api/storage/test", jsonBody(body)),
  saveStorage: async (body: StorageBody) => storageAnswer(await command("/api/storage", jsonBody(body))),
  // The report is only drawn, and read again while its tab is open: it is
  // read off the page, which gets it with its texts bounded.
  diagnostics: async (signal?: AbortSignal) =>
    checked(
      readDrawnAnswer<DiagnosticsReport>(
        await jobReader.drawn("/api/diagnostics", () => request("/api/diagnostics", { signal }), signal),
      ),
    ),
  supportBundleUrl: () => resolveUrl("/api/diagnostics/bundle"),
  cookieStatus: async () => readDrawnAnswer<CookieStatus>(await get("/api/cookies")),
  uploadCookies: (content: string): Unread => command("/api/cookies", jsonBody({ content })),
  startCookieLogin: async () => readDrawnAnswer<{ browser: string }>(await command("/api/cookies/login", EMPTY_OBJECT)),
  finishCookieLogin: () => command<{ cookie_count: number }>("/api/cookies/login/finish", EMPTY_OBJECT),

  fetchModels: async (baseUrlOfProvider: string, apiKey: string) => ({
    models: readModelList(await request("/api/ai/models", jsonBody({ base_url: baseUrlOfProvider, api_key: apiKey }))),
  }),
  preflightHookTts: (body: { base_url?: string; api_key?: string; model?: string }) =>
    post<{ ok: boolean; model: string; error?: string }>(
      "/api/ai/tts/preflight",
      jsonBody({ base_url: body.base_url, api_key: body.api_key, model: body.model }),
    ),
  geminiWebStatus: async () => readGeminiWebStatus(await get("/api/gemini-web/status")),
  saveGeminiWebSession: async (body: { enabled: boolean; model: string; cookie?: string }) =>
    readGeminiWebStatus(await command("/api/gemini-web/session", jsonBody(body.cookie ? body : { enabled: body.enabled, model: body.model }))),
  clearGeminiWebSession: async () => readGeminiWebStatus(await command("/api/gemini-web/session/clear", EMPTY_OBJECT)),
  testGeminiWeb: async () => readDrawnAnswer<{ ok?: unknown; detail?: unknown }>(await request("/api/gemini-web/test", EMPTY_OBJECT)),

  jobCancel: (id: string): Unread => command(`/api/jobs/${id}/cancel`, POST),
  facecamPreview: (body: FramePreviewBody) => post<JobAnswer>("/api/facecam/preview", jsonBody(body)),
  facecamCompositePreview: (body: FacecamCompositePreviewBody) =>
    post<JobAnswer>("/api/facecam/composite-preview", jsonBody(body)),
  faceTrackingPreview: (body: FramePreviewBody) => post<JobAnswer>("/api/face-tracking/preview", jsonBody(body)),
  faceTrackingCompositePreview: (body: FaceTrackingCompositePreviewBody) =>
    post<JobAnswer>("/api/face-tracking/composite-preview", jsonBody(body)),
  processClips: (body: ProcessClipsRequest) => command<JobAnswer>("/api/clips/process", jsonBody(body)),
  findHighlights: (body: FindHighlightsBody) => command<JobAnswer>("/api/highlights/find", jsonBody(body)),
  createManualHighlights: (body: ManualHighlightsBody) => command<JobAnswer>("/api/highlights/manual", jsonBody(body)),
  createGamingCompilation: (body: GamingCompilationBody) => command<JobAnswer>("/api/gaming/compilation", jsonBody(body)),

  sessions: () => {
    const warm = takeWarmRead("/api/sessions");
    return listSince(
      () => warm?.answer ?? request("/api/sessions"),
      (answer, asked) => ({ sessions: sessionsSince(checked(readSessionList(answer)), asked) }),
      warm?.asked,
    );
  },
  session: (id: string) => ofSession(id, get<{ session: SessionDetail }>(`/api/sessions/${enc(id)}`)),
  deleteSession: (id: string): Unread => ofSession(id, command(`/api/sessions/${enc(id)}`, DELETE)),
  resumeSessionRender: (id: string) => ofSession(id, command<JobAnswer>(`/api/sessions/${enc(id)}/resume`, EMPTY_OBJECT)),
  previewClipTranscript: (id: string, body: TimeRange & { subtitle_lang: string }) =>
    post<ClipTranscript>(`/api/sessions/${enc(id)}/clip-transcript`, jsonBody(body)),
  sessionClips: (id: string) =>
    ofSession(id, listSince(() => request(`/api/sessions/${enc(id)}/clips`, { timeoutMs: CLIP_LIST_TIMEOUT_MS }), clipsAnswer(id))),
  deleteSessionClip: (id: string, index: number) =>
    listSince(() => request(`/api/sessions/${enc(id)}/clips/${index}`, { ...DELETE, timeoutMs: CLIP_DELETION_TIMEOUT_MS }), clipsAnswer(id)),
  regenerateSessionClipThumbnail: (id: string, index: number) =>
    command<{ thumbnail_url: string }>(`/api/sessions/${enc(id)}/clips/${index}/thumbnail/regenerate`, EMPTY_OBJECT),

  youtubeStudioAccounts: () => listSince(() => request("/api/youtube/studio/accounts", { timeoutMs: STUDIO_READ_TIMEOUT_MS }), accountsAnswer),
  youtubeStudioStatus: async (accountId?: string) =>
    readStudioStatus(await request(`/api/youtube/studio/status${accountId ? `?account_id=${enc(accountId)}` : ""}`, { timeoutMs: STUDIO_READ_TIMEOUT_MS })),
  createYoutubeStudioAccount: (body: {
    account_id: string;
    label: string;
    make_default: boolean;
    trust_channel_defaults: string;
  }) => listSince(() => command("/api/youtube/studio/accounts", jsonBody(body)), accountsAnswer),
  configureYoutubeStudioAccount: (id: string, body: { trust_channel_defaults: string; make_default: boolean }) =>
    listSince(() => command(`/api/youtube/studio/accounts/${enc(id)}/configure`, jsonBody(body)), accountsAnswer),
  deleteYoutubeStudioAccount: (id: string) => listSince(() => command(`/api/youtube/studio/accounts/${enc(id)}`, DELETE), accountsAnswer),
  restoreYoutubeStudioProfile: (id: string) =>
    listSince(() => command(`/api/youtube/studio/accounts/${enc(id)}/restore`, EMPTY_OBJECT), accountsAnswer),
  youtubeStudioLogin: (id: string) =>
    command<JobAnswer & { login_session?: { viewer_path?: string } | null }>(
      `/api/youtube/studio/accounts/${enc(id)}/login`,
      EMPTY_OBJECT,
    ),
  youtubeStudioImportCookies: (id: string, body: { content: string } | { use_saved_source_cookies: true }) =>
    command<JobAnswer>(`/api/youtube/studio/accounts/${enc(id)}/cookies`, jsonBody(body)),
  // Read again and again while the login runs: an answer that is no login is
  // a failed read, and the login stays as last read.
  youtubeStudioLoginSession: async (token: string, signal?: AbortSignal) =>
    checked(readLoginSession(await get(`/api/youtube/studio/login-sessions/${enc(token)}`, { signal }))),
  finishYoutubeStudioLogin: async (token: string) =>
    readLoginSession(await command(`/api/youtube/studio/login-sessions/${enc(token)}/finish`, EMPTY_OBJECT)),
  youtubeStudioPublish: (body: PublishRequest) => command<JobAnswer>("/api/youtube/studio/publish", jsonBody(body)),
};

// ---- the records the pages' commands change ----

// Each with the read that says what the backend holds of it now. Every read is bounded: a command's record is
// held until its read lands.
export const SESSIONS = backendRead("sessions", async () => (await api.sessions()).sessions);

// The session's name in the list.
export const listedName = (session: Pick<SessionSummary, "id">): string => sessionIdFromDir(idOf(session.id) ?? "");

// Whether the list offers a resume of the session: clips left that it can render.
export const isResumable = (session: Pick<SessionSummary, "resumable" | "resumable_clips">): boolean =>
  session.resumable === true && (countOf(session.resumable_clips) ?? 0) > 0;

// A list that no longer holds the session shows it gone: what a deletion
// asks for, and what a "Session not found" says.
export const sessionGone = (id: string): ReadAim => {
  const name = sessionIdFromDir(id);
  return aimOf(SESSIONS, (sessions) => !sessions.some((session) => listedName(session) === name));
};

export const ACCOUNTS = backendRead("accounts", () => api.youtubeStudioAccounts());

export const STORAGE = backendRead("storage", () => api.storageStatus());

export const GEMINI_WEB = backendRead("gemini-web", async () => checked(await api.geminiWebStatus()));

export const COOKIES = backendRead("cookies", async () => checked(await api.cookieStatus()));

// Read as the board reads it, off the page: its log can be long.
export const jobRecord = (id: string): BackendRead<unknown> => backendRead(`job:${id}`, async () => checked(readJob(await jobReader.job(id))));

export const loginSessionRecord = (token: string): BackendRead<LoginSession> =>
  backendRead(`login:${token}`, async () =>
    checked(readLoginSession(await request(`/api/youtube/studio/login-sessions/${enc(token)}`))),
  );

// ---- what the starts' work leaves behind once its job has ended ----

// The session as the backend holds it now.
export async function sessionDetail(id: string): Promise<SessionDetail> {
  const answer: unknown = await api.session(id);
  if (!isRecord(answer) || !isRecord(answer.session)) throw new Error(UNEXPECTED_RESPONSE_MESSAGE);
  return answer.session as SessionDetail;
}

// The sessions a search or a compilation from Home may have made: the list,
// and the session that was not in the first list this read made, with its
// detail (read at once, so what the start made can be opened).
export interface SessionsSince {
  ids: string[];
  made: SessionDetail | null;
  madeId: string | null;
}

export function sessionsMadeSince(): BackendRead<SessionsSince> {
  let first: Set<string> | null = null;
  return backendRead("sessions-since-start", async () => {
    const ids = (await api.sessions()).sessions.map((session) => session.id);
    if (first === null) {
      first = new Set(ids);
      return { ids, made: null, madeId: null };
    }
    const known = first;
    const madeId = ids.find((id) => !known.has(id)) ?? null;
    return { ids, madeId, made: madeId === null ? null : await sessionDetail(madeId) };
  });
}

// What a render leaves in its session: the last job and the clips. A render
// that ended changes one of them (`mark`); the last job says how it ended.
export interface RenderLeft {
  mark: string;
  lastJob: unknown;
}

const lastJobMark = (job: unknown): string => {
  if (!isRecord(job)) return "";
  const logs = Array.isArray(job.logs) ? job.logs : [];
  return JSON.stringify([job.status ?? null, job.error ?? null, logs.length, logs[logs.length - 1] ?? null]);
};

export const renderLeftRecord = (sessionId: string): BackendRead<RenderLeft> =>
  backendRead(`render-left:${sessionId}`, async () => {
    const [detail, clips] = await Promise.all([sessionDetail(sessionId), api.sessionClips(sessionId)]);
    return {
      mark: JSON.stringify([lastJobMark(detail.last_job), clips.clips.map((clip) => [clip.clip_folder ?? clip.index, clip.video_url])]),
      lastJob: detail.last_job,
    };
  });

// Whether the account is signed in: what a login or a cookie import leaves.
export const studioSignInRecord = (accountId: string): BackendRead<boolean> =>
  backendRead(`sign-in:${accountId}`, async () => checked(await api.youtubeStudioStatus(accountId)).authenticated === true);
