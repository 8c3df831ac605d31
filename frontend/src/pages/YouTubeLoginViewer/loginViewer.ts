import { normaliseLoginSession } from "../../services/pageRecords";
import type { LoginSession } from "../../services/records";

const TERMINAL = new Set(["authenticated", "error", "expired", "cancelled"]);

export function isTerminal(status: string | undefined): boolean {
  return status !== undefined && TERMINAL.has(status);
}

export function loginTokenFromSearch(search: string): string {
  return new URLSearchParams(search).get("token") ?? "";
}

export function vncSocketUrl(location: { protocol: string; host: string }, token: string): string {
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  return `${scheme}//${location.host}/api/youtube/studio/login-sessions/${encodeURIComponent(token)}/vnc`;
}

export interface ViewerState {
  error: string | null;
  session: LoginSession | null;
  statusText: string;
}

// The session is the backend's answer as it came: read through the
// normaliser so a member of another type is never shown.
export function mainStatusLine(state: ViewerState): string {
  return state.error ?? (normaliseLoginSession(state.session)?.detail || state.statusText);
}

// The account the header names, once the backend has said which.
export function accountLine(session: LoginSession | null): string {
  return normaliseLoginSession(session)?.account_id || "Preparing account";
}

export function hasEnded(state: ViewerState): boolean {
  return state.error !== null || isTerminal(normaliseLoginSession(state.session)?.status);
}

// The finish button comes back as soon as the backend says it is doing
// something other than closing Chrome; answers the new status text then.
export function finishingRelease(finishing: boolean, session: LoginSession | null): string | null {
  const read = normaliseLoginSession(session);
  if (!finishing || read?.status !== "active") return null;
  return read.detail.startsWith("Finishing Chrome") ? null : read.detail;
}
