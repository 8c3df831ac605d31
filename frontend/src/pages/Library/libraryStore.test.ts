import { afterEach, describe, expect, it, vi } from "vitest";
import { api } from "../../services/pageApi";
import { askedNow, forgetDeleted, invalidateLibraryCache } from "../../services/libraryCache";
import type { SessionClip, YoutubeStudioAccount } from "../../services/records";
import {
  cachedClips,
  findInitialSession,
  getSessionClips,
  libraryState,
  preloadedVideoCount,
  releaseVideoHandles,
  storeClips,
  withoutDeleted,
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
    let answer: (value: { clips: SessionClip[] }) => void = () => {};
    vi.spyOn(api, "sessionClips").mockImplementation(() => new Promise((done) => (answer = done)));
    const late = getSessionClips("s3");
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
    expect(withoutDeleted(list, asked).map((entry) => entry.session_dir?.split(at)[1])).toEqual(shown);
  });

  it("forgets a deleted account and keeps the others", () => {
    const account = (account_id: string) => ({ account_id, label: account_id }) as YoutubeStudioAccount;
    libraryState.accounts = [account("main"), account("second")];
    forgetDeleted({ kind: "account", id: "main" });
    expect(libraryState.accounts.map((entry) => entry.account_id)).toEqual(["second"]);
  });
});
