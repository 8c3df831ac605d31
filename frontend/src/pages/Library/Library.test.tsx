import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { LibraryProps } from "../../app/pageProps";
import { I18nProvider } from "../../i18n/I18nProvider";
import { noteAnswered, noteSilent } from "../../services/backendReach";
import { invalidateLibraryCache } from "../../services/libraryCache";
import { YOUTUBE_ACCOUNT_CACHE_KEY } from "../../services/youtubeAccountCache";
import { Library } from "./Library";

// Every card draws one thumbnail, so thumbnails drawn count cards drawn.
const cardDraws = vi.hoisted(() => ({ count: 0 }));
vi.mock("./SessionThumbnail", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./SessionThumbnail")>();
  return {
    SessionThumbnail: (props: Parameters<typeof actual.SessionThumbnail>[0]) => {
      cardDraws.count += 1;
      return actual.SessionThumbnail(props);
    },
  };
});

const session = (id: string, fields: Record<string, unknown> = {}) => ({
  id,
  title: `Session ${id}`,
  status: "complete",
  clips_processed: 2,
  preview_available: true,
  ...fields,
});
const clip = (n: number, fields: Record<string, unknown> = {}) => ({ index: n, title: `Clip title ${n}`, video_url: `/media/c${n}.mp4`, ...fields });
const account = { account_id: "main", label: "Main channel", is_default: true, trust_channel_defaults: null, effective_trust_channel_defaults: false, profile_exists: true, authenticated: true };

interface Answers {
  sessions: unknown;
  clips: unknown;
  accounts: unknown;
}

function backend(answers: Answers) {
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string | URL) => {
      const path = new URL(String(input), "http://localhost:3000/").pathname;
      const reply = (value: unknown) => new Response(JSON.stringify(value), { status: 200 });
      if (path === "/api/sessions") return reply(answers.sessions);
      if (/^\/api\/sessions\/[^/]+\/clips$/.test(path)) return reply(answers.clips);
      if (path === "/api/youtube/studio/accounts") return reply(answers.accounts);
      if (path === "/api/youtube/studio/status") return reply({ authenticated: true, detail: "" });
      return new Response(JSON.stringify({ error: "not here" }), { status: 404 });
    }),
  );
}

const settle = () =>
  act(async () => {
    for (let round = 0; round < 30; round += 1) await Promise.resolve();
  });

function renderLibrary(initialSessionId: string | null = null) {
  const props: LibraryProps = { onNavigate: vi.fn(), initialSessionId, onConsumedInitialSession: vi.fn(), onOpenSettings: vi.fn() };
  const page = (
    <I18nProvider>
      <Library {...props} />
    </I18nProvider>
  );
  const view = render(page);
  return { ...view, drawFrameAgain: () => view.rerender(page) };
}

const unexpectedAnswerShown = () =>
  expect(screen.getByRole("alert").querySelector('[title="Quorvel\'s backend sent an unexpected response."]')).not.toBeNull();

const good: Answers = { sessions: { sessions: [session("a"), session("b")] }, clips: { clips: [clip(1), clip(2)] }, accounts: { accounts: [account] } };

afterEach(() => {
  // Unmounted first, so no page of this test answers the bus below.
  cleanup();
  invalidateLibraryCache();
  cardDraws.count = 0;
});

