import { boundedText, drawnCopy, SHOWN_LIST_ITEMS, SHOWN_MESSAGE_CHARS } from "../../services/boundedText";
import { countOf, numberOf, shownOf } from "../../services/readers";
import type { UpdateState } from "../../services/records";

// The state is only drawn, never sent back: versions read bounded as names,
// notes and reasons as messages.
const text = (value: unknown): string | null => shownOf(value) ?? null;
const message = (value: unknown): string | null => shownOf(value, SHOWN_MESSAGE_CHARS) ?? null;
// Sizes are counts of bytes; a share may have a fraction.
const count = (value: unknown): number | null => countOf(value) ?? null;
const share = (value: unknown): number | null => {
  const read = numberOf(value);
  return read !== undefined && read >= 0 ? read : null;
};
const record = (value: unknown): Record<string, unknown> | null =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;

// The backend's answer as the screen may rely on it: anything that is not an
// update state reads as none, and a field of the wrong kind as missing. A
// reason that was not sent stays absent, because absent and null mean
// different things on the screen.
export function readUpdateState(answer: unknown): UpdateState | null {
  const raw = record(answer);
  if (!raw || typeof raw.state !== "string") return null;
  const progress = record(raw.progress) ?? {};
  const disk = record(raw.disk);
  const superseding = record(raw.superseding);
  const read: UpdateState = {
    ...(drawnCopy(raw, SHOWN_MESSAGE_CHARS) as Record<string, unknown>),
    state: boundedText(raw.state),
    current_version: text(raw.current_version),
    target_version: text(raw.target_version),
    changelog: Array.isArray(raw.changelog)
      ? raw.changelog
          .filter((line): line is string => typeof line === "string")
          .slice(0, SHOWN_LIST_ITEMS)
          .map((line) => boundedText(line, SHOWN_MESSAGE_CHARS))
      : [],
    runtime_changed: raw.runtime_changed === true,
    download_size: text(raw.download_size),
    wire_bytes: count(raw.wire_bytes),
    progress: { downloaded: count(progress.downloaded) ?? 0, total: count(progress.total), percent: share(progress.percent) },
    disk: disk ? { ...(drawnCopy(disk, SHOWN_MESSAGE_CHARS) as Record<string, unknown>), ok: disk.ok !== false } : null,
    superseding: superseding ? { target_version: text(superseding.target_version) ?? "", percent: share(superseding.percent) } : null,
    error_code: text(raw.error_code),
    reason: message(raw.reason),
  };
  if (!("reason" in raw)) delete (read as Partial<UpdateState>).reason;
  return read;
}
