import { describe, expect, it } from "vitest";
import { BackendAnswerError, BackendUnreachableError, UNEXPECTED_RESPONSE_MESSAGE } from "../../services/client";
import { backendRead } from "../../services/commandRule";
import type { SessionClip, SessionSummary } from "../../services/records";
import { deleteShownClip, type DeletionOutcome } from "./clipDeletion";
import { CLIP_GONE } from "./libraryStore";

// Clips as a backend names them: a folder each.
const clip = (n: number): SessionClip => ({ index: n, title: `Clip ${n}`, clip_folder: `clip_0${n}`, video_url: `/media/${n}.mp4` });
const sessions: SessionSummary[] = [{ id: "s1", title: "S" }];

type Fault =
  | "list" // the list read before the deletion fails
  | "refused" // the backend refuses: nothing is removed
  | "gone-refused" // the clip is removed elsewhere first, and the backend answers it does not know it
  | "cut-before" // the connection is cut before the backend acted
  | "cut-after" // the clip is removed, then the connection is cut
  | "503-after" // the clip is removed, then a proxy answers 503
  | "unreadable-after" // the clip is removed, the answer cannot be read
  | "sessions" // the session cards' read after it fails
  | "reread" // the list read after the deletion fails
  | "cut-after-unread"; // the clip is removed, the connection cut, and the list read after it fails

// Each backend names its records afresh: a record whose read failed is read
// first by the next command on it, in this test as in the page.
let backends = 0;

// A backend holding `list`; the steps are logged in the order the page runs
// them ("settle" when the wait for the web view begins, "settled" when it ends).
function backend(list: SessionClip[], fault?: Fault) {
  backends += 1;
  const log: string[] = [];
  let lists = 0;
  const fail = (error: unknown) => {
    throw error;
  };
  const records = {
    clips: backendRead(`clips:${backends}`, async () => {
      lists += 1;
      log.push("list");
      if ((fault === "list" && lists === 1) || ((fault === "reread" || fault === "cut-after-unread") && lists === 2)) fail(new BackendUnreachableError());
      return [...list];
    }),
    sessions: backendRead(`sessions:${backends}`, async () => {
      log.push("sessions");
      if (fault === "sessions") fail(new BackendAnswerError("The session list is being rebuilt.", 500));
      return sessions;
    }),
  };
  const steps = {
    releaseVideoHandles: () => void log.push("release"),
    settle: async () => {
      log.push("settle");
      await Promise.resolve();
      log.push("settled");
    },
    deleteClip: async (_id: string, position: number) => {
      log.push(`delete ${position}`);
      if (fault === "refused") fail(new BackendAnswerError("The clip file is still in use.", 409));
      if (fault === "gone-refused") {
        list.splice(position, 1);
        fail(new BackendAnswerError("Clip not found", 404));
      }
      if (fault === "cut-before") fail(new BackendUnreachableError());
      list.splice(position, 1);
      if (fault === "cut-after" || fault === "cut-after-unread") fail(new BackendUnreachableError());
      if (fault === "503-after") fail(new BackendAnswerError("HTTP 503", 503));
      if (fault === "unreadable-after") fail(new Error(UNEXPECTED_RESPONSE_MESSAGE));
      return [...list];
    },
  };
  return { steps, records, log, list };
}

const titles = (outcome: DeletionOutcome) => (outcome.kind === "deleted" ? outcome.clips.map((entry) => entry.index) : null);