describe("library page", () => {
  it("draws no card for a frame poll or a refresh that changes nothing, and only the changed card otherwise", async () => {
    const answers = structuredClone(good);
    backend(answers);
    const { drawFrameAgain } = renderLibrary();
    await settle();
    expect(document.querySelectorAll(".library-card")).toHaveLength(2);
    const first = cardDraws.count;

    drawFrameAgain();
    invalidateLibraryCache();
    await settle();
    expect(cardDraws.count).toBe(first);

    (answers.sessions as { sessions: Array<{ title: string }> }).sessions[1].title = "Renamed";
    invalidateLibraryCache();
    await settle();
    expect(screen.getByText("Renamed")).toBeInTheDocument();
    expect(cardDraws.count).toBe(first + 1);
  });

  it.each<[string, Partial<Answers>, (page: HTMLElement) => void]>([
    ["a null session entry", { sessions: { sessions: [null, session("a")] } }, () => expect(document.querySelectorAll(".library-card")).toHaveLength(1)],
    ["a session title that is an object", { sessions: { sessions: [session("a", { title: {} })] } }, () => expect(screen.getByText("a", { selector: "strong" })).toBeInTheDocument()],
    ["sessions as an object", { sessions: { sessions: {} } }, unexpectedAnswerShown],
    ["sessions as a number", { sessions: { sessions: 5 } }, unexpectedAnswerShown],
  ])("the cards survive %s", async (_name, answers, check) => {
    backend({ ...good, ...answers });
    renderLibrary();
    await settle();
    expect(screen.getByRole("heading", { name: "Clip library" })).toBeInTheDocument();
    check(document.body);
  });

  // "Open library" after a render: the clips of the new session may already
  // be known, and the answer then comes before the page has drawn the
  // session it opened.
  it.each([
    ["clips still to be fetched", false],
    ["clips already known", true],
  ])("a session asked for by another page opens with its clips playing: %s", async (_name, known) => {
    backend(good);
    if (known) {
      const first = renderLibrary("a");
      await settle();
      expect(screen.getByText("Clip 1/2")).toBeInTheDocument();
      first.unmount();
    }
    renderLibrary("a");
    await settle();
    expect(screen.getByRole("dialog", { name: /Clip preview/ })).toBeInTheDocument();
    expect(screen.getByText("Clip 1/2")).toBeInTheDocument();
    expect(screen.getByTestId("library-video")).toHaveAttribute("src", expect.stringContaining("/media/c1.mp4"));
  });

  const open = async () => {
    fireEvent.click(document.querySelector(".library-card")!);
    await settle();
  };
  const storedAccounts = () => JSON.parse(window.localStorage.getItem(YOUTUBE_ACCOUNT_CACHE_KEY) ?? "null") as { accounts: Array<Record<string, unknown>> } | null;

  it.each<[string, Partial<Answers>, () => void]>([
    ["a null clip entry", { clips: { clips: [null, clip(2)] } }, () => expect(screen.getByRole("heading", { level: 2, name: "" })).toBeInTheDocument()],
    ["a clip title that is an object", { clips: { clips: [clip(1, { title: { text: "x" } }), clip(2)] } }, () => expect(screen.getByText("Clip 1/2")).toBeInTheDocument()],
    ["clips as an object", { clips: { clips: {} } }, () => {
      expect(screen.getByRole("dialog", { name: "Clip preview error" })).toBeInTheDocument();
      unexpectedAnswerShown();
    }],
    ["a null account entry", { accounts: { accounts: [null, account] } }, () => expect(storedAccounts()?.accounts).toHaveLength(1)],
    ["an account label that is an object", { accounts: { accounts: [{ ...account, label: { name: "x" } }] } }, () => {
      expect(within(screen.getByTestId("account-summary")).getByText("main", { selector: "strong" })).toBeInTheDocument();
      expect(storedAccounts()?.accounts[0].label).toBe("main");
    }],
    ["accounts as an object", { accounts: { accounts: {} } }, () => {
      // A read that failed says so; "no account" is said of an empty list only.
      expect(screen.getByText(/accounts could not be loaded/)).toBeInTheDocument();
      expect(screen.queryByText(/No Studio account available/)).toBeNull();
      expect(storedAccounts()).toBeNull();
    }],
    ["an empty accounts list", { accounts: { accounts: [] } }, () => {
      expect(screen.getByText(/No Studio account available/)).toBeInTheDocument();
      expect(screen.queryByText(/accounts could not be loaded/)).toBeNull();
    }],
    ["accounts as a number", { accounts: { accounts: 5 } }, () => expect(storedAccounts()).toBeNull()],
  ])("the preview survives %s", async (_name, answers, check) => {
    backend({ ...good, ...answers });
    renderLibrary();
    await settle();
    await open();
    expect(screen.getByRole("dialog", { name: /Clip preview/ })).toBeInTheDocument();
    check();
  });
});

