import { failureSaid, said, type Message } from "../../i18n/message";
import type { SessionClip, SessionSummary } from "../../services/records";

export interface DeletionSteps {
  releaseVideoHandles: () => void;
  // Lets the web view let go of the clip files before the backend deletes them.
  settle: () => Promise<void>;
  listClips: (sessionId: string) => Promise<SessionClip[]>;
  deleteClip: (sessionId: string, position: number) => Promise<SessionClip[]>;
  listSessions: () => Promise<SessionSummary[]>;
  showClips: (clips: SessionClip[]) => void;
  showSessions: (sessions: SessionSummary[]) => void;
}

export type DeletionOutcome =
  // A failed refresh of the session cards after the clip went is reported
  // with the new place, which stands whatever the cards show.
  | { kind: "deleted"; position: number; closed: boolean; refreshError?: unknown }
  | { kind: "changed"; position: number };

// The backend addresses clips by position only, so a position is checked
// against the clip it named when it was shown.
export function isSameClip(a: SessionClip | undefined, b: SessionClip): boolean {
  return a !== undefined && a.index === b.index && a.video_url === b.video_url;
}

export function positionAfterDeletion(position: number, remaining: number): { position: number; closed: boolean } {
  return remaining === 0 ? { position: 0, closed: true } : { position: Math.min(position, remaining - 1), closed: false };
}

export async function deleteShownClip(
  steps: DeletionSteps,
  sessionId: string,
  position: number,
  shown: SessionClip,
): Promise<DeletionOutcome> {
  steps.releaseVideoHandles();
  await steps.settle();
  const current = await steps.listClips(sessionId);
  if (!isSameClip(current[position], shown)) {
    steps.showClips(current);
    const moved = current.findIndex((candidate) => isSameClip(candidate, shown));
    return { kind: "changed", position: moved >= 0 ? moved : positionAfterDeletion(position, current.length).position };
  }
  const clips = await steps.deleteClip(sessionId, position);
  steps.showClips(clips);
  const after = positionAfterDeletion(position, clips.length);
  try {
    steps.showSessions(await steps.listSessions());
  } catch (refreshError) {
    return { kind: "deleted", ...after, refreshError };
  }
  return { kind: "deleted", ...after };
}

// The clip went, whatever came of the session cards' read after it: that
// read's failure is told as a failed read, never as a failed deletion.
export function sessionsNotReadAfterDeletion(failure: unknown): Message {
  return said("library.deletedSessionsNotRead", { detail: failureSaid(failure, "sessions.loadFailed") });
}
