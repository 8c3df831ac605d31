import { isTrackedJob } from "../../app/jobPoll";
import { failureSaid, said, told, type Message } from "../../i18n/message";
import { changes } from "../../services/changes";
import { readAgain } from "../../services/commandRule";
import { followJob } from "../../services/following";
import { startJob } from "../../services/jobStarts";
import { dropKeptJob, keepJob, keptJobs } from "../../services/keptJobs";
import { ACCOUNTS, api, studioSignInRecord } from "../../services/pageApi";
import { textOf } from "../../services/readers";
import { isRecord } from "../../services/records";
import { isDesktopShell } from "../../services/shellBridge";
import { loginStatus, loginTokenFromViewerPath } from "./youtubeAccounts";

// The accounts' logins and cookie imports the page follows. They belong to
// no view: a job goes on being followed after the tab or the page is left,
// and is kept where a reload finds it, so no second login or import of the
// account is offered while one runs. Each job writes only its own account's
// status text; the tab shows those texts whenever it is there.
const KEPT_KIND = "account";
const POLL_MS = 1_000;

// The key of the start of an account's login or cookie import.
export const accountJobKey = (accountId: string) => `account-job:${accountId}`;

export type AccountJobKind = "login" | "cookies";

const followed = new Map<string, string>();
const texts = new Map<string, Message>();
// The login the user can finish with "Verify login": one at a time, a new
// login replacing it.
let pending: { accountId: string; token: string } | null = null;

const jobChanges = changes();
const textListeners = new Set<(accountId: string, text: Message) => void>();
const reloaders = new Set<() => Promise<void>>();
const changed = jobChanges.changed;

export function subscribeAccountJobs(listener: () => void): () => void {
  restoreKept();
  return jobChanges.subscribe(listener);
}

export const accountJobsVersion = jobChanges.version;

// A followed job's newest text for its account, handed to the tab that shows it.
export function onAccountText(listener: (accountId: string, text: Message) => void): () => void {
  textListeners.add(listener);
  return () => {
    textListeners.delete(listener);
  };
}

// The tab's own load of the accounts, which shows itself, for when a job
// completes while the tab is there.
export function onAccountJobCompleted(reload: () => Promise<void>): () => void {
  reloaders.add(reload);
  return () => {
    reloaders.delete(reload);
  };
}

export function setAccountText(accountId: string, text: Message): void {
  texts.set(accountId, text);
  for (const listener of [...textListeners]) listener(accountId, text);
}

export function accountTexts(): Record<string, Message> {
  restoreKept();
  return Object.fromEntries(texts);
}

// Whether a login or cookie import of the account is followed.
export function accountJobRuns(accountId: string): boolean {
  restoreKept();
  return followed.has(accountId);
}

export function pendingLogin(): { accountId: string; token: string } | null {
  restoreKept();
  return pending;
}

export function clearPendingLogin(login: { accountId: string; token: string }): void {
  if (pending !== login) return;
  pending = null;
  changed();
}

// Follows the account's job until it ends; `token` names a login the user
// finishes with "Verify login".
// A newer login or import of the account replaces the one followed before:
// that one is no longer followed, nor kept for a reload.
export function followAccountJob(accountId: string, jobId: string, kind: AccountJobKind, token: string | null): void {
  restoreKept();
  const replaced = followed.get(accountId);
  if (replaced !== undefined && replaced !== jobId) dropKeptJob(replaced);
  keepJob({ kind: KEPT_KIND, job: jobId, account: accountId, started: kind, token: token ?? "" });
  if (token) pending = { accountId, token };
  followed.set(accountId, jobId);
  changed();
  void follow(accountId, jobId);
}

// A login or cookie import is a start: sent once, and when its answer is
// lost, the jobs and the account's sign-in are read instead of sending it
// again. The job it made is followed, wherever the user goes; one that
// ended meanwhile shows the account as signed in. Resolves with the
// answer when the start made a job, else null.
export async function startAccountJob(accountId: string, kind: AccountJobKind, send: () => Promise<unknown>): Promise<{ answer: unknown } | null> {
  const start = await startJob({
    key: accountJobKey(accountId),
    records: [ACCOUNTS],
    send,
    // The frame follows renders and searches; any other job that was not
    // running before may be this one.
    made: (job) => !isTrackedJob(job),
    leaves: { record: studioSignInRecord(accountId), found: (before, after) => (!before && after ? true : null) },
    withoutJob: said(kind === "login" ? "settings.youtubeLoginStartFailed" : "ui.unknownError"),
  });
  if (start.kind === "busy") return null;
  if (start.kind === "failed") throw start.error;
  if (start.kind === "ended") {
    setAccountText(accountId, said("ui.authenticated"));
    return null;
  }
  const viewerPath = isRecord(start.answer) && isRecord(start.answer.login_session) ? (textOf(start.answer.login_session.viewer_path) ?? "") : "";
  const token = kind === "login" && (isDesktopShell() || !viewerPath) ? loginTokenFromViewerPath(viewerPath) : "";
  followAccountJob(accountId, start.id, kind, token || null);
  return start.answer === undefined ? null : { answer: start.answer };
}

async function follow(accountId: string, jobId: string): Promise<void> {
  const replaced = () => followed.get(accountId) !== jobId;
  try {
    const end = await followJob(jobId, api.job, (job) => setAccountText(accountId, told(job.message || job.status)), POLL_MS, replaced);
    if ("gone" in end) {
      setAccountText(accountId, told(end.gone.message));
      return;
    }
    if (!("ended" in end)) return;
    const job = end.ended;
    if (job.status !== "complete") {
      setAccountText(accountId, told(job.error || job.status));
      return;
    }
    // The accounts are loaded again: by the tab when it is there, else
    // read so that the next view of them finds them.
    if (reloaders.size > 0) await Promise.all([...reloaders].map((reload) => reload()));
    else await readAgain(ACCOUNTS);
    try {
      setAccountText(accountId, loginStatus(await api.youtubeStudioStatus(accountId)));
    } catch (error) {
      setAccountText(accountId, failureSaid(error));
    }
  } finally {
    dropKeptJob(jobId);
    if (followed.get(accountId) === jobId) followed.delete(accountId);
    changed();
  }
}

// The jobs kept before the page was loaded again are followed on, once, as
// soon as anything asks about them.
let restored = false;
function restoreKept(): void {
  if (restored) return;
  restored = true;
  for (const kept of keptJobs(KEPT_KIND)) {
    const accountId = kept.account;
    if (!accountId || followed.has(accountId)) {
      dropKeptJob(kept.job);
      continue;
    }
    if (kept.started === "login" && kept.token) pending = { accountId, token: kept.token };
    // Asked while a view draws: nothing is told until the first read.
    followed.set(accountId, kept.job);
    void follow(accountId, kept.job);
  }
}
