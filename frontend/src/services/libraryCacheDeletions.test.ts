import { afterEach, describe, expect, it, vi } from "vitest";
import { warmRead } from "./client";
import { askedNow, deletedSince, forgetDeleted, subscribeDeletions, type Deleted } from "./libraryCache";
import { api } from "./pageApi";
import { stubFetch } from "../test/fakeShell";

describe("a deletion reaches every view", () => {
  it.each<Extract<Deleted, { id: string }>>([
    { kind: "session", id: "2024-05-01_demo" },
    { kind: "account", id: "main" },
  ])("tells every holder of a $kind, and keeps it out of answers asked for before", (deleted) => {
    const heard: Array<[string, Deleted]> = [];
    const stopA = subscribeDeletions((thing) => heard.push(["a", thing]));
    const stopB = subscribeDeletions((thing) => heard.push(["b", thing]));
    const before = askedNow();
    forgetDeleted(deleted);
    const after = askedNow();
    expect(heard).toEqual([
      ["a", deleted],
      ["b", deleted],
    ]);
    expect(deletedSince(deleted.kind, deleted.id, before)).toBe(true);
    // A read asked for afterwards shows what the backend then holds: a thing
    // of the same name made again is a new one.
    expect(deletedSince(deleted.kind, deleted.id, after)).toBe(false);
    // Only that kind and name: an account and a session may share a name.
    expect(deletedSince(deleted.kind === "session" ? "account" : "session", deleted.id, before)).toBe(false);
    expect(deletedSince(deleted.kind, `${deleted.id}-other`, before)).toBe(false);
    stopA();
    forgetDeleted(deleted);
    expect(heard.map(([holder]) => holder)).toEqual(["a", "b", "b"]);
    stopB();
  });
});

