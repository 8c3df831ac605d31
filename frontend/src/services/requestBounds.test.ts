// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell } from "../test/fakeShell";
import { api } from "./pageApi";
import { openExternal, openFolderDialog, restartBackend, revealDownload, saveStartupLog, syncDownloadDir } from "./shellBridge";
import { installUpdate, updateHelperStatus } from "./installUpdate";

// Every request the pages make ends by itself: with an answer that never
// comes, it fails with the time-out text once its bound has passed, and not
// a moment before. Where the backend's own contract names no bound, a read
// and a command alike get a minute: that bound only catches a request that
// never ends, and a backend busy rendering (with a preflight before each
// new address inside the shell) is not one.
const READ = 60_000;
const COMMAND = 60_000;

const CASES: Record<string, [bound: number, call: () => Promise<unknown>]> = {
  health: [READ, () => api.health()],
  config: [READ, () => api.config()],
  saveConfig: [COMMAND, () => api.saveConfig({})],
  updateState: [READ, () => api.updateState()],
  dependencies: [READ, () => api.dependencies()],
  activeJobs: [READ, () => api.activeJobs()],
  job: [READ, () => api.job("j1")],
  findHighlights: [COMMAND, () => api.findHighlights({ url: "u", num_clips: 3, subtitle_lang: "en", clip_duration: "30-60" })],
  createManualHighlights: [COMMAND, () => api.createManualHighlights({ url: "u", ranges: [], subtitle_lang: "en" })],
  createGamingCompilation: [COMMAND, () => api.createGamingCompilation({ url: "u", moments: [], transition_duration_sec: 0.25 })],
  outputFolder: [READ, () => api.outputFolder()],
  version: [READ, () => api.version()],
  updateProgress: [READ, () => api.updateProgress(new AbortController().signal)],
  updateCheck: [COMMAND, () => api.updateCheck()],
  updateDownload: [COMMAND, () => api.updateDownload()],
  updateCancel: [COMMAND, () => api.updateCancel()],
  updatePrepareInstall: [COMMAND, () => api.updatePrepareInstall()],
  checkForUpdate: [READ, () => api.checkForUpdate()],
  updateHealth: [COMMAND, () => api.updateHealth(true)],
  captionPresets: [READ, () => api.captionPresets()],
  captionPresetLayout: [READ, () => api.captionPresetLayout("k", { position: "bottom", alignment: "center", scale: 1 })],
  storageStatus: [READ, () => api.storageStatus()],
  testStorage: [COMMAND, () => api.testStorage({ mode: "r2" } as never)],
  saveStorage: [COMMAND, () => api.saveStorage({ mode: "local" })],
  diagnostics: [READ, () => api.diagnostics()],
  cookieStatus: [READ, () => api.cookieStatus()],
  uploadCookies: [COMMAND, () => api.uploadCookies("c")],
  startCookieLogin: [COMMAND, () => api.startCookieLogin()],
  finishCookieLogin: [COMMAND, () => api.finishCookieLogin()],
  fetchModels: [COMMAND, () => api.fetchModels("https://p", "k")],
  preflightHookTts: [COMMAND, () => api.preflightHookTts({ base_url: "u", api_key: "k", model: "m" })],
  geminiWebStatus: [READ, () => api.geminiWebStatus()],
  saveGeminiWebSession: [COMMAND, () => api.saveGeminiWebSession({ enabled: true, model: "" })],
  clearGeminiWebSession: [COMMAND, () => api.clearGeminiWebSession()],
  testGeminiWeb: [COMMAND, () => api.testGeminiWeb()],
  jobCancel: [COMMAND, () => api.jobCancel("j1")],
  facecamPreview: [COMMAND, () => api.facecamPreview({} as never)],
  facecamCompositePreview: [COMMAND, () => api.facecamCompositePreview({} as never)],
  faceTrackingPreview: [COMMAND, () => api.faceTrackingPreview({} as never)],
  faceTrackingCompositePreview: [COMMAND, () => api.faceTrackingCompositePreview({} as never)],
  processClips: [COMMAND, () => api.processClips({} as never)],
  sessions: [READ, () => api.sessions()],
  session: [READ, () => api.session("s1")],
  deleteSession: [COMMAND, () => api.deleteSession("s1")],
  resumeSessionRender: [COMMAND, () => api.resumeSessionRender("s1")],
  previewClipTranscript: [COMMAND, () => api.previewClipTranscript("s1", { start_time: "0", end_time: "1", subtitle_lang: "en" })],
  // The backend's contract names these bounds itself.
  sessionClips: [8_000, () => api.sessionClips("s1")],
  deleteSessionClip: [30_000, () => api.deleteSessionClip("s1", 0)],
  regenerateSessionClipThumbnail: [COMMAND, () => api.regenerateSessionClipThumbnail("s1", 0)],
  youtubeStudioAccounts: [8_000, () => api.youtubeStudioAccounts()],
  youtubeStudioStatus: [8_000, () => api.youtubeStudioStatus("a1")],
  createYoutubeStudioAccount: [COMMAND, () => api.createYoutubeStudioAccount({ account_id: "a", label: "A", make_default: false, trust_channel_defaults: "" })],
  configureYoutubeStudioAccount: [COMMAND, () => api.configureYoutubeStudioAccount("a", { trust_channel_defaults: "", make_default: false })],
  deleteYoutubeStudioAccount: [COMMAND, () => api.deleteYoutubeStudioAccount("a")],
  restoreYoutubeStudioProfile: [COMMAND, () => api.restoreYoutubeStudioProfile("a")],
  youtubeStudioLogin: [COMMAND, () => api.youtubeStudioLogin("a")],
  youtubeStudioImportCookies: [COMMAND, () => api.youtubeStudioImportCookies("a", { content: "c" })],
  youtubeStudioLoginSession: [READ, () => api.youtubeStudioLoginSession("t")],
  finishYoutubeStudioLogin: [COMMAND, () => api.finishYoutubeStudioLogin("t")],
  youtubeStudioPublish: [COMMAND, () => api.youtubeStudioPublish({} as never)],
};
// Addresses built for the page to load; nothing is sent.
const SENDS_NOTHING = ["captionPresetFrameUrl", "supportBundleUrl"];