describe("library page whose accounts read failed", () => {
  // Read again on Retry; or, read while the backend was away (its health
  // read failed), by itself once the backend answers again and not before.
  it.each([
    [
      "on Retry",
      async () => {
        fireEvent.click(screen.getByRole("button", { name: "Retry" }));
        await settle();
      },
    ],
    [
      "by itself once the backend answers again",
      async () => {
        act(() => noteSilent());
        await settle();
        expect(screen.getByText(/accounts could not be loaded/)).toBeInTheDocument();
        act(() => noteAnswered());
        await settle();
      },
    ],
  ])("reads them again %s, and shows them once they come", async (_how, readAgain) => {
    backend({ ...good, accounts: { accounts: 5 } });
    renderLibrary();
    await settle();
    fireEvent.click(document.querySelector(".library-card")!);
    await settle();
    expect(screen.getByText(/accounts could not be loaded/)).toBeInTheDocument();

    backend(good);
    await readAgain();
    expect(screen.queryByText(/accounts could not be loaded/)).toBeNull();
    expect(within(screen.getByTestId("account-summary")).getByText("Main channel")).toBeInTheDocument();
  });
});

describe("library page with a bad stored accounts copy", () => {
  it.each([
    ["a null entry", { accounts: [null] }],
    ["a label that is an object", { accounts: [{ ...account, label: {} }] }],
    ["accounts as a number", { accounts: 5 }],
  ])("starts and opens a preview with %s", async (_name, stored) => {
    window.localStorage.setItem(YOUTUBE_ACCOUNT_CACHE_KEY, JSON.stringify(stored));
    vi.resetModules();
    const fresh = await import("./Library");
    const i18n = await import("../../i18n/I18nProvider");
    backend({ ...good, accounts: { accounts: [] } });
    render(
      <i18n.I18nProvider>
        <fresh.Library onNavigate={vi.fn()} initialSessionId={null} onConsumedInitialSession={vi.fn()} onOpenSettings={vi.fn()} />
      </i18n.I18nProvider>,
    );
    await settle();
    fireEvent.click(document.querySelector(".library-card")!);
    await settle();
    expect(screen.getByRole("dialog", { name: "Clip preview" })).toBeInTheDocument();
  });
});

// Two sessions whose clips differ; the requests `holds` picks wait until the
// test lets them go.
function twoSessions(holds: (method: string, path: string) => boolean, refuseDeletion = false) {
  const clipsOf: Record<string, ReturnType<typeof clip>[]> = {
    a: [clip(1, { title: "A one" }), clip(2, { title: "A two" }), clip(3, { title: "A three" })],
    b: [clip(1, { title: "B one", video_url: "/media/b1.mp4" }), clip(2, { title: "B two", video_url: "/media/b2.mp4" })],
  };
  const held: Array<{ key: string; release: () => void }> = [];
  const asked: string[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string | URL, init: RequestInit = {}) => {
      const path = new URL(String(input), "http://localhost:3000/").pathname;
      const method = init.method ?? "GET";
      asked.push(`${method} ${path}`);
      if (holds(method, path)) await new Promise<void>((release) => held.push({ key: `${method} ${path}`, release }));
      const reply = (value: unknown) => new Response(JSON.stringify(value), { status: 200 });
      const clips = /^\/api\/sessions\/([ab])\/clips(?:\/(\d+))?/.exec(path);
      if (path === "/api/sessions") return reply({ sessions: [session("a"), session("b")] });
      if (clips && method === "DELETE" && refuseDeletion) return new Response(JSON.stringify({ error: "The clip file is still in use." }), { status: 500 });
      if (clips && method === "DELETE") {
        clipsOf[clips[1]].splice(Number(clips[2]), 1);
        return reply({ clips: clipsOf[clips[1]] });
      }
      if (clips && path.endsWith("/thumbnail/regenerate")) return reply({ thumbnail_url: "/media/new.jpg" });
      if (clips) return reply({ clips: clipsOf[clips[1]] });
      if (path === "/api/youtube/studio/accounts") return reply({ accounts: [account] });
      if (path === "/api/youtube/studio/status") return reply({ authenticated: true, detail: "" });
      return new Response(JSON.stringify({ error: "not here" }), { status: 404 });
    }),
  );
  return {
    asked,
    async release(key: string) {
      const at = held.findIndex((entry) => entry.key === key);
      if (at < 0) throw new Error(`nothing held for ${key}`);
      const [entry] = held.splice(at, 1);
      await act(async () => entry.release());
      await settle();
    },
  };
}

