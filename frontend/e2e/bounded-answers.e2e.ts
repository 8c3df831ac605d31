import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { mkdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { layoutFaults } from "./layout-faults.mjs";
import { markedSession, stacked } from "./stacked-marks.mjs";
import { rail, startFresh } from "./support";

// Whatever the backend puts in a text (seen: ten megabytes), the page draws a
// bounded text, keeps it inside its box, and still answers the next input.
// Each answer below has every text a page draws swollen past what the check
// below lets a whole page draw, an id or a path the page shows too;
// addresses the page only asks with (links, ids of jobs) stay as they are.
// The first letter of each swollen text carries fifty marks; further rows
// hold such letters in texts of a usual length, and titles and names of 200
// characters beside controls. All in a window of 1000 by 700 unless a row
// says otherwise. The swollen texts are no longer than that shows: every
// read of the page has its own time limit, and on a busy machine texts of
// megabytes would decide the outcome by the machine's speed (how long the
// page takes over a ten-megabyte title is for the bench to measure).

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/", import.meta.url));
// Past the 200,000 characters a page may draw in all, and past the longest
// text any field keeps.
const LONG = 256 * 1024;
const ADDRESS = /(^|_)(id|url|dir|path|folder|token|key)$/;

test.beforeEach(startFresh);

// What a field keeps of a letter's fifty marks where it draws the start of
// a long value.
const MARKS_KEPT = 5;

// A text swollen by `size` characters, its first letter carrying fifty marks.
const swollen = (text: string, size: number) => stacked(text) + "x".repeat(size);
// `kept`: the members left as they are, by name (by default: every address).
function swell(value: unknown, kept = ADDRESS, name = "", size = LONG): unknown {
  if (typeof value === "string") return kept.test(name) ? value : swollen(value, size);
  if (Array.isArray(value)) return value.map((entry) => swell(entry, kept, name, size));
  if (typeof value === "object" && value !== null) {
    return Object.fromEntries(Object.entries(value).map(([member, inner]) => [member, swell(inner, kept, member, size)]));
  }
  return value;
}
// Nothing of an answer is left as it came.
const NOTHING = /(?!)/;

const TEMPLATES = ["blazer", "puncher", "marker", "storytime", "twitch", "modern-podcast", "documentary", "tech-reviewer"];
const manyWords = Array.from({ length: 50_000 }, (_, index) => `word${index}`);
const manyLines = Array.from({ length: 20_000 }, (_, index) => `line ${index}`);
// A swollen session whose last job's log is also long.
const withLog = (session: unknown) => {
  const swollen = session as { last_job: { logs: string[] } };
  swollen.last_job.logs.push(...manyLines);
  return swollen;
};

// A session under review whose texts are swollen, as its list shows it. Its
// times stay short: the transcript request sends them back as they came.
const BIG_SESSION = { id: "big-1", session_dir: "/data/sessions/big-1", title: "Big session", status: "highlights_ready", created_at: "2026-12-14T10:00:00Z", clips_processed: 0, clips_total: 1 };
const BIG_HIGHLIGHTS = {
  url: "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
  session_dir: BIG_SESSION.session_dir,
  highlights: [
    {
      title: "Big talk",
      custom_title: "Mine",
      hook_text: "Look here",
      hook_variants: [{ style: "bold", text: "Look" }],
      selected_hook_variant: "first",
      virality_score: "91",
    },
  ],
};
const withTimes = (detail: unknown) => {
  const read = detail as typeof BIG_HIGHLIGHTS;
  return { ...read, highlights: read.highlights.map((clip) => ({ ...clip, start_time: "00:00:01,000", end_time: "00:00:09,000" })) };
};

const DEMO_SESSION = "2024-06-12_library-demo";
// The Library's clip list holds one clip more than the page draws, not
// thousands.
const longText = (text: string) => swollen(text, LONG);
const SHOWN_CLIPS = 1_000;
const PUBLISHED_CLIP = {
  index: 1,
  title: longText("The hook"),
  video_url: "/api/library/media/clip-0.mp4",
  thumbnail_url: "/api/library/media/thumb-0.jpg",
  start_time: "00:00:00,000",
  end_time: "00:00:04,000",
  has_captions: true,
  youtube_publish: { verified: true, privacy_status: longText("private"), watch_url: "https://www.youtube.com/shorts/v1" },
  youtube_publishes: { main: { verified: true, privacy_status: "private", watch_url: "https://www.youtube.com/shorts/v1" } },
};
const openLibraryPreview = async (page: Page) => {
  await rail(page).getByRole("button", { name: "Library" }).click();
  await page.getByRole("button", { name: /Creator podcast: best moments/ }).click();
};
const closeLibraryPreview = (page: Page) => page.getByRole("dialog").getByRole("button", { name: "Close preview" }).first().click();

const MANY_ROWS_JOB = {
  id: "job-rows",
  kind: "process_clips",
  status: "running",
  stage: "render",
  progress: 0.5,
  logs: ["Rendering"],
  notices: manyLines.map((message, index) => ({ code: `n${index}`, message })),
  detail: { clips: manyLines.map((_, index) => ({ clip_id: `c${index}`, clip_index: index + 1, title: `Row ${index}`, render_status: "pending" })) },
};
const QUEUED_JOBS = Array.from({ length: 12_000 }, (_, index) => ({ id: `queued-${index}`, kind: "find_highlights", status: "queued", stage: "prepare", progress: 0 }));

interface Case {
  name: string;
  screenshot: string;
  arrange: (request: APIRequestContext) => Promise<unknown>;
  open: (page: Page, request: APIRequestContext) => Promise<unknown>;
  // A text the page then shows (by default: some of a swollen text).
  shows?: string | RegExp;
  // A dialog holds the keyboard: it is closed before the rail is used.
  close?: (page: Page) => Promise<unknown>;
  // Input the page itself then answers (a field drawn from the answer).
  edit?: (page: Page) => Promise<unknown>;
  // The view only, not the whole page: a thousand rows make a page too tall
  // to keep as a picture, and a part deep down the page is scrolled to.
  viewOnly?: boolean;
  // The window (by default 1000 by 700) and the address the page opens at.
  size?: { width: number; height: number };
  address?: string;
  // The picture's name (by default the table's name and the row's place).
  picture?: string;
  // The next input and what shows the page answered it (by default: Home on
  // the rail, which shows the start page).
  next?: (page: Page, request: APIRequestContext) => Promise<unknown>;
}

const openSettingsTab = async (page: Page, tab: string) => {
  await rail(page).getByRole("button", { name: "Settings" }).click();
  await page.getByRole("tab", { name: tab }).click();
};

const answer = (request: APIRequestContext, answers: Record<string, unknown>) => request.post("/__control", { data: { answers } });
// The stand-in's stored settings with `changes` written into them.
const storeSettings = async (request: APIRequestContext, changes: Record<string, unknown>) => {
  const config = await (await request.get("/__control/config")).json();
  return request.post("/__control", { data: { config: { ...config, ...changes } } });
};

// A title of 200 characters in one word, and one of 200 in words.
const LONG_WORD = "Q".repeat(200);
const LONG_WORDS = "Every speaker at the table gets a word in ".repeat(5).slice(0, 200);

// The review of the stand-in's sample session, its texts changed by `edit`.
const reviewSession = (edit: (clip: Record<string, unknown>, index: number) => void) => {
  const sessions = JSON.parse(readFileSync(new URL("./fixtures/review-session.json", import.meta.url), "utf8"));
  sessions[0].detail.highlights.forEach(edit);
  return sessions;
};
const openReview = async (page: Page) => {
  await rail(page).getByRole("button", { name: "Sessions" }).click();
  await page.getByRole("button", { name: "View" }).first().click();
  await expect(page.getByRole("heading", { level: 1 })).toHaveText("Select highlights");
};
const choosePodcast = (page: Page) => page.getByRole("group", { name: "Frame style" }).getByRole("button", { name: /Podcast \/ Interview/ }).click();
// Preview jobs move only when the stand-in's clock does, once one runs.
const advanceWhenRunning = async (request: APIRequestContext, ms: number) => {
  await expect.poll(async () => ((await (await request.get("/api/jobs/active")).json()) as { jobs: unknown[] }).jobs.length).toBeGreaterThan(0);
  await request.post("/__control/advance", { data: { ms } });
};
const openSpeakerPicker = async (page: Page, request: APIRequestContext) => {
  await openReview(page);
  await choosePodcast(page);
  await page.getByRole("group", { name: "Speaker tracking" }).getByRole("button", { name: /Manual/ }).click();
  await page.getByRole("button", { name: "Load video frame" }).click();
  await advanceWhenRunning(request, 3000);
  await expect(page.locator(".speaker-select-pill")).toHaveText(["Speaker A", "Speaker B"]);
  await page.locator(".speaker-picker").scrollIntoViewIfNeeded();
};
const SPEAKER_PICKER_CASE = {
  arrange: (request: APIRequestContext) =>
    request.post("/__control", {
      data: { sessions: reviewSession((clip, index) => (clip.title = index === 1 ? LONG_WORDS : LONG_WORD)) },
    }),
  open: openSpeakerPicker,
  shows: "QQQQQQQQQQ",
  viewOnly: true,
};

// A render job of the stand-in's library session, whose finished clips the
// board previews.
const RENDER_SESSION = "2024-06-12_library-demo";
const renderJob = (title: string, extra: Record<string, unknown> = {}) => ({
  id: "job-titles",
  kind: "process_clips",
  status: "running",
  stage: "render",
  progress: 0.5,
  session_dir: `/data/sessions/${RENDER_SESSION}`,
  logs: ["Rendering"],
  detail: {
    clips: [
      { clip_id: "c1", clip_index: 1, title, render_status: "completed", clip_folder: "clip-1" },
      { clip_id: "c2", clip_index: 2, title, render_status: "completed" },
      { clip_id: "c3", clip_index: 3, title, render_status: "running" },
      { clip_id: "c4", clip_index: 4, title, render_status: "pending" },
    ],
  },
  ...extra,
});
const renderedClips = (title: string) => ({
  [`GET /api/sessions/${RENDER_SESSION}/clips`]: { clips: [{ index: 1, title, clip_folder: "clip-1", video_url: "/api/library/media/clip-0.mp4" }] },
});
// The login viewer, its page of its own, showing an active login whose
// texts are `texts`; the next input is its finish button.
const loginViewerCase = (what: string, picture: string, texts: { detail: string; account_id: string }, shows: string): Case => {
  const token = picture;
  const session = `/api/youtube/studio/login-sessions/${token}`;
  return {
    name: `The login viewer: ${what}`,
    screenshot: "login-viewer",
    picture,
    address: `/youtube-login?token=${token}`,
    arrange: (request) => answer(request, { [`GET ${session}`]: { status: "active", ...texts }, [`POST ${session}/finish`]: { status: "active", ...texts } }),
    open: (page) => expect(page.getByRole("button", { name: "Finish and verify login" })).toBeVisible(),
    shows,
    next: async (page, request) => {
      await page.getByRole("button", { name: "Finish and verify login" }).click();
      await expect
        .poll(async () => ((await (await request.get("/__control/requests")).json()) as Array<{ path: string }>).some((asked) => asked.path === `${session}/finish`))
        .toBe(true);
    },
  };
};

const CASES: Case[] = [
  {
    name: "Settings, YouTube: the accounts",
    screenshot: "settings",
    arrange: (request) =>
      request.post("/__control", {
        data: {
          answers: {
            // A long id, which the row draws as well as asks with.
            "GET /api/youtube/studio/accounts": {
              accounts: [
                {
                  ...(swell({ account_id: "main" }, NOTHING) as object),
                  label: longText("Main channel"),
                  is_default: true,
                  trust_channel_defaults: null,
                  profile_exists: true,
                  authenticated: false,
                  status_detail: longText("Signed out"),
                },
              ],
              package_version: longText("1.0"),
            },
          },
        },
      }),
    open: (page) => openSettingsTab(page, "YouTube"),
  },
  {
    name: "Settings, Runtime: the report and the tools",
    screenshot: "settings",
    arrange: (request) =>
      request.post("/__control", {
        data: {
          answers: {
            "GET /api/diagnostics": swell({
              quorvel: { backend_revision: "abc123", backend_uptime_seconds: 3600, current_job: { type: "render", stage: "encode", progress: 0.5 } },
              maintenance: { last_success_at: "not a date", last_error: "R2 timeout" },
            }),
            // The tab shows each tool's path.
            "GET /api/dependencies": swell({ ffmpeg: { installed: true, path: "/t/ffmpeg", hint: "Bundled" }, deno: { installed: false, hint: "Restart the backend." } }, NOTHING),
          },
        },
      }),
    open: (page) => openSettingsTab(page, "Runtime"),
    // The report's own texts, not only the tools'.
    shows: /Cleanup error: R\p{M}+2 timeoutxxxxxxxxxx/u,
  },
  {
    name: "Caption Studio: the presets, and a layout of 50,000 words",
    screenshot: "caption-studio",
    arrange: async (request) => {
      await request.post("/__control", {
        data: { captionPresets: swell({ blazer: { font_size: 60, font_name: "Impact", font_color: "#ffffff", highlight_color: "#facc00", preview_line: "Big line", bump: 107 } }) },
      });
      const layout = { words: manyWords, lines: [manyWords.map((_, index) => index)], active: 4, bump: 100 };
      await request.post("/__control", { data: { answers: Object.fromEntries(TEMPLATES.map((key) => [`GET /api/caption-preset-layout/${key}`, layout])) } });
    },
    open: (page) => rail(page).getByRole("button", { name: "Caption Studio" }).click(),
    // The presets only style what is drawn; the layout's first words show.
    shows: "word0 word1 word2",
  },
  {
    name: "Home: the tool check, a tool of a 400-character name among them, its details open",
    screenshot: "home",
    arrange: (request) =>
      answer(request, {
        "GET /api/dependencies": {
          ...(swell({ ffmpeg: { installed: true, path: "/t/ffmpeg", hint: "Bundled" }, deno: { installed: false, hint: "Install Deno." } }) as object),
          ["t".repeat(400)]: { installed: false },
        },
      }),
    open: (page) => page.getByRole("button", { name: "Details" }).click(),
  },
  {
    name: "Settings, AI Providers: the Gemini status",
    screenshot: "settings",
    arrange: (request) =>
      answer(request, {
        "GET /api/gemini-web/status": swell({
          enabled: true,
          available: false,
          problem: "Missing module",
          detail: "Signed in",
          has_cookie: true,
          cookie_hint: "SID=…",
          model_options: ["fast-model", "deep-model"],
          default_model: "fast-model",
        }),
      }),
    open: async (page) => {
      await openSettingsTab(page, "AI Providers");
      await page.getByRole("button", { name: "Gemini web backup" }).click();
    },
  },
  {
    name: "Settings, Storage: the storage status",
    screenshot: "settings",
    arrange: (request) =>
      answer(request, {
        // The mode is compared, not drawn: it stays as sent. The account and
        // the public address are fields too.
        "GET /api/storage": {
          mode: "r2",
          account_id: longText("acc"),
          public_base_url: longText("https://cdn.example"),
          ...(swell({
          bucket: "clips",
          endpoint: "https://acc.example",
          region: "auto",
          access_key_id_hint: "AKIA…",
          secret_configured: true,
          managed_by_environment: false,
          maintenance: { pending_deletions: 1, orphan_grace_days: 7, orphan_candidates: 0 },
        }) as object),
        },
      }),
    open: async (page) => {
      await openSettingsTab(page, "Storage");
      await page.getByRole("button", { name: "Configure Cloudflare R2" }).click();
    },
    // The field draws the start of the stored bucket and takes typing there.
    edit: async (page) => {
      const bucket = page.getByRole("textbox", { name: "Bucket" });
      await bucket.press("End");
      await bucket.pressSequentially("-2");
      await expect(bucket).toHaveValue(new RegExp(`^c\\p{M}{${MARKS_KEPT}}lipsx+…-2$`, "u"));
    },
  },
  {
    name: "Settings, Software update: the release notes and versions",
    screenshot: "settings",
    arrange: (request) =>
      answer(request, {
        "GET /api/update/state": {
          ...(swell({ current_version: "1.0.0", target_version: "1.1.0", changelog: ["Faster renders"], download_size: "12 MB" }) as object),
          state: "AVAILABLE",
          // A long list of notes as well as a long note.
          changelog: ["Faster renders".padEnd(LONG, "x"), ...manyLines],
        },
      }),
    open: (page) => openSettingsTab(page, "Software update"),
  },
  {
    name: "Sessions: a session's diagnostics",
    screenshot: "sessions",
    arrange: (request) =>
      answer(request, {
        "GET /api/sessions": { sessions: [{ id: "s1", title: "Talk", status: "error", last_job_status: "error" }] },
        "GET /api/sessions/s1": {
          session: withLog(swell({
            url: "https://video.example/watch",
            session_dir: "/t/s1",
            highlights: [],
            last_job: { status: "error", error: "Render failed", logs: ["Starting"] },
          })),
        },
      }),
    open: async (page) => {
      await rail(page).getByRole("button", { name: "Sessions" }).click();
      await page.getByRole("button", { name: "Logs" }).click();
    },
    close: (page) => page.getByRole("dialog").getByRole("button", { name: "Close" }).click(),
  },
  {
    name: "Highlights: the clips, and a clip's transcript of 20,000 words",
    screenshot: "highlights",
    arrange: (request) =>
      request.post("/__control", {
        data: {
          sessions: [{ summary: BIG_SESSION, detail: withTimes(swell(BIG_HIGHLIGHTS)), clips: [] }],
          answers: {
            [`POST /api/sessions/${BIG_SESSION.id}/clip-transcript`]: {
              available: true,
              words: [{ word: "x".repeat(LONG), start: 0, end: 0.5 }, ...manyLines.map((word, index) => ({ word, start: index + 1, end: index + 1.5 }))],
            },
          },
        },
      }),
    open: async (page) => {
      await rail(page).getByRole("button", { name: "Sessions" }).click();
      await page.getByRole("button", { name: "View" }).click();
      await page.getByRole("button", { name: "Transcript" }).click();
      await expect(page.getByRole("dialog").getByRole("textbox").nth(1)).toHaveValue("line 0");
    },
    close: (page) => page.getByRole("dialog").getByRole("button", { name: "Cancel" }).click(),
  },
  {
    name: "Library: a clip's texts, its account's sign-in status and more clips than it draws",
    screenshot: "library",
    arrange: (request) =>
      answer(request, {
        [`GET /api/sessions/${DEMO_SESSION}/clips`]: {
          clips: [
            PUBLISHED_CLIP,
            ...manyLines.slice(0, SHOWN_CLIPS).map((title, index) => ({ index: index + 2, title, video_url: "/api/library/media/clip-1.mp4" })),
          ],
        },
        // An account the backend has not tested: the panel asks for its status.
        // The panel asks for the account's status by its id, which stays
        // short.
        "GET /api/youtube/studio/accounts": {
          accounts: [{ account_id: "main", label: longText("Main channel"), is_default: true, profile_exists: true, effective_trust_channel_defaults: false }],
        },
        "GET /api/youtube/studio/status": { authenticated: false, detail: longText("Signed out") },
      }),
    open: async (page) => {
      await openLibraryPreview(page);
      await expect(page.getByRole("dialog")).toContainText("Upload disabled");
    },
    close: closeLibraryPreview,
  },
  {
    name: "Library: a publish's progress and its end",
    screenshot: "library",
    arrange: (request) =>
      answer(request, {
        // The status is compared, not drawn: it stays as sent.
        "POST /api/youtube/studio/publish": {
          job: { ...(swell({ id: "publish-big", kind: "youtube_publish", stage: "upload", message: "Uploading", logs: ["Opened Studio"] }, ADDRESS) as object), status: "running" },
        },
        "GET /api/jobs/publish-big": {
          // The video's id is shown with the outcome; the job's is only asked with.
          ...(swell({ id: "publish-big", kind: "youtube_publish", message: "Published", result: { privacy_status: "private", video_id: "v1" } }, /^id$/) as object),
          status: "complete",
        },
      }),
    open: async (page) => {
      await openLibraryPreview(page);
      await page.getByRole("button", { name: "Upload PRIVATE" }).click();
      await page.getByRole("button", { name: "Continue anyway" }).click();
      await expect(page.getByTestId("library-message")).toContainText(/Verified publish: p\p{M}+rivatexxxxxxxxxx/u);
    },
    close: closeLibraryPreview,
  },
  {
    name: "Processing: a render's 20,000 clip rows",
    screenshot: "processing",
    arrange: (request) => request.post("/__control", { data: { jobs: [{ ...MANY_ROWS_JOB, notices: [] }] } }),
    open: (page) => page.locator(".global-job-tracker").click(),
    shows: "Row 0",
    viewOnly: true,
  },
  {
    name: "Processing: a render's 20,000 notices, and a queue of 12,000 jobs",
    screenshot: "processing",
    arrange: (request) => request.post("/__control", { data: { jobs: [{ ...MANY_ROWS_JOB, detail: {} }, ...QUEUED_JOBS] } }),
    open: (page) => page.locator(".global-job-tracker").click(),
    shows: "line 0",
    viewOnly: true,
  },
  {
    name: "Home: the subtitle language from the settings",
    screenshot: "home",
    arrange: (request) => storeSettings(request, { app_language: `en${"x".repeat(LONG)}` }),
    open: (page) => expect(page.getByRole("combobox", { name: "Subtitle language" })).toBeVisible(),
  },
  {
    name: "Settings, General: the creator profiles",
    screenshot: "settings",
    arrange: (request) =>
      storeSettings(request, {
        active_creator_profile: "p1",
        creator_profiles: [swell({ id: "p1", name: "Main channel", updated_at: "2026-12-14T10:00:00Z", settings: { caption_template: "blazer", reframe_mode: "centered" } })],
      }),
    open: async (page) => {
      await openSettingsTab(page, "General");
      await page.getByRole("button", { name: /^Creator profiles/ }).click();
      await expect(page.getByTestId("creator-profile")).toBeVisible();
    },
  },
  {
    name: "Settings, Output: the cookies' status, a browser sign-in and the output folder",
    screenshot: "settings",
    arrange: (request) =>
      answer(request, {
        "GET /api/cookies": swell({ saved: true, cookie_count: "3", signed_in: true }),
        "POST /api/cookies/login": swell({ browser: "Chromium" }),
        "GET /api/output-folder": swell({ current: "/t/clips", default: "/t/default", exists: false, writable: false }),
      }),
    open: async (page) => {
      await openSettingsTab(page, "Output");
      await page.getByRole("button", { name: "Sign in to YouTube" }).click();
      await expect(page.getByTestId("settings-status")).toContainText(/Opened C\p{M}+hromium/u);
    },
  },
  {
    name: "The update banner: a version of 42 characters",
    screenshot: "frame",
    arrange: (request) =>
      answer(request, {
        "GET /api/update/state": { state: "AVAILABLE", current_version: "0.2.2", target_version: "2.0.0-beta.20261216+build.abcdef0123456789", changelog: [], progress: { downloaded: 0 } },
      }),
    open: (page) => expect(page.locator(".update-banner")).toBeVisible(),
    shows: "2.0.0-beta.20261216+build.abcdef0123456789",
  },
  {
    name: "Sessions: titles and statuses of letters with fifty marks",
    screenshot: "sessions",
    picture: "sessions-stacked-marks",
    arrange: (request) =>
      answer(request, {
        "GET /api/sessions": { sessions: [1, 2, 3].map((number) => markedSession(`s${number}`, `Talk number ${number}`)) },
      }),
    open: (page) => rail(page).getByRole("button", { name: "Sessions" }).click(),
    shows: "alk number 3",
  },
  {
    name: "Sessions: a session's diagnostics of letters with fifty marks",
    screenshot: "sessions",
    picture: "sessions-diagnostics-stacked-marks",
    arrange: (request) =>
      answer(request, {
        "GET /api/sessions": { sessions: [{ id: "s1", title: stacked("Talk"), status: stacked("error"), last_job_status: "error" }] },
        "GET /api/sessions/s1": {
          session: {
            url: "https://video.example/watch",
            session_dir: "/t/s1",
            highlights: [],
            last_job: { status: "error", error: stacked("Render failed"), logs: [stacked("Starting"), stacked("Cutting"), "Done"] },
          },
        },
      }),
    open: async (page) => {
      await rail(page).getByRole("button", { name: "Sessions" }).click();
      await page.getByRole("button", { name: "Logs" }).click();
    },
    close: (page) => page.getByRole("dialog").getByRole("button", { name: "Close" }).click(),
    shows: "ender failed",
  },
  {
    name: "Processing: a render's message, log and clip rows of letters with fifty marks",
    screenshot: "processing",
    picture: "processing-stacked-marks",
    arrange: (request) =>
      request.post("/__control", {
        data: {
          jobs: [renderJob(stacked("Clip title"), { message: stacked("Rendering"), logs: [stacked("✓ Cut the source"), stacked("⚡ Found faces"), stacked("Line three"), "Line four"] })],
          answers: renderedClips(stacked("Clip title")),
        },
      }),
    open: async (page) => {
      await page.locator(".global-job-tracker").click();
      await expect(page.getByRole("button", { name: "Preview" })).toBeVisible();
    },
    shows: "ine three",
  },
  {
    name: "Processing: clip rows of 200-character titles beside their Preview and their badges",
    screenshot: "processing",
    picture: "processing-long-clip-titles",
    arrange: (request) => request.post("/__control", { data: { jobs: [renderJob(LONG_WORD)], answers: renderedClips(LONG_WORD) } }),
    open: async (page) => {
      await page.locator(".global-job-tracker").click();
      await expect(page.getByRole("button", { name: "Preview" })).toBeVisible();
    },
    shows: "QQQQQQQQQQ",
  },
  {
    name: "Home: tool names and hints of letters with fifty marks",
    screenshot: "home",
    picture: "home-stacked-marks",
    arrange: (request) =>
      request.post("/__control", {
        data: { dependencies: { ffmpeg: { installed: true }, [stacked("deno")]: { installed: false, hint: stacked("Install it") }, [stacked("whisper")]: { installed: true } } },
      }),
    open: (page) => page.getByRole("button", { name: "Details" }).click(),
    shows: "eno",
  },
  {
    name: "Highlights: clip cards whose titles, hooks and hook variants hold letters with fifty marks",
    screenshot: "highlights",
    picture: "highlights-stacked-marks",
    arrange: (request) =>
      request.post("/__control", {
        data: {
          sessions: reviewSession((clip) => {
            clip.title = stacked(String(clip.title));
            clip.hook_text = stacked("Watch this");
            clip.description = stacked("Opening");
            clip.hook_variants = [{ style: stacked("bold"), text: stacked("Look here") }, { style: "question", text: stacked("Why now") }];
          }),
        },
      }),
    open: openReview,
    shows: "ook here",
  },
  {
    name: "Library: the upload panel's accounts of letters with fifty marks",
    screenshot: "library",
    picture: "library-stacked-marks",
    arrange: (request) =>
      answer(request, {
        "GET /api/youtube/studio/accounts": {
          accounts: [
            { account_id: "main", label: stacked("Main channel"), is_default: true, profile_exists: true, authenticated: true },
            { account_id: "second", label: stacked("Second channel"), is_default: false, profile_exists: true, authenticated: true },
          ],
        },
      }),
    open: async (page) => {
      await openLibraryPreview(page);
      await expect(page.getByRole("dialog")).toContainText("ain channel");
    },
    close: closeLibraryPreview,
    shows: "ain channel",
  },
  {
    name: "Settings, YouTube: account rows of letters with fifty marks",
    screenshot: "settings",
    picture: "settings-youtube-stacked-marks",
    arrange: (request) =>
      answer(request, {
        "GET /api/youtube/studio/accounts": {
          accounts: [
            { account_id: "main", label: stacked("Main channel"), is_default: true, trust_channel_defaults: null, profile_exists: true, authenticated: false, status_detail: stacked("Signed out") },
            { account_id: "second", label: stacked("Second channel"), is_default: false, trust_channel_defaults: true, profile_exists: true, authenticated: true, status_detail: stacked("Signed in") },
          ],
        },
      }),
    open: (page) => openSettingsTab(page, "YouTube"),
    shows: "econd channel",
  },
  {
    ...SPEAKER_PICKER_CASE,
    name: "Highlights: the speaker picker with clip titles of 200 characters",
    screenshot: "highlights",
    picture: "speaker-picker-long-title",
  },
  {
    ...SPEAKER_PICKER_CASE,
    name: "Highlights: the speaker picker with clip titles of 200 characters, in a window of 1280 by 800",
    screenshot: "highlights",
    picture: "speaker-picker-long-title-1280",
    size: { width: 1280, height: 800 },
  },
  {
    name: "Highlights: the Podcast action bar's own words",
    screenshot: "highlights",
    picture: "podcast-action-bar",
    arrange: (request) => request.post("/__control", { data: { sessions: reviewSession(() => {}) } }),
    open: async (page) => {
      await openReview(page);
      await choosePodcast(page);
      await page.locator(".render-choice-face-tracking").scrollIntoViewIfNeeded();
    },
    shows: "Automatic",
    viewOnly: true,
  },
  loginViewerCase("a detail and an account id of 200 characters", "login-viewer-long-texts", { detail: LONG_WORD, account_id: "A".repeat(200) }, "AAAAAAAAAA"),
  loginViewerCase("a detail and an account id of letters with fifty marks", "login-viewer-stacked-marks", { detail: stacked("Sign in to Google"), account_id: stacked("main") }, "ign in to Google"),
];


for (const entry of CASES) {
  test(`${entry.name}: drawn bounded, and the page answers the next input`, async ({ page, request }) => {
    // Each step (building the answer, each press, each wait, the picture)
    // has its own bound that catches a hang; on a busy machine their sum
    // takes longer than one ordinary test is given.
    test.slow();
    page.setDefaultTimeout(60_000);
    await page.setViewportSize(entry.size ?? { width: 1000, height: 700 });
    await entry.arrange(request);
    await page.goto(entry.address ?? "/");
    await entry.open(page, request);
    // Some of the answer's text is on screen, and only a bounded part of it.
    // (A dialog draws outside the page's main part.)
    await expect(page.locator("body")).toContainText(entry.shows ?? "xxxxxxxxxx");
    const drawn = await page.evaluate(() => ({ text: document.body.innerText.length, nodes: document.getElementsByTagName("*").length }));
    expect(drawn.text).toBeLessThan(200_000);
    expect(drawn.nodes).toBeLessThan(10_000);
    await entry.edit?.(page);
    // A long unbroken word wraps inside its card: no settings card holds
    // more than its own width (a card clips what would stand past its edge),
    // nor grows the page, which scrolls what stands past its own edge.
    const overhang = await page.evaluate(() =>
      Math.max(0, ...[...document.querySelectorAll(".page, .settings-section")].map((box) => box.scrollWidth - box.clientWidth)),
    );
    expect(overhang).toBeLessThanOrEqual(1);
    // Nor does it carry a control out of the window, or clip what it holds.
    expect(await page.evaluate(layoutFaults)).toEqual([]);
    mkdirSync(`${SCREENSHOT_DIR}${entry.screenshot}`, { recursive: true });
    const picture = entry.picture ?? `${entry.screenshot}-long-texts-${CASES.indexOf(entry)}`;
    await page.screenshot({ path: `${SCREENSHOT_DIR}${entry.screenshot}/${picture}.png`, animations: "disabled", fullPage: !entry.viewOnly });
    // The next input is answered: a hang would hold it past the wait.
    await entry.close?.(page);
    if (entry.next) return entry.next(page, request);
    await rail(page).getByRole("button", { name: "Home" }).click();
    await expect(page.locator("#analysis-readiness")).toBeVisible();
  });
}
