import {
  readDependencies,
  type AppConfig,
  type FindHighlightsBody,
  type GamingCompilationBody,
  type Job,
  type JobAnswer,
  type JobsAnswer,
  type ManualHighlightsBody,
  type UpdateState,
} from "./records";
import { boundedText, SHOWN_MESSAGE_CHARS } from "./boundedText";
import { noteAnswered } from "./backendReach";
import { BACKEND_FETCH } from "./fetchMode";
import { askedNow, type AskedAt } from "./libraryCache";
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

// What a reader made of an answer: none means the answer could not be used,
// which is a failed read like any other.
export function checked<T>(value: T | null | undefined): T {
  if (value === null || value === undefined) throw new Error(UNEXPECTED_RESPONSE_MESSAGE);
  return value;
}

// A type error on purpose: withRetry keeps trying on the type-error family,
// which is also what fetch throws when nothing listens.
// A request that got no answer within its time limit; it was given up, so
// nothing of it is sent later.
export class RequestTimeoutError extends Error {
  constructor() {
    super(TIMEOUT_MESSAGE);
    this.name = "RequestTimeoutError";
  }
}

export class BackendUnreachableError extends TypeError {
  constructor(cause?: unknown) {
    super(UNREACHABLE_MESSAGE, cause === undefined ? undefined : { cause });
    this.name = "BackendUnreachableError";
  }
}

// The backend answered, and refused: its status says what the answer was
// about, which a failure to get any answer never does.
export class BackendAnswerError extends Error {
  readonly status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = "BackendAnswerError";
    this.status = status;
  }
}

// How long a request may take when the backend's contract names no bound of
// its own for it: a command (anything that sends), and a read of a record.
// Every request the page makes goes through `request`, which always arms
// one of them, so none can wait for good.
// A command given up after this has an unknown outcome, and what it may have
// changed is read again.
export const COMMAND_TIMEOUT_MS = 60_000;
// A read's bound only catches a read that never ends. A backend busy
// rendering answers late, and inside the shell each address it has not
// been asked for lately costs a preflight first, as long again; a read
// given up before then would call a busy backend a dead one.
export const READ_TIMEOUT_MS = COMMAND_TIMEOUT_MS;

export interface RequestOptions extends RequestInit {
  // The backend's own bound for this request, where its contract names one.
  timeoutMs?: number;
}

function defaultBound(method: string | undefined): number {
  const name = (method ?? "GET").toUpperCase();
  return name === "GET" || name === "HEAD" ? READ_TIMEOUT_MS : COMMAND_TIMEOUT_MS;
}

// One request and its whole answer. A connection that fails while the answer
// is on its way (cut in the middle of the body) is no answer at all, the
// same as one that fails before it.
async function answerOf<T>(path: string, init: RequestInit): Promise<T> {
  const headers = new Headers({ "Content-Type": "application/json" });
  new Headers(init.headers).forEach((value, name) => headers.set(name, value));
  let response: Response;
  let text: string;
  try {
    response = await fetch(baseUrl + path, { ...init, headers, ...BACKEND_FETCH });
    noteAnswered();
    text = await response.text();
  } catch (failure) {
    throw new BackendUnreachableError(failure);
  }
  let parsed: unknown = null;
  if (text !== "") {
    try {
      parsed = JSON.parse(text);
    } catch {
      if (response.ok) throw new Error(UNEXPECTED_RESPONSE_MESSAGE);
      throw new BackendAnswerError(`Quorvel's backend answered with an error (HTTP ${response.status}).`, response.status);
    }
  }
  if (!response.ok) {
    const error = parsed !== null && typeof parsed === "object" ? (parsed as { error?: unknown }).error : undefined;
    throw new BackendAnswerError(typeof error === "string" ? boundedText(error, SHOWN_MESSAGE_CHARS) : `HTTP ${response.status}`, response.status);
  }
  return parsed as T;
}

// Aborted, answer and all, once its bound has passed; the caller's own
// signal (a view that is gone) ends it too, and then it is no time-out.
export async function request<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  const { timeoutMs, signal: given, ...init } = options;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs ?? defaultBound(init.method));
  const forward = () => controller.abort();
  if (given?.aborted) controller.abort();
  else given?.addEventListener("abort", forward);
  try {
    return await answerOf<T>(path, { ...init, signal: controller.signal });
  } catch (error) {
    if (controller.signal.aborted && !given?.aborted) throw new RequestTimeoutError();
    throw error;
  } finally {
    clearTimeout(timer);
    given?.removeEventListener("abort", forward);
  }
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

