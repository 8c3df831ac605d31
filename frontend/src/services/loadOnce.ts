import { READ_TIMEOUT_MS } from "./client";

// What a view reads once as it opens, with nothing on screen to read it
// again (a list of presets, a picture, a status badge), counts as read once
// only once it has come. A read that comes to nothing (no connection, no
// answer in time, an error answer, an answer the view cannot use) is asked
// again after growing pauses, the last one repeating, until an answer lands
// or the view goes: a backend that was away for a few seconds must not leave
// the view without it until the view is opened again.
export const LOAD_AGAIN_PAUSES_MS: readonly number[] = [1_000, 3_000, 9_000, 30_000];
// A read that hangs is given up after this, and asked again; a busy backend
// is waited for as long as any read.
export const LOAD_TIMEOUT_MS = READ_TIMEOUT_MS;

export interface LoadOnceOptions {
  timeoutMs?: number;
  pauses?: readonly number[];
}

// Reads until `read` resolves, and hands that answer to `land`; a read that
// rejects (or throws) is asked again. The signal a read gets aborts when it
// is given up or when the view goes. Returns the view's "gone": from then on
// nothing lands and nothing is asked.
export function loadOnce<T>(
  read: (signal: AbortSignal) => Promise<T>,
  land: (answer: T) => void,
  { timeoutMs = LOAD_TIMEOUT_MS, pauses = LOAD_AGAIN_PAUSES_MS }: LoadOnceOptions = {},
): () => void {
  const gone = new AbortController();
  let pause: ReturnType<typeof setTimeout> | undefined;
  const attempt = (failures: number) => {
    const asked = new AbortController();
    const giveUp = () => asked.abort();
    gone.signal.addEventListener("abort", giveUp);
    let settled = false;
    const settle = () => {
      settled = true;
      clearTimeout(limit);
      gone.signal.removeEventListener("abort", giveUp);
    };
    // Counted as soon as its bound runs out, whether or not the read honours
    // the abort.
    const failed = () => {
      if (settled) return;
      settle();
      giveUp();
      if (gone.signal.aborted) return;
      pause = setTimeout(() => attempt(failures + 1), pauses[Math.min(failures, pauses.length - 1)]);
    };
    const limit = setTimeout(failed, timeoutMs);
    new Promise<T>((resolve) => resolve(read(asked.signal))).then((answer) => {
      if (settled) return;
      settle();
      if (!gone.signal.aborted) land(answer);
    }, failed);
  };
  attempt(0);
  return () => {
    gone.abort();
    clearTimeout(pause);
  };
}
