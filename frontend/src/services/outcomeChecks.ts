import { useCallback, useEffect, useSyncExternalStore } from "react";
import { changes } from "./changes";
import { pollEvery } from "./pollEvery";

// A save whose answer was lost, and whose read after it failed too, may or
// may not have been stored: nothing says it failed. Its record is read on
// until a read lands: every few seconds, and at once when the user asks or
// comes back to a view that shows the check. Meanwhile the view says that
// the outcome is being checked, and the save keeps its control, so a second
// press cannot store a second copy. Checks are kept by the command's name
// (the same as its left error's), apart from the views that show them.

export const CHECK_AGAIN_MS = 2_000;

interface Check {
  key: string;
  now: () => void;
  end: () => void;
}

const running = new Set<Check>();
const checkChanges = changes();

// Reads with `read` until one lands (`ok`), and answers that read. A read
// answered after a later one landed is dropped. `failed`: the read that
// failed before, which stands for what came of it if the check is given up.
export function readUntilLanded<R extends { ok: boolean }>(key: string, read: () => Promise<R>, failed: R): Promise<R> {
  return new Promise<R>((resolve) => {
    let last = failed;
    const finish = (result: R) => {
      poller.stop();
      if (running.delete(check)) checkChanges.changed();
      resolve(result);
    };
    const poller = pollEvery(
      async (tick) => {
        const result = await read();
        if (!tick.land()) return;
        last = result;
        if (result.ok) finish(result);
      },
      CHECK_AGAIN_MS,
      { atOnce: false },
    );
    const check: Check = {
      key,
      now: () => poller.now(),
      // Given up (a test's end): the last read stands for what came of it.
      end: () => finish(last),
    };
    running.add(check);
    checkChanges.changed();
  });
}

export function isChecking(key: string): boolean {
  for (const check of running) if (check.key === key) return true;
  return false;
}

// The user's word: every check under `key` reads now.
export function checkNow(key: string): void {
  for (const check of [...running]) if (check.key === key) check.now();
}

// Every check given up at once: a test's next case starts from none. The
// commands that waited settle on their last failed read.
export async function forgetChecks(): Promise<void> {
  if (running.size === 0) return;
  for (const check of [...running]) check.end();
  running.clear();
  checkChanges.changed();
  await new Promise((done) => setTimeout(done, 0));
}

const version = checkChanges.version;

// Whether a save named `key` is being checked, and the user's way to read
// now. A view drawn again while it is reads at once.
export function useChecking(key: string): { checking: boolean; checkNow: () => void } {
  useSyncExternalStore(checkChanges.subscribe, version, version);
  const checking = isChecking(key);
  useEffect(() => {
    if (isChecking(key)) checkNow(key);
  }, [key]);
  return { checking, checkNow: useCallback(() => checkNow(key), [key]) };
}