export function resolveUrl(path: string): string {
  return /^https?:\/\//i.test(path) ? path : baseUrl + path;
}

export const enc = encodeURIComponent;

export function jsonBody(body: unknown): RequestInit {
  return { method: "POST", body: JSON.stringify(body) };
}

export const EMPTY_OBJECT: RequestInit = { method: "POST", body: "{}" };
export const POST: RequestInit = { method: "POST" };
export const DELETE: RequestInit = { method: "DELETE" };

// What a call answers: the record named, or null for an empty answer body.
export type Answer<T> = Promise<T | null>;
// An answer no page reads.
export type Unread = Promise<unknown>;

// A page's first read may start before the page renders (the frame starts it
// with the page's module); the page's own call for the same address then
// takes that answer instead of asking again. An answer nobody took soon is
// dropped, so later calls always ask afresh.
export const WARM_READ_LIFETIME_MS = 2_000;
// `asked`: when it went out, which is what a list answer is checked against
// for deletions (see libraryCache), not when the page took it.
export interface WarmAnswer {
  answer: Promise<unknown>;
  asked: AskedAt;
}
const warmReads = new Map<string, WarmAnswer & { at: number }>();

// `read` asks for it where the page's own call would not ask on the page (a
// job's answer, which a worker reads).
// Bounded like the page's own read, so taking it never waits longer than
// asking afresh would.
export function warmRead(path: string, read: () => Promise<unknown> = () => request<unknown>(path)): void {
  const asked = askedNow();
  const answer = read();
  answer.catch(() => {
    // The page's own call reports it.
  });
  warmReads.set(path, { at: Date.now(), answer, asked });
}

export function takeWarmRead(path: string): WarmAnswer | null {
  const warm = warmReads.get(path);
  if (!warm) return null;
  warmReads.delete(path);
  return Date.now() - warm.at <= WARM_READ_LIFETIME_MS ? warm : null;
}

export const get = <T>(path: string, init?: RequestOptions): Answer<T> =>
  (takeWarmRead(path)?.answer as Answer<T> | undefined) ?? request<T | null>(path, init);

export const post = <T>(path: string, body: RequestOptions): Answer<T> => request<T | null>(path, body);

// How long a read of the settings may take.
export const CONFIG_TIMEOUT_MS = READ_TIMEOUT_MS;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// The settings the backend stores, or a failure: an answer without an object
// in `config` holds no settings, and taking it for them would have every form
// show defaults and every save write them over what is stored.
export async function readConfig(): Promise<AppConfig> {
  const answer = await request<unknown>("/api/config", { timeoutMs: CONFIG_TIMEOUT_MS });
  if (!isRecord(answer) || !isRecord(answer.config)) throw new Error(UNEXPECTED_RESPONSE_MESSAGE);
  return answer.config;
}

// The calls the start makes before and while Home shows. Pages take the whole
// table from pageApi, which keeps the rest (and the readers of their answers)
// out of what loads first.
export const api = {
  health: (): Unread => request("/api/health"),
  config: readConfig,
  saveConfig: (config: AppConfig): Unread => request("/api/config", jsonBody({ config })),
  updateState: (init?: RequestInit) => get<UpdateState>("/api/update/state", init),
  dependencies: async (signal?: AbortSignal) => readDependencies(await get("/api/dependencies", { signal })),
  activeJobs: (signal?: AbortSignal) => get<JobsAnswer>("/api/jobs/active", { signal }),
  job: (id: string, signal?: AbortSignal) => get<Job>(`/api/jobs/${id}`, { signal }),
  findHighlights: (body: FindHighlightsBody) => post<JobAnswer>("/api/highlights/find", jsonBody(body)),
  createManualHighlights: (body: ManualHighlightsBody) => post<JobAnswer>("/api/highlights/manual", jsonBody(body)),
  createGamingCompilation: (body: GamingCompilationBody) =>
    post<JobAnswer>("/api/gaming/compilation", jsonBody(body)),
};