// Every list a page draws, asked for while a deletion is on its way and
// answered after it, with the list as the backend held it when asked.
describe("a list asked for before a deletion never brings the deleted entry back", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  // The answer to the next request waits until `answer` is called.
  function holdFetch() {
    let answer: (body: unknown) => void = () => {};
    const asked: string[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string) => {
        asked.push(url);
        const body = await new Promise<unknown>((done) => (answer = done));
        return new Response(JSON.stringify(body), { status: 200, headers: { "Content-Type": "application/json" } });
      }),
    );
    return { asked, answer: (body: unknown) => answer(body) };
  }

  // Deletions are kept for the document's life: each row names things of its own.
  let row = 0;
  const sessions = (at: string) => ({
    sessions: [
      { id: `${at}s1`, title: "one" },
      { id: `${at}s2`, title: "two" },
      // Known by its folder only.
      { session_dir: `/data/sessions/${at}s3`, title: "three" },
    ],
  });
  const clips = () => ({
    clips: [
      { index: 1, clip_folder: "clip_01", title: "one" },
      { index: 2, clip_folder: "clip_02", title: "two" },
      // Known by its number only.
      { index: 3, title: "three" },
    ],
  });
  const accounts = (at: string) => ({
    accounts: [
      { account_id: `${at}main`, label: "one" },
      { account_id: `${at}beta`, label: "two" },
    ],
    package_version: "0.4.2",
  });
  type Named = { title?: string | null; label?: string };
  const titles = (list: Named[]) => list.map((entry) => entry.title ?? entry.label);
  const everything = (answer: unknown) => titles(Object.values(answer as Record<string, unknown>).find(Array.isArray) ?? []);

  interface ListRead {
    name: string;
    answer: (at: string) => unknown;
    // Asks; the request goes out before `read` resolves.
    read: (at: string) => Promise<Named[]>;
    deleted: (at: string) => Deleted;
    // What is left when the deletion came after the ask.
    left: string[];
    // A read started ahead of the page: asked for when it went out.
    warm?: boolean;
  }

  const READS: ListRead[] = [
    {
      name: "the sessions, one deleted by its id",
      answer: sessions,
      read: async () => (await api.sessions()).sessions,
      deleted: (at) => ({ kind: "session", id: `${at}s2` }),
      left: ["one", "three"],
    },
    {
      name: "the sessions, one known by its folder",
      answer: sessions,
      read: async () => (await api.sessions()).sessions,
      deleted: (at) => ({ kind: "session", id: `${at}s3` }),
      left: ["one", "two"],
    },
    {
      name: "the sessions read ahead of their page",
      answer: sessions,
      read: async () => (await api.sessions()).sessions,
      deleted: (at) => ({ kind: "session", id: `${at}s1` }),
      left: ["two", "three"],
      warm: true,
    },
    {
      name: "a session's clips, one deleted by its folder",
      answer: clips,
      read: async (at) => (await api.sessionClips(`${at}s1`)).clips,
      deleted: (at) => ({ kind: "clip", session: `${at}s1`, clip: { index: 2, clip_folder: "clip_02" } }),
      left: ["one", "three"],
    },
    {
      name: "a session's clips, one known by its number",
      answer: clips,
      read: async (at) => (await api.sessionClips(`${at}s1`)).clips,
      deleted: (at) => ({ kind: "clip", session: `${at}s1`, clip: { index: 3 } }),
      left: ["one", "two"],
    },
    {
      name: "the clips of a session deleted meanwhile",
      answer: clips,
      read: async (at) => (await api.sessionClips(`${at}s1`)).clips,
      deleted: (at) => ({ kind: "session", id: `${at}s1` }),
      left: [],
    },
    {
      name: "a session's clips, a clip of the same folder deleted in another session",
      answer: clips,
      read: async (at) => (await api.sessionClips(`${at}s1`)).clips,
      deleted: (at) => ({ kind: "clip", session: `${at}s2`, clip: { index: 2, clip_folder: "clip_02" } }),
      left: ["one", "two", "three"],
    },
    {
      name: "the YouTube Studio accounts",
      answer: accounts,
      read: async () => (await api.youtubeStudioAccounts()).accounts,
      deleted: (at) => ({ kind: "account", id: `${at}beta` }),
      left: ["one"],
    },
    {
      name: "the accounts a command answers with",
      answer: accounts,
      read: async (at) => (await api.configureYoutubeStudioAccount(`${at}main`, { trust_channel_defaults: "on", make_default: true })).accounts,
      deleted: (at) => ({ kind: "account", id: `${at}beta` }),
      left: ["one"],
    },
  ];

  it.each(READS.flatMap((read) => [{ ...read, when: "after the ask" as const }, { ...read, when: "before the ask" as const }]))(
    "$name, deleted $when",
    async ({ answer, read, deleted, left, warm, when }) => {
      const at = `list${(row += 1)}-`;
      const backend = holdFetch();
      // Deleted before the ask: a later read shows what the backend then
      // holds, one of the same name made again too.
      if (when === "before the ask") forgetDeleted(deleted(at));
      if (warm) warmRead("/api/sessions");
      const shown = warm ? null : read(at);
      await vi.waitFor(() => expect(backend.asked).toHaveLength(1));
      if (when === "after the ask") forgetDeleted(deleted(at));
      const landed = shown ?? read(at);
      backend.answer(answer(at));
      expect(titles(await landed)).toEqual(when === "after the ask" ? left : everything(answer(at)));
      expect(backend.asked).toHaveLength(1);
    },
  );
});

// A session the backend answers it does not know was deleted elsewhere: it
// reaches every view as a deletion made here does. Any other refusal says
// nothing of the kind.
describe("a session the backend no longer knows", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  const CALLS: Array<[string, string, () => Promise<unknown>]> = [
    ["its record", "GET /api/sessions/gone-1", () => api.session("gone-1")],
    ["its clips", "GET /api/sessions/gone-1/clips", () => api.sessionClips("gone-1")],
    ["a resume", "POST /api/sessions/gone-1/resume", () => api.resumeSessionRender("gone-1")],
    ["a deletion", "DELETE /api/sessions/gone-1", () => api.deleteSession("gone-1")],
  ];
  it.each(CALLS.flatMap(([name, route, call]) => [
    [`${name} answered 404`, route, call, { status: 404, body: { error: "Session not found" } }, true] as const,
    [`${name} refused otherwise`, route, call, { status: 409, body: { error: "This session is already rendering." } }, false] as const,
  ]))("%s", async (_name, route, call, answer, gone) => {
    stubFetch({ [route]: answer });
    const heard: Deleted[] = [];
    const stop = subscribeDeletions((thing) => heard.push(thing));
    await expect(call()).rejects.toThrow((answer.body as { error: string }).error);
    stop();
    expect(heard).toEqual(gone ? [{ kind: "session", id: "gone-1" }] : []);
  });
});
