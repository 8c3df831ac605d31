import { useCallback, useEffect, useId, useSyncExternalStore } from "react";
import { changes } from "./changes";

// The error a command left, kept by the command's name (a settings save, the
// storage save, the update commands…) apart from the view that showed it, so
// a view drawn again finds it. It lasts until the next action of the same
// name, or until a read of the record the command may have changed shows
// the backend holds what the command asked for, whichever view made that
// read: an answer lost on its way back says nothing about what the backend
// did, and the first read that shows it done ends the error.
//
// Small and without imports of its own: the settings store, which every
// start loads, keeps its save's error here too.

// A record whose reads can show what a command asked for, and how they show it.
export interface Aim {
  record: string;
  shows: (value: unknown) => boolean;
}

export interface LeftError {
  failure: unknown;
  // The record whose reads can show the command went through, and how they
  // show it. Without one, or `aims`, only the next action ends the error.
  record?: string;
  wentThrough?: (value: unknown) => boolean;
  // More records whose reads can show it (a render running, or the session
  // no longer holding anything to render).
  aims?: readonly Aim[];
  // Reads the record again: a view that shows the error asks for it when it
  // is drawn, so an error left while the backend could not be read is
  // looked at again rather than shown for good.
  readAgain?: () => void;
}

const left = new Map<string, LeftError>();
const leftChanges = changes();
const moved = leftChanges.changed;

// `error` null: the command's next action has begun, or it went through.
export function leaveError(key: string, error: LeftError | null): void {
  if (error === null ? !left.has(key) : left.get(key) === error) return;
  if (error === null) left.delete(key);
  else left.set(key, error);
  moved();
}

export function leftError(key: string): LeftError | null {
  return left.get(key) ?? null;
}

// Every successful read of a record comes here, made by whichever view: the
// errors it shows to be over go.
export function readLanded(record: string, value: unknown): void {
  let cleared = false;
  for (const [key, error] of left) {
    const tests = [...(error.record === record && error.wentThrough ? [error.wentThrough] : []), ...(error.aims ?? []).filter((aim) => aim.record === record).map((aim) => aim.shows)];
    if (tests.length === 0) continue;
    let through = false;
    for (const test of tests) {
      try {
        through ||= test(value);
      } catch {
        // A value the test cannot read shows nothing.
      }
    }
    if (through) {
      left.delete(key);
      cleared = true;
    }
  }
  if (cleared) moved();
}

// A read whose value, once it lands, is handed to `readLanded`.
export async function reported<T>(record: string, read: Promise<T>): Promise<T> {
  const value = await read;
  readLanded(record, value);
  return value;
}

// Every error forgotten at once: a test's next case starts from none.
export function forgetLeftErrors(): void {
  if (left.size === 0) return;
  left.clear();
  moved();
}

export const subscribeLeftErrors = leftChanges.subscribe;
const currentVersion = leftChanges.version;

// The failure the command named `key` left, or null. The view that shows it
// has its record read again when it is drawn.
export function useLeftError(key: string): unknown {
  useSyncExternalStore(subscribeLeftErrors, currentVersion, currentVersion);
  const error = left.get(key) ?? null;
  useEffect(() => {
    left.get(key)?.readAgain?.();
  }, [key]);
  return error === null ? null : error.failure;
}

// A view's own error, kept with the commands' so that the first read, made
// by whichever view, that shows it over ends it too. It goes with the view.
export function useViewError(): [failure: unknown, show: (error: LeftError | null) => void] {
  const key = `view:${useId()}`;
  const failure = useLeftError(key);
  useEffect(() => () => leaveError(key, null), [key]);
  const show = useCallback((error: LeftError | null) => leaveError(key, error), [key]);
  return [failure, show];
}
