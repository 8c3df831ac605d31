import { useCallback, useSyncExternalStore } from "react";
import { changes } from "./changes";
import { readLanded } from "./leftErrors";
import type { Job } from "./records";

// The name of the read of the running jobs, which the frame's poll makes too.
export const ACTIVE_JOBS_READ = "jobs";

// Starts of backend work that have not settled: their answer is awaited, or
// it was lost and what they may have made is being read. They live here, not
// in a page, so the control that asked for one stays busy wherever the user
// goes and comes back to, until the answer or those reads settle it. Only
// what a control needs to draw is here; the rule itself (services/jobStarts)
// comes with the first start.
export type UnderWay =
  // The start's own answer is awaited.
  | { readonly looking: false }
  // Its answer was lost: what it may have made is read. `failure` is why the
  // last such read failed (null while none has failed yet).
  | { readonly looking: true; readonly failure: unknown };

interface Entry {
  state: UnderWay;
  // Reads again at once instead of waiting for the next turn.
  lookNow?: () => void;
  // Takes the jobs the frame's poll found running, which may show the start's job.
  hear?: (jobs: readonly Job[]) => void;
}

const entries = new Map<string, Entry>();
const startChanges = changes();
const changed = startChanges.changed;

export function startUnderWay(key: string): UnderWay | null {
  return entries.get(key)?.state ?? null;
}

export const subscribeStarts = startChanges.subscribe;
const startsVersion = startChanges.version;

// The start under way for `key`, drawn again whenever it changes.
export function useStartUnderWay(key: string | null): UnderWay | null {
  useSyncExternalStore(subscribeStarts, startsVersion, startsVersion);
  return key === null ? null : startUnderWay(key);
}

// Every start under way, for a list whose rows may each have one: a new
// function whenever one changes, so rows that take it draw again.
export function useStartsUnderWay(): (key: string) => UnderWay | null {
  const seen = useSyncExternalStore(subscribeStarts, startsVersion, startsVersion);
  return useCallback((key: string) => startUnderWay(key), [seen]); // eslint-disable-line react-hooks/exhaustive-deps
}

// Takes `key` for a start: false, and nothing taken, while one is under way.
export function takeStart(key: string): boolean {
  if (entries.has(key)) return false;
  entries.set(key, { state: { looking: false } });
  changed();
  return true;
}

export function markLooking(key: string, failure: unknown, lookNow: () => void, hear?: (jobs: readonly Job[]) => void): void {
  entries.set(key, { state: { looking: true, failure }, lookNow, hear });
  changed();
}

export function endStart(key: string): void {
  if (entries.delete(key)) changed();
}

// A user's Retry while a start's outcome is unknown: it reads again; it never
// sends the start again.
export function lookAgain(key: string): void {
  entries.get(key)?.lookNow?.();
}

// Every list of running jobs the frame reads is also a read of what a start
// whose answer was lost may have made, and of what an error a command left
// asked for.
export function hearActiveJobs(jobs: readonly Job[]): void {
  for (const entry of [...entries.values()]) entry.hear?.(jobs);
  readLanded(ACTIVE_JOBS_READ, jobs);
}
