import { failureSaid, said, type Message } from "../../i18n/message";
import { aimOf, outcomeFailure, type BackendRead } from "../../services/commandRule";
import type { SessionClip, SessionSummary } from "../../services/records";
import { commandOnClip, findClip } from "./libraryStore";

export interface DeletionSteps {
  releaseVideoHandles: () => void;
  // Lets the web view let go of the clip files before the backend deletes them.
  settle: () => Promise<void>;
  deleteClip: (sessionId: string, position: number) => Promise<SessionClip[]>;
}

// What a deletion may change: the session's clips and the session cards.
export interface DeletionRecords {
  clips: BackendRead<SessionClip[]>;
  sessions: BackendRead<SessionSummary[]>;
}

export type DeletionOutcome =
  // The clip went: `clips` is the list the backend holds after it. A failed
  // read of the session cards after it is reported beside it.
  | { kind: "deleted"; clips: SessionClip[]; refreshError?: unknown }
  // The backend refused, or its answer was lost, and the list read again
  // still holds the clip (or could not be read).
  | { kind: "failed"; error: unknown }
  // Nothing was sent: the clip is no longer in the list, or the list could
  // not be read first.
  | { kind: "unsent"; reason: unknown };

// Deletes `shown` wherever it stands now in the session's list. An answer
// that is lost is not a failure until the list read again still holds the
// clip: the backend may have removed it before the answer was lost. Nor is
// a refusal when that list no longer holds it: it went from elsewhere.
export async function deleteShownClip(
  steps: DeletionSteps,
  records: DeletionRecords,
  sessionId: string,
  position: number,
  shown: SessionClip,
): Promise<DeletionOutcome> {
  // The list is taken from the moment the deletion is asked for: commands
  // asked for after it wait for the list it leaves. The web view lets go of
  // the files while the list is read; the answer is the list the deletion
  // leaves, so only the session cards are read after it, unless the answer
  // was lost.
  const { outcome, through, after } = await commandOnClip(records.clips, shown, position, (at) => steps.deleteClip(sessionId, at), {
    changes: [records.clips, records.sessions],
    alongside: async () => {
      steps.releaseVideoHandles();
      await steps.settle();
    },
    answerHolds: (left) => [[records.clips, left]],
    aims: [aimOf(records.clips, (list) => findClip(list, shown) < 0)],
  });
  if (outcome.kind === "unsent") return { kind: "unsent", reason: outcome.reason };
  if (outcome.kind !== "done" && !through) return { kind: "failed", error: outcomeFailure(outcome) };
  const clips = after(records.clips);
  const sessions = after(records.sessions);
  const list = clips?.ok ? clips.value : outcome.kind === "done" ? outcome.answer : [];
  return sessions?.ok === false ? { kind: "deleted", clips: list, refreshError: sessions.error } : { kind: "deleted", clips: list };
}

// The clip went, whatever came of the session cards' read after it: that
// read's failure is told as a failed read, never as a failed deletion.
export function sessionsNotReadAfterDeletion(failure: unknown): Message {
  return said("library.deletedSessionsNotRead", { detail: failureSaid(failure, "sessions.loadFailed") });
}
