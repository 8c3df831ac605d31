import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { LibraryProps } from "../../app/pageProps";
import { I18nProvider } from "../../i18n/I18nProvider";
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
      expect(screen.getByText(/No Studio account available/)).toBeInTheDocument();
      expect(storedAccounts()).toBeNull();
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
