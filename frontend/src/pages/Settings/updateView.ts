// What the software update section shows for an update state: the rules of
// the screen, kept apart from React so every state can be checked by a table.
import { isMissing } from "../../services/pageReaders";
import { placedOf } from "../../services/readers";
import { formatUpdateSize, type UpdateState } from "../../services/records";

export const UPDATE_POLL_MS = 700;

// While the backend is in one of these, the section asks again on its own.
const POLLED = new Set(["DOWNLOADING", "VERIFYING", "INSTALLING", "HEALTH_CHECK"]);

export function isPolledState(code: unknown): boolean {
  return typeof code === "string" && POLLED.has(code);
}

export function failureMessageKey(code: unknown): string {
  switch (code) {
    case "signature_invalid":
      return "ui.updateFailedSignature";
    case "artifact_hash_invalid":
    case "component_hash_invalid":
      return "ui.updateFailedHash";
    case "apply_failed":
      return "ui.updateFailedApply";
    default:
      return "ui.updateFailedDownload";
  }
}

export type UpdatePanel =
  | {
      kind: "available";
      current: string;
      target: string;
      changelog: string[];
      ffmpeg: boolean;
      disk: { required: string; available: string } | null;
      size: string;
      canDownload: boolean;
    }
  | { kind: "superseding"; version: string; fraction: number }
  | { kind: "progress"; titleKey: string; done: string; total: string; fraction: number }
  | { kind: "ready"; size: string; canRestart: boolean; desktopOnly: boolean }
  | { kind: "installing"; lineKey: string }
  | { kind: "installed"; version: string }
  | { kind: "rollback" }
  | { kind: "failed"; messageKey: string }
  | { kind: "latest" }
  | { kind: "unknown" }
  | { kind: "checkFailed" };

export interface UpdateViewModel {
  version: string | null;
  badgeKey: string | null;
  polling: boolean;
  panels: UpdatePanel[];
}

const BADGES: Record<string, string> = {
  AVAILABLE: "ui.updateAvailable",
  READY: "ui.updateReadyTitle",
  NO_UPDATE: "ui.upToDate",
};

const fraction = (percent: number | null | undefined) => (percent ?? 0) / 100;
const shownAsSent = (value: unknown) => (isMissing(value) ? "?" : placedOf(value));

export function updateView(state: UpdateState | null, { later, inShell }: { later: boolean; inShell: boolean }): UpdateViewModel {
  if (!state) return { version: null, badgeKey: null, polling: false, panels: [{ kind: "unknown" }] };
  const code = state.state;
  const panels: UpdatePanel[] = [];
  const diskShort = state.disk?.ok === false;

  if (code === "AVAILABLE" && !later) {
    panels.push({
      kind: "available",
      current: state.current_version ?? "",
      target: state.target_version ?? "",
      changelog: state.changelog,
      ffmpeg: state.runtime_changed,
      disk: diskShort ? { required: shownAsSent(state.disk?.required), available: shownAsSent(state.disk?.available) } : null,
      size: state.download_size ?? formatUpdateSize(state.wire_bytes),
      canDownload: !diskShort,
    });
  }
  if (state.superseding) {
    panels.push({ kind: "superseding", version: state.superseding.target_version, fraction: fraction(state.superseding.percent) });
  }
  if ((code === "DOWNLOADING" || code === "VERIFYING") && !state.superseding) {
    panels.push({
      kind: "progress",
      titleKey: code === "VERIFYING" ? "ui.updateVerifyingTitle" : "ui.updateDownloadingTitle",
      done: formatUpdateSize(state.progress.downloaded),
      total: formatUpdateSize(state.progress.total),
      fraction: fraction(state.progress.percent),
    });
  }
  if (code === "READY" && !later) {
    panels.push({
      kind: "ready",
      size: formatUpdateSize(state.wire_bytes ?? state.progress.downloaded),
      canRestart: inShell,
      desktopOnly: !inShell,
    });
  }
  if (code === "INSTALLING" || code === "HEALTH_CHECK") {
    panels.push({ kind: "installing", lineKey: code === "HEALTH_CHECK" ? "ui.updateHealthChecking" : "ui.updateApplying" });
  }
  if (code === "INSTALLED") panels.push({ kind: "installed", version: state.target_version || state.current_version || "" });
  if (code === "ROLLBACK") panels.push({ kind: "rollback" });
  if (code === "FAILED") panels.push({ kind: "failed", messageKey: failureMessageKey(state.error_code) });
  if (code === "NO_UPDATE") panels.push(state.reason === null ? { kind: "latest" } : { kind: "checkFailed" });

  return { version: state.current_version, badgeKey: BADGES[code] ?? null, polling: isPolledState(code), panels };
}
