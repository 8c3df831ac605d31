import { boundedText } from "../../services/boundedText";
import { countOf, numberOf, textOf } from "../../services/readers";
import { dateOf, isMissing, shownValue, UNKNOWN } from "../../services/pageReaders";
import { isRecord, type DependencyStatus, type DiagnosticsReport } from "../../services/records";

export const DIAGNOSTICS_POLL_MS = 10_000;
export const RUNTIME_TOOLS = ["ffmpeg", "ffprobe", "deno", "yt_dlp"] as const;

type Maybe<T> = T | null | undefined;

const GB = 1024 ** 3;
const MB = 1024 ** 2;

// The report is read member by member: a figure that does not read as one
// (an object, a word where a number belongs, a negative size, count or time,
// a date that is none) shows as unknown, and a text is shown bounded.
const section = (value: unknown): Record<string, unknown> => (isRecord(value) ? value : {});
// A size, a share or a time: a number, not negative.
const amount = (value: unknown): number | undefined => {
  const number = numberOf(value);
  return number !== undefined && number >= 0 ? number : undefined;
};
const words = (value: unknown): string | undefined => {
  const text = textOf(value);
  return text ? boundedText(text) : undefined;
};

export function formatBytes(value: Maybe<number>): string {
  const bytes = amount(value);
  if (bytes === undefined) return "-";
  const gigabytes = bytes / GB;
  if (gigabytes >= 10) return `${gigabytes.toFixed(0)} GB`;
  if (gigabytes >= 1) return `${gigabytes.toFixed(1)} GB`;
  return `${(bytes / MB).toFixed(0)} MB`;
}

export function formatUptime(value: Maybe<number>): string {
  const seconds = amount(value);
  if (seconds === undefined || seconds === 0) return "-";
  const days = Math.floor(seconds / 86_400);
  const hours = Math.floor((seconds - days * 86_400) / 3_600);
  return days >= 1 ? `${days}d ${hours}h` : `${hours}h`;
}

const shown = (value: unknown) => shownValue(value, amount, UNKNOWN);
const counted = (value: unknown, missing = UNKNOWN) => shownValue(value, countOf, missing);

// The moment housekeeping last ran: "Not run" when it never did.
function lastRun(value: unknown): string {
  if (isMissing(value) || value === "") return "Not run";
  return shownValue(value, dateOf, UNKNOWN, (moment) => moment.toLocaleString());
}

export interface Tile {
  title: string;
  text: string;
}

// The tiles' words are plain English in every language, as the backend's
// figures are; only the storage choice the Storage tab names is translated
// (`localOnly`, that tab's text for it).
export function diagnosticsTiles(report: DiagnosticsReport | null, localOnly: string): Tile[] {
  const host = section(report?.host);
  const own = section(report?.quorvel);
  const usage = (value: unknown) => {
    const use = section(value);
    return `${formatBytes(amount(use.used_bytes))} / ${formatBytes(amount(use.total_bytes))} · ${shown(use.percent)}%`;
  };
  const ffmpeg = section(report?.media_processes).ffmpeg;
  const storage = section(report?.storage);
  const ingress = section(report?.ingress);
  const maintenance = section(report?.maintenance);
  const r2 = storage.enabled === true ? (storage.reachable === true ? "Healthy" : "Unavailable") : localOnly;
  return [
    { title: "CPU", text: `${shown(host.cpu_percent)}% · ${counted(host.cpu_cores)} cores` },
    { title: "Memory", text: usage(host.memory) },
    { title: "Disk", text: usage(host.disk) },
    { title: "Jobs", text: `${counted(own.active_jobs)} active · ${counted(own.running_jobs)} running` },
    { title: "FFmpeg", text: `${counted(ffmpeg)} active process${countOf(ffmpeg) === 1 ? "" : "es"}` },
    { title: "R2", text: `${r2} · ${counted(storage.pending_deletions, "0")} pending delete` },
    {
      title: "Tunnel",
      text: `${ingress.quorvel_tunnel_service_active === true ? "Connected" : "Not connected"} · public ${
        section(ingress.public).healthy === true ? "healthy" : "unhealthy"
      }`,
    },
    {
      title: "Cleanup",
      text: `${lastRun(maintenance.last_success_at)} · ${formatBytes(amount(maintenance.freed_bytes))} freed`,
    },
    { title: "Backend", text: `${words(own.backend_revision) ?? "-"} · uptime ${formatUptime(amount(own.backend_uptime_seconds))}` },
  ];
}

export function currentJobText(report: DiagnosticsReport | null): string | null {
  const job = section(report?.quorvel).current_job;
  if (!isRecord(job)) return null;
  const progress = shownValue(job.progress, (value) => {
    const share = numberOf(value);
    return share !== undefined && share >= 0 && share <= 1 ? Math.round(share * 100) : undefined;
  }, "0");
  return `Current job: ${words(job.type) ?? "job"} · ${words(job.stage) ?? "running"} · ${progress}%`;
}

export function cleanupErrorText(report: DiagnosticsReport | null): string | null {
  const error = words(section(report?.maintenance).last_error);
  return error ? `Cleanup error: ${error}` : null;
}

export interface ToolRow {
  name: string;
  path: string | null;
  hint: string | null;
  installed: boolean;
}

export function toolRows(dependencies: Record<string, Maybe<DependencyStatus>>): ToolRow[] {
  return RUNTIME_TOOLS.map((name) => {
    const entry = section(dependencies[name]);
    return { name, path: words(entry.path) ?? null, hint: words(entry.hint) ?? null, installed: entry.installed === true };
  });
}
