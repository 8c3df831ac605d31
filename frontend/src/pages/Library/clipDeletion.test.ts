import { describe, expect, it } from "vitest";
import type { SessionClip, SessionSummary } from "../../services/records";
import { deleteShownClip, type DeletionSteps } from "./clipDeletion";

const clip = (n: number): SessionClip => ({ index: n, title: `Clip ${n}`, video_url: `/media/c${n}.mp4` });
const sessions: SessionSummary[] = [{ id: "s1", title: "S" }];

// A backend holding `list`; the steps are logged in the order the page runs them.
function backend(list: SessionClip[], failAt?: string) {
  const log: string[] = [];
  const shown: { clips?: SessionClip[]; sessions?: SessionSummary[] } = {};
  const fail = (step: string) => {
    if (failAt === step) throw new Error(`${step} failed`);
  };
  const steps: DeletionSteps = {
    releaseVideoHandles: () => void log.push("release"),
    settle: async () => void log.push("settle"),
    listClips: async (id) => {
      log.push(`list ${id}`);
      fail("list");
      return [...list];
    },
    deleteClip: async (id, position) => {
      log.push(`delete ${id} ${position}`);
      fail("delete");
      list.splice(position, 1);
      return [...list];
    },
    listSessions: async () => {
      log.push("sessions");
      fail("sessions");
      return sessions;
    },
    showClips: (clips) => void (shown.clips = clips),
    showSessions: (answer) => void (shown.sessions = answer),
  };
  return { steps, log, shown };
}

describe("deleting the shown clip", () => {
  it.each([
    ["the only clip closes the preview", [clip(1)], 0, { kind: "deleted", position: 0, closed: true }, []],
    ["the first of three stays at 0", [clip(1), clip(2), clip(3)], 0, { kind: "deleted", position: 0, closed: false }, [2, 3]],
    ["a middle clip keeps its position", [clip(1), clip(2), clip(3)], 1, { kind: "deleted", position: 1, closed: false }, [1, 3]],
    ["the last of three moves to the new last", [clip(1), clip(2), clip(3)], 2, { kind: "deleted", position: 1, closed: false }, [1, 2]],
  ])("%s", async (_name, list, position, outcome, remaining) => {
    const { steps, log, shown } = backend(list);
    const shownClip = list[position];
    expect(await deleteShownClip(steps, "s1", position, shownClip)).toEqual(outcome);
    expect(log).toEqual(["release", "settle", "list s1", `delete s1 ${position}`, "sessions"]);
    expect(shown.clips?.map((c) => c.index)).toEqual(remaining);
    expect(shown.sessions).toBe(sessions);
  });

  it.each([
    ["another clip was deleted before it", [clip(2), clip(3)], 0, clip(1), { kind: "changed", position: 0 }],
    ["a clip was added before it", [clip(0), clip(1), clip(2)], 1, clip(2), { kind: "changed", position: 2 }],
    ["the list is now shorter than the position", [clip(1)], 2, clip(3), { kind: "changed", position: 0 }],
    ["the list is now empty", [], 0, clip(1), { kind: "changed", position: 0 }],
    ["same position, other video", [{ ...clip(1), video_url: "/media/new.mp4" }], 0, clip(1), { kind: "changed", position: 0 }],
  ])("refuses when %s", async (_name, list, position, shownClip, outcome) => {
    const { steps, log, shown } = backend(list);
    expect(await deleteShownClip(steps, "s1", position, shownClip)).toEqual(outcome);
    expect(log).toEqual(["release", "settle", "list s1"]);
    expect(shown.clips).toEqual(list);
    expect(shown.sessions).toBeUndefined();
  });

  it.each([
    ["the re-read", "list", ["release", "settle", "list s1"], undefined],
    ["the deletion", "delete", ["release", "settle", "list s1", "delete s1 0"], undefined],
  ])("a failure of %s stops there", async (_name, failAt, expectedLog, shownIndexes) => {
    const { steps, log, shown } = backend([clip(1), clip(2)], failAt);
    await expect(deleteShownClip(steps, "s1", 0, clip(1))).rejects.toThrow(`${failAt} failed`);
    expect(log).toEqual(expectedLog);
    expect(shown.clips?.map((c) => c.index)).toEqual(shownIndexes);
  });

  it.each([
    ["the last of two moves back to the new last", [clip(1), clip(2)], 1, { position: 0, closed: false }, [1]],
    ["the only clip still closes the preview", [clip(1)], 0, { position: 0, closed: true }, []],
  ])("a failed sessions refresh after the deletion keeps the new clips: %s", async (_name, list, position, place, remaining) => {
    const { steps, log, shown } = backend(list, "sessions");
    const outcome = await deleteShownClip(steps, "s1", position, list[position]);
    expect(outcome).toMatchObject({ kind: "deleted", ...place });
    expect(String((outcome as { refreshError?: unknown }).refreshError)).toContain("sessions failed");
    expect(log).toEqual(["release", "settle", "list s1", `delete s1 ${position}`, "sessions"]);
    expect(shown.clips?.map((c) => c.index)).toEqual(remaining);
    expect(shown.sessions).toBeUndefined();
  });
});