describe("deleting the shown clip", () => {
  // The list the backend holds when the user confirms, the clip shown and
  // the place it was shown at: it is deleted wherever it stands now.
  it.each<[string, SessionClip[], number, SessionClip, number[], number]>([
    ["the only clip", [clip(1)], 0, clip(1), [], 0],
    ["the first of three", [clip(1), clip(2), clip(3)], 0, clip(1), [2, 3], 0],
    ["the last of three", [clip(1), clip(2), clip(3)], 2, clip(3), [1, 2], 2],
    ["an earlier clip was deleted elsewhere: at its new place", [clip(2), clip(3)], 2, clip(3), [2], 1],
    ["a clip was added before it: at its new place", [clip(0), clip(1), clip(2)], 1, clip(2), [0, 1], 2],
    ["the list was reordered: at its new place", [clip(3), clip(1), clip(2)], 0, clip(1), [3, 2], 1],
  ])("%s", async (_name, list, position, shown, remaining, sentAt) => {
    const { steps, records, log } = backend(list);
    const outcome = await deleteShownClip(steps, records, "s1", position, shown);
    expect(outcome.kind).toBe("deleted");
    expect(titles(outcome)).toEqual(remaining);
    // The files are let go while the list is read, and the answer is the
    // list the deletion leaves: only the cards are read after it.
    expect(log).toEqual(["release", "settle", "list", "settled", `delete ${sentAt}`, "sessions"]);
  });

  it.each<[string, SessionClip[], number, SessionClip]>([
    ["the clip was deleted elsewhere", [clip(2), clip(3)], 0, clip(1)],
    ["the list is empty now", [], 0, clip(1)],
    ["another clip stands at its place", [clip(4)], 0, clip(1)],
  ])("sends nothing when %s", async (_name, list, position, shown) => {
    const { steps, records, log } = backend(list);
    expect(await deleteShownClip(steps, records, "s1", position, shown)).toEqual({ kind: "unsent", reason: CLIP_GONE });
    expect(log).toEqual(["release", "settle", "list", "settled"]);
  });

  // Whatever came of the request, the cards are read again, and the list
  // too unless the answer gave it; a lost answer is a deletion when the clip
  // is gone from the list read again.
  it.each<[Fault, DeletionOutcome["kind"], number[] | null, string[]]>([
    ["cut-after", "deleted", [2], ["list", "sessions"]],
    ["503-after", "deleted", [2], ["list", "sessions"]],
    ["unreadable-after", "deleted", [2], ["list", "sessions"]],
    ["cut-before", "failed", null, ["list", "sessions"]],
    ["refused", "failed", null, ["list", "sessions"]],
    // Refused, but the list read after it shows the clip gone: it went.
    ["gone-refused", "deleted", [2], ["list", "sessions"]],
    // The answer came: the list it gave stands, and is not asked again.
    ["reread", "deleted", [2], ["sessions"]],
    // Nothing says the clip went.
    ["cut-after-unread", "failed", null, ["list", "sessions"]],
  ])("an answer %s: %s", async (fault, kind, remaining, readAfter) => {
    const { steps, records, log } = backend([clip(1), clip(2)], fault);
    const outcome = await deleteShownClip(steps, records, "s1", 0, clip(1));
    expect(outcome.kind).toBe(kind);
    expect(titles(outcome)).toEqual(remaining);
    expect(log).toEqual(["release", "settle", "list", "settled", "delete 0", ...readAfter]);
    if (outcome.kind === "failed") expect(outcome.error).toBeInstanceOf(fault === "refused" ? BackendAnswerError : Error);
  });

  it("sends nothing when the list cannot be read first", async () => {
    const { steps, records, log } = backend([clip(1)], "list");
    const outcome = await deleteShownClip(steps, records, "s1", 0, clip(1));
    expect(outcome).toMatchObject({ kind: "unsent" });
    expect((outcome as { reason: unknown }).reason).toBeInstanceOf(BackendUnreachableError);
    expect(log).toEqual(["release", "settle", "list", "settled"]);
  });

  it("a failed read of the cards after it is said beside the deletion", async () => {
    const { steps, records } = backend([clip(1), clip(2)], "sessions");
    const outcome = await deleteShownClip(steps, records, "s1", 1, clip(2));
    expect(titles(outcome)).toEqual([1]);
    expect(String((outcome as { refreshError?: unknown }).refreshError)).toContain("The session list is being rebuilt.");
  });
});
