import { parseTimecode } from "./timecode";

// Readers of single values from the backend, one per kind of value. A backend
// of another version may send a number as text, text as a number, null, a
// list or an object where any value belongs: each reader takes what reads as
// its kind and gives undefined for everything else, and none of them throws.
// A page shows what a reader cannot read as unknown (UNKNOWN, or the member's
// stated default when the member is missing), and a record that goes back
// keeps such a value as it came.

export const UNKNOWN = "-";

// Missing or null: the member's stated default applies. Anything else that
// does not read is unknown.
export const isMissing = (value: unknown): value is null | undefined => value === undefined || value === null;

export const textOf = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

// An identity, which the backend may write as a number.
export function idOf(value: unknown): string | undefined {
  if (typeof value === "string") return value === "" ? undefined : value;
  return typeof value === "number" && Number.isFinite(value) ? String(value) : undefined;
}

// Plain decimal text only: Number() alone would also take "", hex and
// "Infinity".
const DECIMAL = /^\s*[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?\s*$/i;

export function numberOf(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value !== "string" || !DECIMAL.test(value)) return undefined;
  const number = Number(value);
  return Number.isFinite(number) ? number : undefined;
}

// How many of something: a whole number, not negative.
export function countOf(value: unknown): number | undefined {
  const number = numberOf(value);
  return number !== undefined && Number.isInteger(number) && number >= 0 ? number : undefined;
}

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

export const flagOf = (value: unknown): boolean | undefined => (typeof value === "boolean" ? value : undefined);

// What a page writes for a value it shows: the read value, the default when
// the member is missing, UNKNOWN when it is there but does not read.
export function shownValue<T>(value: unknown, read: (value: unknown) => T | undefined, missing: string, show: (read: T) => string = String): string {
  if (isMissing(value)) return missing;
  const got = read(value);
  return got === undefined ? UNKNOWN : show(got);
}
