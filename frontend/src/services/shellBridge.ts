// The page's only door to the desktop shell. The shell defines its transport
// at document start; in a plain browser it is absent and every wrapper below
// falls back to what a web page can do on its own.

import { boundedText, SHOWN_MESSAGE_CHARS } from "./boundedText";
import { COMMAND_TIMEOUT_MS, READ_TIMEOUT_MS, RequestTimeoutError } from "./client";
import { BACKEND_FETCH } from "./fetchMode";
import { failureText } from "./readers";
import { acceptedRemoteUrl } from "./remoteUrl";

export interface RestartResult {
  ok: boolean;
  state: string;
  detail: string;
  waited_ms: number;
}

// The saved report's path is only drawn, beside the page's words.
export type StartupLogResult = { status: "saved"; path: string } | { status: "copied" } | { status: "failed" };

export interface DownloadFinishedPayload {
  url: string;
  path: string; // "" when the web view reported no file
  success: boolean;
}

export interface FolderDialogOptions {
  defaultPath?: string;
  title: string;
}

interface ShellTransport {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: (payload: unknown) => void): Promise<() => void>;
}

const SHELL_GLOBAL = "__QUORVEL_SHELL__";

function transport(): ShellTransport | null {
  if (typeof window === "undefined" || !(SHELL_GLOBAL in window)) return null;
  return (window as unknown as Record<string, ShellTransport>)[SHELL_GLOBAL] ?? null;
}

export function isDesktopShell(): boolean {
  return transport() !== null;
}

// How long the page waits for the shell's answer to each call it makes. A
// restart may wait 150 s for the backend it launched, after it stopped the
// old one, cleared the port and refreshed the tools. The folder dialog waits
// for the user, and an install that starts ends the program: neither answer
// is given up on, since giving up on an install would let the page act on a
// backend the install has stopped.
const SHELL_CALL_BOUNDS = {
  restart_backend: 150_000 + COMMAND_TIMEOUT_MS,
  set_download_dir: COMMAND_TIMEOUT_MS,
  reveal_download: COMMAND_TIMEOUT_MS,
  scrape_startup_logs: COMMAND_TIMEOUT_MS,
  "shell/open": COMMAND_TIMEOUT_MS,
  update_helper_status: READ_TIMEOUT_MS,
  "dialog/open": null,
  install_update: null,
} as const satisfies Record<string, number | null>;

export type ShellCall = keyof typeof SHELL_CALL_BOUNDS;

export async function invokeShell<T = unknown>(name: ShellCall, args: Record<string, unknown> = {}): Promise<T> {
  const shell = transport();
  if (!shell) throw new Error("no desktop shell");
  const bound = SHELL_CALL_BOUNDS[name];
  let timer: ReturnType<typeof setTimeout> | undefined;
  const givenUp = new Promise<never>((_resolve, reject) => {
    if (bound !== null) timer = setTimeout(() => reject(new RequestTimeoutError()), bound);
  });
  try {
    return (await Promise.race([shell.invoke(name, args), givenUp])) as T;
  } catch (reason) {
    if (reason instanceof RequestTimeoutError) throw reason;
    throw new Error(failureText(reason));
  } finally {
    clearTimeout(timer);
  }
}

export async function listenShell(event: string, callback: (payload: unknown) => void): Promise<(() => void) | null> {
  const shell = transport();
  if (!shell) return null;
  return shell.listen(event, callback);
}

export async function openExternal(url: string): Promise<void> {
  if (!url) return;
  if (isDesktopShell()) {
    await invokeShell("shell/open", { path: url });
    return;
  }
  const accepted = acceptedRemoteUrl(url);
  if (accepted === null) throw new Error("refused to open an address that is not https");
  window.open(accepted, "_blank", "noopener,noreferrer");
}

// Callers offer the dialog only inside the shell; a plain browser gets "cancelled".
export async function openFolderDialog(options: FolderDialogOptions): Promise<string | null> {
  if (!isDesktopShell()) return null;
  const chosen = await invokeShell<unknown>("dialog/open", {
    directory: true,
    multiple: false,
    defaultPath: options.defaultPath,
    title: options.title,
  });
  return typeof chosen === "string" ? chosen : null;
}

export async function restartBackend(): Promise<RestartResult> {
  if (!isDesktopShell()) return { ok: false, state: "failed", detail: "no desktop shell", waited_ms: 0 };
  try {
    const answer = await invokeShell<Partial<RestartResult> | null>("restart_backend");
    return {
      ok: answer?.ok === true,
      state: typeof answer?.state === "string" ? answer.state : "failed",
      detail: typeof answer?.detail === "string" ? answer.detail : "",
      waited_ms: typeof answer?.waited_ms === "number" ? answer.waited_ms : 0,
    };
  } catch (error) {
    return { ok: false, state: "failed", detail: failureText(error), waited_ms: 0 };
  }
}

// Answers what the shell stored ("" when cleared); rejects with the shell's
// refusal so the page that changed the folder can tell the user.
export async function syncDownloadDir(path: string): Promise<string | null> {
  if (!isDesktopShell()) return null;
  const trimmed = path.trim();
  const stored = await invokeShell<unknown>("set_download_dir", { path: trimmed === "" ? null : trimmed });
  return typeof stored === "string" ? stored : "";
}

export async function revealDownload(path: string): Promise<void> {
  if (!isDesktopShell() || !path) throw new Error("revealing a download needs the desktop app");
  await invokeShell("reveal_download", { path });
}

export async function listenDownloadFinished(
  callback: (payload: DownloadFinishedPayload) => void,
): Promise<(() => void) | null> {
  return listenShell("download-finished", (payload) => callback(payload as DownloadFinishedPayload));
}

const SUPPORT_LOG_PATH = "/api/license/support-log";

// Inside the shell this address belongs to the embedded files, which answer
// unknown paths with the page itself; only a plain-text answer is a log.
function looksLikeDocument(text: string): boolean {
  return /^\s*<(!doctype\s+html|html[\s>])/i.test(text);
}

export async function fetchSupportLog(): Promise<string | null> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), READ_TIMEOUT_MS);
  try {
    const response = await fetch(new URL(SUPPORT_LOG_PATH, window.location.href).toString(), { signal: controller.signal, ...BACKEND_FETCH });
    if (!response.ok) return null;
    const type = (response.headers.get("Content-Type") ?? "").toLowerCase();
    if (type !== "" && !type.startsWith("text/plain")) return null;
    const text = await response.text();
    if (text.trim() === "" || looksLikeDocument(text)) return null;
    return text;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

export async function saveStartupLog(): Promise<StartupLogResult> {
  if (isDesktopShell()) {
    try {
      const path = await invokeShell<unknown>("scrape_startup_logs");
      return { status: "saved", path: typeof path === "string" ? boundedText(path, SHOWN_MESSAGE_CHARS) : "" };
    } catch {
      // The support log is the fallback.
    }
  }
  const text = await fetchSupportLog();
  if (text === null) return { status: "failed" };
  try {
    await navigator.clipboard.writeText(text);
    return { status: "copied" };
  } catch {
    return { status: "failed" };
  }
}
