// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { api } from "../../services/pageApi";
import { askedNow, forgetDeleted, invalidateLibraryCache } from "../../services/libraryCache";
import { sessionsSince } from "../../services/listsSince";
import type { SessionClip, YoutubeStudioAccount } from "../../services/records";
import { backendRead, isHeld, runCommand } from "../../services/commandRule";
import {
  cachedClips,
  CLIP_GONE,
  clipBeingRemoved,
  commandOnClip,
  findInitialSession,
  followList,
  getSessionClips,
  libraryState,
  markRemoving,
  preloadedVideoCount,
  releaseVideoHandles,
  storeClips,
} from "./libraryStore";

const clip = (n: number): SessionClip => ({ index: n, video_url: `/media/c${n}.mp4` });

describe("library clip lists", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    invalidateLibraryCache();
    releaseVideoHandles();
  });

  it("shares one request between two loads, caches a non-empty answer and preloads the first clip once", async () => {
    let answer: (value: { clips: SessionClip[] }) => void = () => {};
    const spy = vi.spyOn(api, "sessionClips").mockImplementation(() => new Promise((done) => (answer = done)));
    const first = getSessionClips("s1", true);
    const second = getSessionClips("s1");
    answer({ clips: [clip(1), clip(2)] });
    expect(await first).toEqual(await second);
    expect(spy).toHaveBeenCalledTimes(1);
    expect(await getSessionClips("s1", true)).toHaveLength(2);
    expect(spy).toHaveBeenCalledTimes(1);
    expect(preloadedVideoCount()).toBe(1);
  });

  it("does not cache an empty answer or a failure, and asks again afterwards", async () => {
    const spy = vi
      .spyOn(api, "sessionClips")
      .mockResolvedValueOnce({ clips: [] })
      .mockRejectedValueOnce(new Error("Request timed out. Try again."))
      .mockResolvedValueOnce({ clips: [clip(1)] });
    expect(await getSessionClips("s2")).toEqual([]);
    await expect(getSessionClips("s2")).rejects.toThrow("timed out");
    expect(await getSessionClips("s2")).toEqual([clip(1)]);
    expect(spy).toHaveBeenCalledTimes(3);
    expect(await getSessionClips("")).toEqual([]);
  });

  it("is emptied by the cache bus, a deletion may store an empty list", () => {
    storeClips("s3", [clip(1)]);
    libraryState.sessions = [{ id: "s3" }];
    invalidateLibraryCache();
    expect(cachedClips("s3")).toBeNull();
    expect(libraryState.sessions).toBeNull();
    storeClips("s3", [], true);
    expect(cachedClips("s3")).toBeNull();
  });

  it("releases every video of the document and every preloaded one", () => {
    const shown = document.createElement("video");
    shown.src = "http://127.0.0.1/c.mp4";
    document.body.append(shown);
    const pause = vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
    const load = vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
    storeClips("s4", [clip(7)]);
    return getSessionClips("s4", true).then(() => {
      expect(preloadedVideoCount()).toBe(1);
      load.mockImplementation(() => {
        throw new Error("a failing step is skipped");
      });
      releaseVideoHandles();
      expect(shown.hasAttribute("src")).toBe(false);
      expect(pause).toHaveBeenCalledTimes(2);
      expect(load).toHaveBeenCalled();
      expect(preloadedVideoCount()).toBe(0);
      shown.remove();
    });
  });

  it.each([
    ["by id", "b", "b"],
    ["by session_dir", "/data/sessions/c", "c"],
        ["no match", "zzz", undefined],
  ])("initial session %s", (_name, wanted, found) => {
    const sessions = [{ id: "a", session_dir: "/data/sessions/a" }, { id: "b" }, { id: "c", session_dir: "/data/sessions/c" }];
    expect(findInitialSession(sessions, wanted)?.id).toBe(found);
  });
});

