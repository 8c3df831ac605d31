import { useEffect, useRef, useSyncExternalStore } from "react";
import { changes } from "./changes";

// Whether the backend answers, as far as this page knows. Any answer at all
// (an error status too) says it does; a read that gets no answer says
// nothing: the backend may be busy, or one connection was cut. Only a failed
// read of its health says it is not answering ("silent"), and only that is
// told to the user as a backend that does not answer, with a restart.
export type BackendReach = "unknown" | "answering" | "silent";

let reach: BackendReach = "unknown";
const reachChanges = changes();
// Told when the backend answers again after its health read failed.
const backAgain = new Set<() => void>();

export const backendReach = (): BackendReach => reach;

export function noteAnswered(): void {
  if (reach === "answering") return;
  const wasSilent = reach === "silent";
  reach = "answering";
  reachChanges.changed();
  if (wasSilent) for (const listener of [...backAgain]) listener();
}

export function noteSilent(): void {
  if (reach === "silent") return;
  reach = "silent";
  reachChanges.changed();
}

// Calls `listener` each time the backend answers again after it was found
// silent; answers a function that stops it.
export function onBackAgain(listener: () => void): () => void {
  backAgain.add(listener);
  return () => {
    backAgain.delete(listener);
  };
}

// What a view shows of a read that failed while the backend was away is
// read again by itself once it answers again: `reread` is called on each
// such return while `active` holds.
export function useReadAgainWhenBack(active: boolean, reread: (() => void) | undefined): void {
  const latest = useRef(reread);
  latest.current = reread;
  useEffect(() => {
    if (!active) return;
    return onBackAgain(() => latest.current?.());
  }, [active]);
}

export const subscribeBackendReach = reachChanges.subscribe;

export function useBackendReach(): BackendReach {
  return useSyncExternalStore(reachChanges.subscribe, backendReach, backendReach);
}

// A test's next case starts knowing nothing.
export function forgetBackendReach(): void {
  if (reach === "unknown") return;
  reach = "unknown";
  reachChanges.changed();
}
