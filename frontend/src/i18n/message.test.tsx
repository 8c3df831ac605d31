import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { afterEach, beforeAll, describe, expect, it, onTestFinished, vi } from "vitest";
import { classifyError } from "../components/errors/classifyError";
import { loadErrorPanel } from "../components/errors/LateErrorPanel";
import { CaptionStudio } from "../pages/CaptionStudio/CaptionStudio";
import { Highlights } from "../pages/Highlights/Highlights";
import { Home } from "../pages/Home/Home";
import { Library } from "../pages/Library/Library";
import { currentPublish } from "../pages/Library/publishRun";
import { accountJobRuns } from "../pages/Settings/accountJobs";
import { Settings } from "../pages/Settings/Settings";
import { invalidateLibraryCache } from "../services/libraryCache";
import type { Highlight, SessionDetail } from "../services/records";
import { ConfigProvider } from "../services/useConfigState";
import { installFakeShell, stubFetch, type Route } from "../test/fakeShell";
import { I18nProvider, useI18n } from "./I18nProvider";
import { failureSaid, inWords, MessageError, said, told, type Message } from "./message";
import { loadLanguage, translate, type LanguageCode, type PlaceholderValues } from "./translations";

describe("a message", () => {
  const t = (key: string, values?: PlaceholderValues) => (values ? `${key}${JSON.stringify(values)}` : key);
  it.each<[string, Message, string]>([
    ["ours, with its values", said("a.key", { count: 2 }), 'a.key{"count":2}'],
    ["ours, naming another of ours", said("a.key", { button: said("b.key", { n: 1 }) }), 'a.key{"button":"b.key{\\"n\\":1}"}'],
    ["another's, as it came", told("Disk full"), "Disk full"],
  ])("is put into words: %s", (_name, message, words) => expect(inWords(t, message)).toBe(words));

  it.each<[string, unknown, string | undefined, Message]>([
    ["ours, as we said it", new MessageError(said("a.key", { n: 1 })), "fallback.key", said("a.key", { n: 1 })],
    ["another's, as it came", new Error("HTTP 500"), "fallback.key", told("HTTP 500")],
    ["one without words, under the key", new Error(""), "fallback.key", said("fallback.key")],
    ["one that is no error, under the key", "refused", "fallback.key", said("fallback.key")],
    ["one that is no error, without a key", "refused", undefined, told("refused")],
  ])("that a failure says: %s", (_name, failure, fallbackKey, message) => expect(failureSaid(failure, fallbackKey)).toEqual(message));
});

// ---- every place that keeps a message on screen follows a change of language ----

let switchLanguage: (language: LanguageCode) => Promise<boolean> = async () => false;
function LanguageSwitch() {
  switchLanguage = useI18n().setLanguage;
  return null;
}

function mount(page: ReactNode) {
  render(
    <I18nProvider>
      <LanguageSwitch />
      <ConfigProvider>{page}</ConfigProvider>
    </I18nProvider>,
  );
}

const settle = () =>
  act(async () => {
    for (let round = 0; round < 30; round += 1) await Promise.resolve();
  });

type Routes = Parameters<typeof stubFetch>[0];
const answer = (body: unknown): Route => ({ body });
const press = (name: string | RegExp, scope: HTMLElement = document.body) => fireEvent.click(within(scope).getByRole("button", { name }));
const page = () => document.body.textContent ?? "";
const textOf = (element: () => HTMLElement) => () => element().textContent ?? "";
// An error panel that names a known kind of failure keeps the words it was given in its title.
const panelTitles = () => [...document.querySelectorAll("[title]")].map((element) => element.getAttribute("title")).join("\n");

// ---- Settings ----

const account = (id: string, fields: Record<string, unknown> = {}) => ({
  account_id: id,
  label: id,
  is_default: id === "main",
  trust_channel_defaults: null,
  effective_trust_channel_defaults: false,
  profile_exists: true,
  ...fields,
});

async function settings(tab: string, routes: Routes = {}, config: Record<string, unknown> = {}) {
  stubFetch({
    "GET /api/config": answer({ config: { autosave_enabled: false, ...config } }),
    "POST /api/config": answer({ ok: true }),
    "GET /api/youtube/studio/accounts": answer({ accounts: [account("main")], package_version: "1.0" }),
    "GET /api/cookies/status": answer({ saved: false, cookie_count: 0, signed_in: false }),
    "GET /api/output-folder": answer({ current: "/clips", default: "/clips", exists: true, writable: true }),
    "GET /api/jobs/active": answer({ jobs: [] }),
    "GET /api/youtube/studio/status": answer({ authenticated: false, detail: "" }),
    ...routes,
  });
  mount(<Settings initialTab={tab} />);
  await settle();
}