describe("the library's caches after a deletion elsewhere", () => {
  afterEach(() => {
    vi.restoreAllMocks();
    invalidateLibraryCache();
  });

  it("forgets a deleted session's card and clips, and a clip list that lands after it", async () => {
    libraryState.sessions = [
      { id: "s1", session_dir: "/data/sessions/s1" },
      // A card known by its folder only.
      { id: null as unknown as string, session_dir: "/data/sessions/s2" },
      { id: "s3", session_dir: "/data/sessions/s3" },
    ];
    storeClips("s1", [clip(1)]);
    // Answered by the backend as it held the list when asked.
    let answer: (value: { clips: SessionClip[] }) => void = () => {};
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response(JSON.stringify(await new Promise((done) => (answer = done))), { status: 200 })),
    );
    const late = getSessionClips("s3");
    await vi.waitFor(() => expect(fetch).toHaveBeenCalledTimes(1));
    forgetDeleted({ kind: "session", id: "s1" });
    forgetDeleted({ kind: "session", id: "s2" });
    forgetDeleted({ kind: "session", id: "s3" });
    answer({ clips: [clip(1)] });
    await late;
    expect(libraryState.sessions).toEqual([]);
    expect(cachedClips("s1")).toBeNull();
    expect(cachedClips("s3")).toBeNull();
    // A read asked for after the deletion keeps what the backend then says.
    vi.spyOn(api, "sessionClips").mockResolvedValue({ clips: [clip(2)] });
    expect(await getSessionClips("s3")).toEqual([clip(2)]);
    expect(cachedClips("s3")).toEqual([clip(2)]);
  });

  // Deletions are kept for the document's life: each row names sessions of its own.
  let row = 0;
  it.each([
    { name: "nothing deleted", before: [], after: [], shown: ["a1", "a2", "a3"] },
    { name: "deleted by id after the ask", before: [], after: ["a2"], shown: ["a1", "a3"] },
    { name: "deleted by folder after the ask", before: [], after: ["a3"], shown: ["a1", "a2"] },
    { name: "another session deleted after the ask", before: [], after: ["x9"], shown: ["a1", "a2", "a3"] },
    { name: "deleted before the ask: listed again, a new one", before: ["a2"], after: [], shown: ["a1", "a2", "a3"] },
  ])("a list asked for before a deletion leaves out what was deleted: $name", ({ before, after, shown }) => {
    const at = `row${(row += 1)}-`;
    const list = [
      { id: `${at}a1`, session_dir: `/data/sessions/${at}a1` },
      { id: `${at}a2`, session_dir: `/data/sessions/${at}a2` },
      // Known by its folder only.
      { id: null as unknown as string, session_dir: `/data/sessions/${at}a3` },
    ];
    for (const id of before) forgetDeleted({ kind: "session", id: at + id });
    const asked = askedNow();
    for (const id of after) forgetDeleted({ kind: "session", id: at + id });
    expect(sessionsSince(list, asked).map((entry) => entry.session_dir?.split(at)[1])).toEqual(shown);
  });

  it("forgets a deleted account and keeps the others", () => {
    const account = (account_id: string) => ({ account_id, label: account_id }) as YoutubeStudioAccount;
    libraryState.accounts = [account("main"), account("second")];
    forgetDeleted({ kind: "account", id: "main" });
    expect(libraryState.accounts.map((entry) => entry.account_id)).toEqual(["second"]);
  });
});

// Clips as a backend names them: a folder each, videos in it.
const made = (name: string, fields: Partial<SessionClip> = {}): SessionClip => ({
  index: 0,
  title: name,
  clip_folder: `clip_${name}`,
  video_url: `/media/${name}.mp4`,
  ...fields,
});
const [a, b, c, d] = ["a", "b", "c", "d"].map((name) => made(name));

describe("a fresh clip list keeps the clip the user chose", () => {
  it.each<[string, SessionClip[], number, SessionClip[], string | undefined]>([
    ["an earlier clip deleted: it moves up", [a, b, c, d], 2, [a, c, d], "c"],
    ["a later clip deleted: it stays", [a, b, c], 0, [a, c], "a"],
    ["a clip added before it: it moves down", [b, c], 1, [a, b, c], "c"],
    ["it was deleted: the next takes its place", [a, b, c], 1, [a, c], "c"],
    ["the last was deleted: the new last", [a, b, c], 2, [a, b], "b"],
    ["every clip deleted: place 0 of nothing", [a], 0, [], undefined],
    ["re-rendered into its folder with another video: by its folder", [a, b, c], 1, [{ ...b, video_url: "/media/b2.mp4" }, c], "b"],
    ["a clip without folder: by its number", [a, made("x", { clip_folder: null, index: 5 }), c], 1, [made("x", { clip_folder: null, index: 5 }), c], "x"],
    ["one clip listed twice: the one at its place", [a, b, { ...a, title: "a again" }], 2, [a, b, { ...a, title: "a again" }, d], "a again"],
  ])("%s", (_name, shown, position, fresh, expected) => {
    const next = followList({ clips: shown, position }, fresh);
    expect(next.clips).toBe(fresh);
    expect(next.clips[next.position]?.title).toBe(expected);
  });

  it("hands back what is shown when a refresh changes nothing", () => {
    const view = { clips: [a, b], position: 1 };
    expect(followList(view, [{ ...a }, { ...b }], true)).toBe(view);
  });
});

