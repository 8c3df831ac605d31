import { noteSilent } from "./backendReach";
import { api } from "./client";
import { reported } from "./leftErrors";

// Whether the backend answers. Every such read ends what a restart that did
// not bring it back left on screen ("Could not restart the backend…"): it
// is back, whoever brought it. A failed one is what tells the page the
// backend does not answer (backendReach.ts).
export const BACKEND_HEALTH = "health";

export const readBackendHealth = (): Promise<unknown> =>
  reported(BACKEND_HEALTH, api.health()).catch((failure: unknown) => {
    noteSilent();
    throw failure;
  });

// Asked by whatever shows a request that got no answer; those that ask while
// a read is on its way take its answer. Resolves whether it answered.
let checking: Promise<boolean> | null = null;
export function checkBackend(): Promise<boolean> {
  checking ??= readBackendHealth().then(
    () => true,
    () => false,
  );
  const mine = checking;
  void mine.finally(() => {
    if (checking === mine) checking = null;
  });
  return mine;
}