const savePreferences = async (routes: Routes = {}, config: Record<string, unknown> = {}) => {
  await settings("general", routes, config);
  fireEvent.click(screen.getAllByRole("button", { name: "Save preferences" })[0]);
  await settle();
};
const badge = textOf(() => screen.getByTestId("settings-status"));
const toast = textOf(() => document.querySelector<HTMLElement>(".config-save-toast")!);
const rowElement = (id: string) => screen.getByTestId(`youtube-account-${id}`);
const row = (id: string) => textOf(() => rowElement(id));
const saveFailed = (language: LanguageCode, sentence: string) => `${translate(language, "ui.saveFailed")}: ${sentence}`;
const RATE_LIMIT = "429 Too Many Requests";
const rateLimit = classifyError(RATE_LIMIT);

// ---- Library ----

const clip = (fields: Record<string, unknown> = {}) => ({ index: 1, title: "Best bit", video_url: "/media/c1.mp4", thumbnail_url: "/media/t1.jpg", ...fields });

async function library(clips: unknown[], routes: Routes = {}, accounts: unknown[] = [account("main", { authenticated: true })]) {
  stubFetch({
    "GET /api/config": answer({ config: {} }),
    "GET /api/sessions": answer({ sessions: [{ id: "s1", title: "Session one", status: "complete", clips_processed: 1, preview_available: true }] }),
    "GET /api/sessions/s1/clips": answer({ clips }),
    "GET /api/youtube/studio/accounts": answer({ accounts }),
    "GET /api/jobs/active": answer({ jobs: [] }),
    ...routes,
  });
  mount(<Library onNavigate={vi.fn()} initialSessionId="s1" onConsumedInitialSession={vi.fn()} onOpenSettings={vi.fn()} />);
  await settle();
}
const libraryMessage = textOf(() => screen.getByTestId("library-message"));

// ---- Highlights ----

const highlight = (title: string, start = "00:00:02,000", end = "00:00:08,000"): Highlight => ({ start_time: start, end_time: end, title });
const session = (highlights: Highlight[]): SessionDetail => ({ url: "https://www.youtube.com/watch?v=abc123", session_dir: "/data/sessions/s1", highlights });

async function review(highlights: Highlight[], routes: Routes = {}) {
  stubFetch({
    "GET /api/config": answer({ config: {} }),
    "GET /api/jobs/active": answer({ jobs: [] }),
    // What a render leaves in its session, read before it and after.
    "GET /api/sessions/s1": answer({ session: session(highlights) }),
    "GET /api/sessions/s1/clips": answer({ clips: [] }),
    ...routes,
  });
  mount(<Highlights session={session(highlights)} onNavigate={() => {}} onJobStart={vi.fn()} onOpenSettings={() => {}} />);
  await settle();
}

interface Place {
  name: string;
  // Fake timers keep a toast from closing on its clock while the test looks.
  clock?: boolean;
  show: () => Promise<void>;
  // The words on screen where the message shows.
  where: () => string;
  says: (language: LanguageCode) => string;
}