// A session's list as the backend holds it, read through a record of its
// own; `reads` counts the reads.
let lists = 0;
function held(start: SessionClip[]) {
  lists += 1;
  const state = { list: start, reads: 0 };
  const record = backendRead(`clips:held-${lists}`, async () => {
    state.reads += 1;
    return [...state.list];
  });
  return { state, record };
}

describe("a command that names a clip by its place", () => {
  // Shown [a, b, c] with the chosen clip at `position`; the backend's list
  // changed meanwhile, outside the page.
  it.each<[string, SessionClip[], number, number | "gone"]>([
    ["nothing changed", [a, b, c], 2, 2],
    ["an earlier clip removed", [a, c], 2, 1],
    ["a clip inserted before it", [d, a, b, c], 1, 2],
    ["the list reordered", [c, b, a], 0, 2],
    ["the clip itself removed", [a, c], 1, "gone"],
    ["everything removed", [], 0, "gone"],
  ])("%s: sends the chosen clip's place now, or nothing", async (_name, now, position, expected) => {
    const { record } = held(now);
    const chosen = [a, b, c][position];
    const sent: Array<[number, string | null | undefined]> = [];
    const { outcome } = await commandOnClip(record, chosen, position, async (at, found) => {
      sent.push([at, found.title]);
      return "ok";
    });
    if (expected === "gone") {
      expect(outcome).toEqual({ kind: "unsent", reason: CLIP_GONE });
      expect(sent).toEqual([]);
    } else {
      expect(outcome).toEqual({ kind: "done", answer: "ok" });
      expect(sent).toEqual([[expected, chosen.title]]);
    }
  });

  it.each<[string, SessionClip, SessionClip[], number | "gone"]>([
    ["by its folder, whatever its video is now", made("x", { index: 2 }), [a, made("x", { index: 2, video_url: "/media/0.mp4" })], 1],
    ["without folder, by its number in the session", made("y", { clip_folder: null, index: 7 }), [made("z", { clip_folder: null, index: 8 }), made("y", { clip_folder: null, index: 7 })], 1],
    // A backend that numbers videos by place gives the chosen clip's video to another.
    ["never by its video", made("y", { clip_folder: null, index: 7, video_url: "/media/1.mp4" }), [made("z", { clip_folder: null, index: 8, video_url: "/media/1.mp4" })], "gone"],
  ])("finds the clip %s", async (_name, chosen, now, expected) => {
    const { record } = held(now);
    let sentAt: number | null = null;
    const { outcome } = await commandOnClip(record, chosen, 0, async (at) => {
      sentAt = at;
    });
    if (expected === "gone") expect(outcome.kind).toBe("unsent");
    else expect(sentAt).toBe(expected);
  });

  it("waits for a command on the list under way and its read after it, then reads the list itself", async () => {
    const { state, record } = held([a, b, c]);
    let answer!: () => void;
    const deletion = runCommand({
      records: [record],
      send: () =>
        new Promise<void>((done) => {
          answer = done;
        }),
    });
    let sentAt: number | null = null;
    const download = commandOnClip(record, c, 2, async (at) => {
      sentAt = at;
    });
    for (let turn = 0; turn < 20; turn += 1) await Promise.resolve();
    expect(sentAt).toBeNull();
    expect(isHeld(record)).toBe(true);
    // The backend removes the first clip; the answer comes.
    state.list = [b, c];
    answer();
    await deletion;
    await download;
    expect(sentAt).toBe(1);
    // Read once after the deletion, once before the download.
    expect(state.reads).toBe(2);
    expect(isHeld(record)).toBe(false);
  });

  it("marks the clips a deletion takes out, per session, until it ends", () => {
    const first = markRemoving("s", a);
    const second = markRemoving("s", b);
    expect([clipBeingRemoved("s", a), clipBeingRemoved("s", b), clipBeingRemoved("s", c), clipBeingRemoved("other", a)]).toEqual([true, true, false, false]);
    first();
    first();
    expect([clipBeingRemoved("s", a), clipBeingRemoved("s", b)]).toEqual([false, true]);
    second();
    expect(clipBeingRemoved("s", b)).toBe(false);
  });
});
