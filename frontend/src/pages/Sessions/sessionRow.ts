// One row of the sessions list, read from a backend summary that may lack
// any member or carry it with the wrong type.
import { boundedText, SHOWN_LIST_ITEMS, SHOWN_MESSAGE_CHARS } from "../../services/boundedText";
import { countOf, idOf, textOf } from "../../services/readers";
import { isResumable } from "../../services/pageApi";
import { isMissing, shownValue } from "../../services/pageReaders";
import { asLogLine, isRecord, type SessionLastJob, type SessionSummary } from "../../services/records";

export interface SessionRow {
  id: string;
  title: string;
  statusLine: string;
  resumable: boolean;
  hasLogs: boolean;
}

// What the diagnostics dialog shows: the row's title and its last job, none
// while it loads or when the session has none.
export interface Diagnostics {
  title: string;
  lastJob: SessionLastJob | null;
}

// A session's last job as the dialog draws it: its status and error bounded,
// and the newest lines of its log, where a failure is told.
export function readLastJob(value: unknown): SessionLastJob | null {
  if (!isRecord(value)) return null;
  const logs = Array.isArray(value.logs) ? value.logs.slice(-SHOWN_LIST_ITEMS).map(asLogLine) : [];
  const error = textOf(value.error);
  return {
    status: boundedText(text(value.status)),
    error: error === undefined ? null : boundedText(error, SHOWN_MESSAGE_CHARS),
    logs,
  };
}

// A missing count is 0; one that does not read is 0 for what the row offers
// and shown as unknown.
const count = (value: unknown): number => countOf(value) ?? 0;
const unread = (value: unknown): boolean => !isMissing(value) && countOf(value) === undefined;
const shownCount = (value: unknown): string => shownValue(value, countOf, "0");
// The session's state is free text; a number is written out.
const text = (value: unknown): string => idOf(value) ?? "";

export function statusLine(summary: Pick<SessionSummary, "status" | "clips_processed" | "clips_total">): string {
  const status = boundedText(text(summary.status)) || "unknown";
  const { clips_processed: processed, clips_total: total } = summary;
  if (count(total) > 0 || unread(total)) return `${status} · ${shownCount(processed)}/${shownCount(total)}`;
  if (count(processed) > 0 || unread(processed)) return `${status} · ${shownCount(processed)}`;
  return status;
}

export function sessionRow(summary: SessionSummary): SessionRow {
  const id = text(summary.id);
  return {
    id,
    title: boundedText(text(summary.title) || id),
    statusLine: statusLine(summary),
    resumable: isResumable(summary),
    hasLogs: text(summary.last_job_status) !== "",
  };
}

// The rows of a sessions answer; none when it holds no list. Entries that are
// not objects or have no id cannot be opened or deleted and are left out.
export function sessionRows(answer: unknown): SessionRow[] | null {
  if (answer === null || typeof answer !== "object" || Array.isArray(answer)) return null;
  const list = (answer as { sessions?: unknown }).sessions;
  if (!Array.isArray(list)) return null;
  // One pass: a long history holds thousands of entries.
  const rows: SessionRow[] = [];
  for (const entry of list as unknown[]) {
    if (entry === null || typeof entry !== "object" || Array.isArray(entry)) continue;
    const row = sessionRow(entry as SessionSummary);
    if (row.id !== "") rows.push(row);
  }
  return rows;
}
