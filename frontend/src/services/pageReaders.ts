import { UNKNOWN } from "./readers";
import { parseTimecode } from "./timecode";

// The value readers only pages use, beside the ones in readers.ts (which the
// job records on Home's path need), and what a page shows for a value that
// does not read.

export { UNKNOWN };

// Missing or null: the member's stated default applies. Anything else that
// does not read is unknown.
export const isMissing = (value: unknown): value is null | undefined => value === undefined || value === null;

export const flagOf = (value: unknown): boolean | undefined => (typeof value === "boolean" ? value : undefined);

// A time in the video, in seconds: a time code, or seconds as a number.
export function secondsOf(value: unknown): number | undefined {
  if (typeof value === "string") return parseTimecode(value) ?? undefined;
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : undefined;
}

// A moment, written as an ISO 8601 date and time. A bare number or a word is
// none: the engine's date parser would read "5" as a day in 2001.
export function dateOf(value: unknown): Date | undefined {
  if (typeof value !== "string" || !/^\s*\d{4}-\d{2}-\d{2}/.test(value)) return undefined;
  const moment = new Date(value.trim());
  return Number.isNaN(moment.getTime()) ? undefined : moment;
}

// What a page writes for a value it shows: the read value, the default when
// the member is missing, UNKNOWN when it is there but does not read.
export function shownValue<T>(value: unknown, read: (value: unknown) => T | undefined, missing: string, show: (read: T) => string = String): string {
  if (isMissing(value)) return missing;
  const got = read(value);
  return got === undefined ? UNKNOWN : show(got);
}