const card = (name: string) => screen.getByRole("button", { name: new RegExp(`Session ${name}`) });
const tabs = () => [...document.querySelectorAll(".library-clip-tabs button")].map((tab) => tab.textContent);

describe("library answers that come after the preview moved on", () => {
  const startDeletion = async () => {
    fireEvent.click(screen.getByRole("button", { name: /Next/ }));
    fireEvent.click(screen.getByRole("button", { name: "Delete clip" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Delete clip" }));
  };
  const startRegeneration = async () => {
    fireEvent.click(screen.getByRole("button", { name: "Regenerate" }));
  };

  it.each([
    ["a clip deletion", "DELETE /api/sessions/a/clips/1", startDeletion, ["1. A one", "2. A three"]],
    ["a thumbnail regeneration", "POST /api/sessions/a/clips/0/thumbnail/regenerate", startRegeneration, ["1. A one", "2. A two", "3. A three"]],
  ])("%s for one session leaves another session's preview alone", async (_name, key, start, remaining) => {
    const backend = twoSessions((method, path) => `${method} ${path}` === key);
    renderLibrary();
    await settle();
    fireEvent.click(card("a"));
    await settle();
    expect(screen.getByRole("heading", { level: 2, name: "A one" })).toBeInTheDocument();
    await start();
    await waitFor(() => expect(backend.asked).toContain(key));

    fireEvent.click(screen.getByRole("button", { name: "Close preview" }));
    fireEvent.click(card("b"));
    await settle();
    expect(tabs()).toEqual(["1. B one", "2. B two"]);
    await backend.release(key);

    expect(tabs()).toEqual(["1. B one", "2. B two"]);
    expect(screen.getByRole("heading", { level: 2, name: "B one" })).toBeInTheDocument();
    expect(screen.getByText("Clip 1/2")).toBeInTheDocument();
    expect(screen.getByTestId("library-video")).toHaveAttribute("src", expect.stringContaining("/media/b1.mp4"));
    expect(screen.queryByTestId("library-message")).not.toBeInTheDocument();

    // The answer still counts for the session it was asked for.
    fireEvent.click(screen.getByRole("button", { name: "Close preview" }));
    fireEvent.click(card("a"));
    await settle();
    expect(tabs()).toEqual(remaining);
  });

  it("a deletion refused after another session's preview opened says so on the page, not in that preview", async () => {
    const key = "DELETE /api/sessions/a/clips/1";
    const backend = twoSessions((method, path) => `${method} ${path}` === key, true);
    renderLibrary();
    await settle();
    fireEvent.click(card("a"));
    await settle();
    await startDeletion();
    await waitFor(() => expect(backend.asked).toContain(key));
    fireEvent.click(screen.getByRole("button", { name: "Close preview" }));
    fireEvent.click(card("b"));
    await settle();
    await backend.release(key);

    expect(screen.queryByTestId("library-delete-error")).not.toBeInTheDocument();
    expect(tabs()).toEqual(["1. B one", "2. B two"]);
    fireEvent.click(screen.getByRole("button", { name: "Close preview" }));
    expect(screen.getByTitle("The clip file is still in use.")).toBeInTheDocument();
  });

  it("a deletion answered after its session was opened again shows what remains there", async () => {
    const key = "DELETE /api/sessions/a/clips/1";
    const backend = twoSessions((method, path) => `${method} ${path}` === key);
    renderLibrary();
    await settle();
    fireEvent.click(card("a"));
    await settle();
    await startDeletion();
    await waitFor(() => expect(backend.asked).toContain(key));
    fireEvent.click(screen.getByRole("button", { name: "Close preview" }));
    fireEvent.click(card("a"));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "3. A three" }));
    await backend.release(key);

    expect(tabs()).toEqual(["1. A one", "2. A three"]);
    expect(screen.getByText("Clip 2/2")).toBeInTheDocument();
    expect(screen.getByRole("heading", { level: 2, name: "A three" })).toBeInTheDocument();
  });
});