const places: Place[] = [
  {
    name: "a YouTube account's status after a login started",
    show: async () => {
      installFakeShell();
      // The job's reads wait for the test's end: a read's status would
      // replace the words looked at.
      let release = () => {};
      const ended = new Promise<void>((done) => (release = done));
      const routes = {
        "POST /api/youtube/studio/accounts/main/login": answer({ job: { id: "login-1", kind: "youtube_login", status: "queued" }, login_session: { viewer_path: "/youtube-login?token=tok" } }),
        "GET /api/jobs/login-1": async () => {
          await ended;
          return answer({ id: "login-1", kind: "youtube_login", status: "cancelled" });
        },
      };
      // The login is followed past the page: it ends with the test, so the
      // next one shows no word of it.
      onTestFinished(async () => {
        stubFetch(routes);
        release();
        await vi.waitFor(() => expect(accountJobRuns("main")).toBe(false), { timeout: 10_000 });
        vi.unstubAllGlobals();
      });
      await settings("youtube", routes);
      press("Login manually", rowElement("main"));
      await settle();
    },
    where: row("main"),
    says: (language) => translate(language, "ui.youtubeLoginChromeOpened"),
  },
  {
    name: "a YouTube account's status from the list",
    show: () => settings("youtube", { "GET /api/youtube/studio/accounts": answer({ accounts: [account("main", { authenticated: false })] }) }),
    where: row("main"),
    says: (language) => translate(language, "ui.googleLoginIsRequired"),
  },
  {
    name: "a new YouTube account's status while its cookies are imported",
    show: async () => {
      await settings("youtube", {
        "POST /api/youtube/studio/accounts": answer({ accounts: [account("main"), account("second")] }),
        // What the backend holds once the account is made, as the list read after it says.
        "GET /api/youtube/studio/accounts": answer({ accounts: [account("main"), account("second")], package_version: "1.0" }),
        "POST /api/youtube/studio/accounts/second/cookies": answer({}),
      });
      fireEvent.change(screen.getByRole("textbox", { name: /^Account ID/ }), { target: { value: "second" } });
      press("Use saved cookies.txt");
      await settle();
    },
    where: row("second"),
    says: (language) => translate(language, "settings.youtubeImportingCookies"),
  },
  {
    name: "the YouTube form's refusal of a cookies file without an account",
    show: async () => {
      await settings("youtube");
      fireEvent.change(screen.getByTestId("cookies-chooser"), { target: { files: [new File(["# cookies"], "cookies.txt")] } });
      await settle();
    },
    where: page,
    says: (language) => translate(language, "settings.youtubeAccountIdRequired"),
  },
  {
    name: "the Settings status after a save",
    clock: true,
    show: () => savePreferences(),
    where: badge,
    says: (language) => translate(language, "ui.savedPreferences"),
  },
  {
    name: "the save toast of a save",
    clock: true,
    show: () => savePreferences(),
    where: toast,
    says: (language) => translate(language, "ui.savedPreferences"),
  },
  {
    name: "the save toast of a save the backend refused",
    clock: true,
    show: () => savePreferences({ "POST /api/config": { status: 500, body: { error: RATE_LIMIT } } }),
    where: toast,
    says: (language) => saveFailed(language, `${translate(language, rateLimit.titleKey!)} ${translate(language, rateLimit.bodyKey!)}`),
  },
  {
    name: "the save toast of a save the output folder blocks",
    show: () =>
      savePreferences({ "POST /api/config": { status: 400, body: { error: "Cannot write to that folder: /mnt/out" } } }, { output_dir: "/mnt/out" }),
    where: toast,
    says: (language) => saveFailed(language, translate(language, "ui.outputFolderBlocksSave", { path: "/mnt/out" })),
  },
  {
    name: "the Settings error of a failed TTS test",
    show: async () => {
      await settings("ai", { "POST /api/ai/tts/preflight": answer({ ok: false }) });
      press(/^Hook TTS/);
      press("Test TTS");
      await settle();
    },
    where: panelTitles,
    says: (language) => translate(language, "settings.hookTtsPreflightFailed"),
  },
  {
    name: "the Settings status naming a button",
    show: async () => {
      await settings("output", { "POST /api/cookies/login": answer({ browser: "Chrome" }) });
      press("Sign in to YouTube");
      await settle();
    },
    where: badge,
    says: (language) =>
      translate(language, "settings.cookieBrowserOpened", { browser: "Chrome", button: translate(language, "ui.saveCookiesFromBrowser") }),
  },
  {
    name: "the caption studio's saved state",
    clock: true,
    show: async () => {
      stubFetch({ "GET /api/config": answer({ config: {} }), "POST /api/config": answer({ ok: true }) });
      mount(<CaptionStudio onOpenSettings={() => {}} />);
      await settle();
      press("Save Caption");
      await settle();
    },
    where: page,
    says: (language) => translate(language, "caption.saved"),
  },
  {
    name: "the library's word on a session without clips",
    show: () => library([]),
    where: panelTitles,
    says: (language) => translate(language, "library.noClipsAvailable"),
  },
  {
    name: "the upload line of a clip already published",
    show: () => library([clip({ youtube_publish: { verified: true, privacy_status: "private" } })]),
    where: libraryMessage,
    says: (language) => translate(language, "ui.alreadyPublishedAs", { privacy: "private" }),
  },
  {
    name: "the upload line refusing a clip without a title",
    show: async () => {
      await library([clip()]);
      fireEvent.change(screen.getByRole("textbox", { name: /^Title/ }), { target: { value: "" } });
      press("Upload PRIVATE");
      press("Continue anyway");
      await settle();
    },
    where: libraryMessage,
    says: (language) => translate(language, "ui.youtubeTitleRequired"),
  },
  {
    name: "the upload line of an upload under way",
    show: async () => {
      let refuse = () => {};
      const held = new Promise<Route>((resolve) => (refuse = () => resolve({ status: 500, body: { error: "stopped" } })));
      // The run outlives the page: it ends with the test, so the next one starts none.
      onTestFinished(async () => {
        // A lost answer is followed by reads of what it made: the run ends
        // once they land, here showing nothing made.
        stubFetch({ "GET /api/jobs/active": answer({ jobs: [] }), "GET /api/sessions/s1/clips": answer({ clips: [clip()] }) });
        refuse();
        await vi.waitFor(() => expect(currentPublish()?.running).toBe(false));
        vi.unstubAllGlobals();
      });
      await library([clip()], { "POST /api/youtube/studio/publish": () => held });
      press("Upload PRIVATE");
      press("Continue anyway");
      await settle();
    },
    where: libraryMessage,
    says: (language) => translate(language, "ui.uploadStartingWithPrivacy", { privacy: "private" }),
  },
  {
    name: "the upload line after a thumbnail was made again",
    show: async () => {
      await library([clip()], { "POST /api/sessions/s1/clips/0/thumbnail/regenerate": answer({ thumbnail_url: "/media/t1.jpg" }) });
      press("Regenerate");
      await settle();
    },
    where: libraryMessage,
    says: (language) => translate(language, "ui.thumbnailRegenerated", { index: 1 }),
  },
  {
    name: "the upload panel's word on an account that is signed out",
    show: () => library([clip()], {}, [account("main", { authenticated: false })]),
    where: page,
    says: (language) => translate(language, "ui.uploadDisabled", { detail: translate(language, "ui.googleLoginIsRequired") }),
  },
  {
    name: "the thumbnail preview that could not be loaded",
    show: async () => {
      await library([clip()]);
      press("Preview thumbnail");
      fireEvent.error(document.querySelector(".library-thumbnail-preview-image img")!);
      await settle();
    },
    where: page,
    says: (language) => translate(language, "ui.thumbnailPreviewLoadFailed"),
  },
  {
    name: "the review's refusal of an eleventh clip",
    show: async () => {
      await review(Array.from({ length: 10 }, (_, at) => highlight(`Clip ${at + 1}`)));
      press("Add manual clip");
    },
    where: page,
    says: (language) => translate(language, "ui.maxClipsPerSession"),
  },
  {
    name: "the review's refusal of a clip that ends before it starts",
    show: async () => {
      await review([highlight("Backwards", "00:00:09,000", "00:00:02,000")]);
      press("Process selected");
      await settle();
    },
    where: page,
    says: (language) => translate(language, "ui.clipRangeInvalid", { index: 1 }),
  },
  {
    name: "the review's word on a render the backend started without a job",
    show: async () => {
      await review([highlight("One")], { "POST /api/clips/process": answer({}) });
      press("Process selected");
      await settle();
    },
    where: panelTitles,
    says: (language) => translate(language, "ui.unknownError"),
  },
  {
    name: "the review's voice hook that needs its key",
    show: async () => {
      await review([highlight("One")]);
      const user = userEvent.setup();
      await user.click(screen.getByRole("combobox", { name: "Hook" }));
      await user.click(await screen.findByRole("option", { name: "Text + voice" }));
      await settle();
    },
    where: page,
    says: (language) => translate(language, "hook.voiceNeedsKey"),
  },
  {
    name: "the framing's refusal to load a frame without a clip",
    show: async () => {
      await review([highlight("One")]);
      press(/^Manual/, screen.getByRole("group", { name: "Speaker tracking" }));
      press("Deselect all");
      press("Load video frame");
      await settle();
    },
    where: page,
    says: (language) => translate(language, "ui.facecamPickClipFirst"),
  },
  {
    name: "the framing's refusal to render without a speaker",
    show: async () => {
      await review([highlight("One")]);
      press(/^Manual/, screen.getByRole("group", { name: "Speaker tracking" }));
      press("Process selected");
      await settle();
    },
    where: page,
    says: (language) => translate(language, "ui.speakerLoadFirst"),
  },
  {
    name: "Home's word on a clipboard it could not read",
    show: async () => {
      Object.defineProperty(navigator, "clipboard", { configurable: true, value: { readText: () => Promise.reject(new Error("denied")) } });
      onTestFinished(() => {
        delete (navigator as { clipboard?: unknown }).clipboard;
      });
      stubFetch({ "GET /api/config": answer({ config: {} }), "GET /api/dependencies": answer({}) });
      // Fetched by the frame once Home is painted.
      await loadErrorPanel();
      mount(<Home onNavigate={vi.fn()} onJobStart={vi.fn()} onOpenSettings={vi.fn()} />);
      await settle();
      press("Paste from clipboard");
      await settle();
    },
    where: page,
    says: (language) => translate(language, "ui.clipboardReadFailed"),
  },
];

// Whole pages in jsdom take seconds on a loaded machine: the bound only catches a hang.
describe("a message kept on screen, after a change of language", { timeout: 120_000 }, () => {
  beforeAll(() => loadLanguage("zh-CN"));
  afterEach(() => invalidateLibraryCache());

  it.each(places.map((place) => [place.name, place] as const))("%s", async (_name, { clock, show, where, says }) => {
    if (clock) vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    await show();
    expect(where()).toContain(says("en"));
    await act(async () => void (await switchLanguage("zh-CN")));
    await settle();
    expect(where()).toContain(says("zh-CN"));
    expect(where()).not.toContain(says("en"));
  });
});