// A fetch whose answer never comes: the request ends only when the page
// gives up on it.
function fetchThatNeverAnswers() {
  const asked: string[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn((url: string, init: RequestInit = {}) => {
      asked.push(`${init.method ?? "GET"} ${url}`);
      return new Promise((_resolve, reject) => {
        init.signal?.addEventListener("abort", () => reject(new DOMException("The operation was aborted.", "AbortError")));
      });
    }),
  );
  return asked;
}

// Whether the promise has settled, and how.
function watch(promise: Promise<unknown>) {
  const seen: { settled: boolean; error?: unknown } = { settled: false };
  promise.then(
    () => (seen.settled = true),
    (error: unknown) => Object.assign(seen, { settled: true, error }),
  );
  return seen;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  removeFakeShell();
});

describe("every request the pages make, with an answer that never comes", () => {
  it("is in the table below, or sends nothing", () => {
    const calls = Object.entries(api)
      .filter(([, value]) => typeof value === "function")
      .map(([name]) => name);
    expect([...Object.keys(CASES), ...SENDS_NOTHING].sort()).toEqual(calls.sort());
  });

  it.each(Object.entries(CASES))("%s gives up once its bound has passed", async (_name, [bound, call]) => {
    const asked = fetchThatNeverAnswers();
    const seen = watch(call());
    await vi.advanceTimersByTimeAsync(bound - 1);
    expect(asked).toHaveLength(1);
    expect(seen.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(seen.settled).toBe(true);
    expect((seen.error as Error).message).toBe("Request timed out. Try again.");
  });
});

// A page call to the shell whose answer never comes.
describe("every call to the shell, with an answer that never comes", () => {
  const never = () => new Promise<never>(() => {});
  const RESTART = 150_000 + COMMAND;
  const SHELL_CASES: Array<[string, number, () => Promise<unknown>, (failure: unknown) => void]> = [
    ["set_download_dir", COMMAND, () => syncDownloadDir("/tmp"), (failure) => expect((failure as Error).message).toBe("Request timed out. Try again.")],
    ["reveal_download", COMMAND, () => revealDownload("/tmp/a.mp4"), (failure) => expect((failure as Error).message).toBe("Request timed out. Try again.")],
    ["shell/open", COMMAND, () => openExternal("https://example.test/"), (failure) => expect((failure as Error).message).toBe("Request timed out. Try again.")],
    ["update_helper_status", READ, () => updateHelperStatus(), (failure) => expect((failure as Error).message).toBe("Request timed out. Try again.")],
    // A restart may wait 150 s for the backend it launched, and then answers.
    ["restart_backend", RESTART, () => restartBackend(), (answer) => expect(answer).toMatchObject({ ok: false, state: "failed", detail: "Request timed out. Try again." })],
  ];

  it.each(SHELL_CASES)("%s gives up once its bound has passed", async (name, bound, call, check) => {
    installFakeShell({ [name]: never });
    let outcome: unknown;
    const seen = watch(
      call().then(
        (answer) => (outcome = answer),
        (failure: unknown) => {
          outcome = failure;
        },
      ),
    );
    await vi.advanceTimersByTimeAsync(bound - 1);
    expect(seen.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(seen.settled).toBe(true);
    check(outcome);
  });

  it("the startup-log report falls back to the support log once its bound has passed", async () => {
    installFakeShell({ scrape_startup_logs: never });
    const asked = fetchThatNeverAnswers();
    const seen = watch(saveStartupLog());
    await vi.advanceTimersByTimeAsync(COMMAND);
    expect(asked).toEqual(["GET http://localhost:3000/api/license/support-log"]);
    await vi.advanceTimersByTimeAsync(READ);
    expect(seen.settled).toBe(true);
  });

  // Their answer is the user's choice, or the end of the program.
  it.each([
    ["the folder dialog", "dialog/open", () => openFolderDialog({ title: "Choose" })],
    ["an install", "install_update", () => installUpdate({ mode: "helper" } as never)],
  ])("%s waits for its answer", async (_name, name, call) => {
    installFakeShell({ [name]: never });
    const seen = watch(call());
    await vi.advanceTimersByTimeAsync(60 * 60_000);
    expect(seen.settled).toBe(false);
  });
});
