// Readers of single values from the backend, one per kind of value. A backend
// of another version may send a number as text, text as a number, null, a
// list or an object where any value belongs: each reader takes what reads as
// its kind and gives undefined for everything else, and none of them throws.
// A page shows what a reader cannot read as unknown (UNKNOWN, or the member's
// stated default when the member is missing), and a record that goes back
// keeps such a value as it came. These are the kinds the job records need,
// on Home's path; the kinds only pages read are in pageReaders.ts.
//
// They are the only way a value from outside becomes text or a number: an
// object may even throw when it is turned into text ({"toString": 1} is
// valid JSON), and one value must never take the window with it.

import { boundedText } from "./boundedText";

export const UNKNOWN = "-";

export const textOf = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

// A text that is only drawn, never sent back: read bounded, as drawn.
export function shownOf(value: unknown, limit?: number): string | undefined {
  const text = textOf(value);
  return text === undefined ? undefined : boundedText(text, limit);
}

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

// A value put into a sentence: text bounded as drawn, a number as written,
// anything else unknown.
export function placedOf(value: unknown, limit?: number): string {
  return shownOf(value, limit) ?? (typeof value === "number" ? numberOf(value)?.toString() : undefined) ?? UNKNOWN;
}

// What a failure says, whatever was thrown: an error's message, a text as it
// came (the shell rejects with its own text), and nothing for anything else.
export function failureText(failure: unknown): string {
  if (failure instanceof Error) return textOf(failure.message) ?? "";
  return textOf(failure) ?? "";
}
