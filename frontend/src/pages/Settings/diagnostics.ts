import type { DependencyStatus, DiagnosticsReport } from "../../services/records";

export const DIAGNOSTICS_POLL_MS = 10_000;
export const RUNTIME_TOOLS = ["ffmpeg", "ffprobe", "deno", "yt_dlp"] as const;

type Maybe<T> = T | null | undefined;

const GB = 1024 ** 3;
const MB = 1024 ** 2;

export function formatBytes(bytes: Maybe<number>): string {
  if (typeof bytes !== "number" || !Number.isFinite(bytes)) return "-";
  const gigabytes = bytes / GB;
  if (gigabytes >= 10) return `${gigabytes.toFixed(0)} GB`;
  if (gigabytes >= 1) return `${gigabytes.toFixed(1)} GB`;
  return `${(bytes / MB).toFixed(0)} MB`;
}

export function formatUptime(seconds: Maybe<number>): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds === 0) return "-";
  const days = Math.floor(seconds / 86_400);
  const hours = Math.floor((seconds - days * 86_400) / 3_600);
  return days >= 1 ? `${days}d ${hours}h` : `${hours}h`;
}

const shown = (value: unknown) => (value === undefined || value === null ? "-" : String(value));

function formatDateTime(value: string): string {
  const moment = new Date(value);
  return Number.isNaN(moment.getTime()) ? value : moment.toLocaleString();
}

export interface Tile {
  title: string;
  text: string;
}

// The tiles' words are plain English in every language, as the backend's
// figures are; only the storage choice the Storage tab names is translated
// (`localOnly`, that tab's text for it).
export function diagnosticsTiles(report: DiagnosticsReport | null, localOnly: string): Tile[] {
  const host = report?.host;
  const own = report?.quorvel;
  const usage = (use: NonNullable<DiagnosticsReport["host"]>["memory"]) =>
    `${formatBytes(use?.used_bytes)} / ${formatBytes(use?.total_bytes)} · ${shown(use?.percent)}%`;
  const ffmpeg = report?.media_processes?.ffmpeg;
  const storage = report?.storage;
  const ingress = report?.ingress;
  const maintenance = report?.maintenance;
  const r2 = storage?.enabled ? (storage.reachable ? "Healthy" : "Unavailable") : localOnly;
  return [
    { title: "CPU", text: `${shown(host?.cpu_percent)}% · ${shown(host?.cpu_cores)} cores` },
    { title: "Memory", text: usage(host?.memory) },
    { title: "Disk", text: usage(host?.disk) },
    { title: "Jobs", text: `${shown(own?.active_jobs)} active · ${shown(own?.running_jobs)} running` },
    { title: "FFmpeg", text: `${shown(ffmpeg)} active process${ffmpeg === 1 ? "" : "es"}` },
    { title: "R2", text: `${r2} · ${storage?.pending_deletions ?? 0} pending delete` },
    {
      title: "Tunnel",
      text: `${ingress?.quorvel_tunnel_service_active ? "Connected" : "Not connected"} · public ${
        ingress?.public?.healthy ? "healthy" : "unhealthy"
      }`,
    },
    {
      title: "Cleanup",
      text: `${maintenance?.last_success_at ? formatDateTime(maintenance.last_success_at) : "Not run"} · ${formatBytes(
        maintenance?.freed_bytes,
      )} freed`,
    },
    { title: "Backend", text: `${shown(own?.backend_revision)} · uptime ${formatUptime(own?.backend_uptime_seconds)}` },
  ];
}

export function currentJobText(report: DiagnosticsReport | null): string | null {
  const job = report?.quorvel?.current_job;
  if (!job) return null;
  const progress = typeof job.progress === "number" ? Math.round(job.progress * 100) : 0;
  return `Current job: ${job.type || "job"} · ${job.stage || "running"} · ${progress}%`;
}

export function cleanupErrorText(report: DiagnosticsReport | null): string | null {
  const error = report?.maintenance?.last_error;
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
    const entry = dependencies[name];
    return {
      name,
      path: typeof entry?.path === "string" && entry.path !== "" ? entry.path : null,
      hint: typeof entry?.hint === "string" && entry.hint !== "" ? entry.hint : null,
      installed: entry?.installed === true,
    };
  });
}
