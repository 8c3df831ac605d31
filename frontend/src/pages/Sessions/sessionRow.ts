// One row of the sessions list, read from a backend summary that may lack
// any member or carry it with the wrong type.
import type { SessionSummary } from "../../services/records";

export interface SessionRow {
  id: string;
  title: string;
  statusLine: string;
  resumable: boolean;
  hasLogs: boolean;
}

const count = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const text = (value: unknown): string => (value === undefined || value === null ? "" : String(value));

export function statusLine(summary: Pick<SessionSummary, "status" | "clips_processed" | "clips_total">): string {
  const status = text(summary.status) || "unknown";
  const processed = count(summary.clips_processed);
  const total = count(summary.clips_total);
  if (total > 0) return `${status} · ${processed}/${total}`;
  if (processed > 0) return `${status} · ${processed}`;
  return status;
}

export function sessionRow(summary: SessionSummary): SessionRow {
  const id = text(summary.id);
  return {
    id,
    title: text(summary.title) || id,
    statusLine: statusLine(summary),
    resumable: summary.resumable === true && count(summary.resumable_clips) > 0,
    hasLogs: text(summary.last_job_status) !== "",
  };
}
