import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { rail, startFresh } from "./support";

// A backend of another version writes a number as text, text as a number, a
// negative count or a date that is none. Each page reads such a value as its
// kind, shows what it cannot read as unknown, and sends back as it came what
// the user did not change.

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/settings/", import.meta.url));
const WATCH = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
const TOOLS = ["ffmpeg", "ffmpeg_remote", "ffprobe", "h264_encoder", "aac_encoder", "deno", "yt_dlp"];
const allInstalled = () => Object.fromEntries(TOOLS.map((name) => [name, { installed: true, path: `/opt/tools/${name}` }]));

interface Recorded {
  method: string;
  path: string;
  body?: Record<string, unknown>;
}

async function recorded(request: APIRequestContext, method: string, path: string): Promise<Recorded[]> {
  const all = (await (await request.get("/__control/requests")).json()) as Recorded[];
  return all.filter((entry) => entry.method === method && entry.path === path);
}

const control = (request: APIRequestContext, data: unknown) => request.post("/__control", { data });

test.beforeAll(() => mkdirSync(SCREENSHOT_DIR, { recursive: true }));

test.beforeEach(async ({ context, request, page }) => {
  await startFresh({ context, request, page });
});

// A session of one or more highlights, opened from the Sessions page.
const SESSION_DIR = "/data/sessions/odd-1";
async function openReview(page: Page, request: APIRequestContext, highlights: unknown[]) {
  const detail = { url: WATCH, session_dir: SESSION_DIR, subtitle_lang: "en", highlights };
  const summary = { id: "odd-1", session_dir: SESSION_DIR, title: "Odd values", status: "highlights_ready", clips_processed: 0, clips_total: highlights.length };
  await control(request, { sessions: [{ summary, detail, clips: [] }] });
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Sessions" }).click();
  await page.getByRole("button", { name: "View" }).first().click();
  await expect(page.getByRole("heading", { name: "Select clips" })).toBeVisible();
}

async function renderBody(page: Page, request: APIRequestContext) {
  await page.getByRole("button", { name: "Process selected" }).click();
  await expect(page.getByRole("heading", { level: 1 })).toHaveText("Processing");
  const [render] = await recorded(request, "POST", "/api/clips/process");
  return render.body as { highlights: Array<Record<string, unknown>>; face_tracking_config?: { speakers: unknown[] } };
}

test("Home: a started job whose id is a number is followed, with no error and no second start", async ({ page, request }) => {
  const running = { id: 4242, kind: "find_highlights", status: "running", stage: "analysis", progress: 0.35, message: "Finding moments", logs: ["Reading the transcript"] };
  await control(request, {
    dependencies: allInstalled(),
    jobs: [running],
    answers: { "POST /api/highlights/find": { job: { ...running, status: "queued", progress: 0 } } },
  });
  await page.goto("/");
  await page.getByRole("textbox", { name: "YouTube URL" }).fill(WATCH);
  await page.locator("button.primary-cta").click();
  await expect(page.getByRole("heading", { level: 1 })).toHaveText("Processing");
  await expect(page.getByTestId("job-percent")).toHaveText("35%");
  await expect(page.getByText("Something went wrong")).toHaveCount(0);
  expect(await recorded(request, "POST", "/api/highlights/find")).toHaveLength(1);
  // The active list brings the job while it runs; once the list cannot be
  // read, the board asks for the job by its id.
  await control(request, { fail: { "GET /api/jobs/active": 503 } });
  await expect.poll(async () => (await recorded(request, "GET", "/api/jobs/4242")).length).toBeGreaterThan(0);
  await expect(page.getByTestId("job-percent")).toHaveText("35%");
});

test("Highlights: a highlight whose start is a number of seconds renders, with its other members as they came", async ({ page, request }) => {
  const numbered = { start_time: 12, end_time: "00:00:30,000", title: "A numbered start", virality_score: "88", future: { kept: [1, "a"] } };
  await openReview(page, request, [numbered]);
  await expect(page.getByLabel("Start", { exact: true })).toHaveValue("00:00:12");
  const body = await renderBody(page, request);
  expect(body.highlights).toEqual([{ ...numbered, start_time: "00:00:12,000", duration_seconds: 18 }]);
});

test("Transcript editor: stored words whose times are text are edited and go back as they came", async ({ page, request }) => {
  const words = [
    { word: "so", start: "2.1", end: "2.4" },
    { word: "brand", start: "2.5", end: "3", confidence: 0.8 },
    { word: 7, start: "3.1", end: "3.3" },
  ];
  const edited = {
    start_time: "00:00:02,000",
    end_time: "00:00:08,000",
    title: "Words as text",
    caption_words_override: { start_time: "00:00:02,000", end_time: "00:00:08,000", words },
  };
  await openReview(page, request, [edited]);
  await page.getByRole("button", { name: "Transcript (Edited)" }).click();
  const editor = page.getByRole("dialog", { name: "Edit clip captions" });
  await expect(editor.getByRole("textbox")).toHaveCount(3);
  await expect(editor.getByRole("textbox").nth(1)).toHaveValue("brand");
  await expect(editor.locator(".mono")).toHaveText(["2.1s", "2.5s", "3.1s"]);
  await editor.getByRole("textbox").nth(1).fill("Brand");
  await editor.getByRole("button", { name: "Apply text" }).click();
  await expect(editor).toBeHidden();
  expect(await recorded(request, "POST", "/api/sessions/odd-1/clip-transcript")).toEqual([]);
  const body = await renderBody(page, request);
  expect(body.highlights[0].caption_words_override).toEqual({ ...edited.caption_words_override, words: [words[0], { ...words[1], word: "Brand" }, words[2]] });
});

test("Speaker framing: detected boxes with a coordinate as text are shown and go to the render as they came", async ({ page, request }) => {
  await control(request, { framing: { speakers: "odd" } });
  await openReview(page, request, [{ start_time: "00:00:01,000", end_time: "00:00:07,000", title: "Two people" }]);
  await page.getByRole("group", { name: "Frame style" }).getByRole("button", { name: /Podcast \/ Interview/ }).click();
  await page.getByRole("group", { name: "Speaker tracking" }).getByRole("button", { name: /Manual/ }).click();
  await page.getByRole("button", { name: "Load video frame" }).click();
  await expect.poll(async () => ((await (await request.get("/api/jobs/active")).json()) as { jobs: unknown[] }).jobs.length).toBeGreaterThan(0);
  await request.post("/__control/advance", { data: { ms: 3_000 } });
  const pills = page.locator(".speaker-select-pill");
  await expect(pills).toHaveText(["Speaker A", "Speaker B"]);
  await expect(page.locator(".speaker-box-overlay")).toHaveCount(2);
  const body = await renderBody(page, request);
  expect(body.face_tracking_config?.speakers).toEqual([
    { id: "A", x: "0.12", y: 0.16, width: 0.2, height: 0.36, confidence: 0.91 },
    { id: "B", x: 0.62, y: 0.2, width: 0.18, height: 0.32, track: { id: 7, seen: [1, 2] } },
  ]);
});

async function openSettingsTab(page: Page, tab: string) {
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Settings" }).click();
  await page.getByRole("tab", { name: tab }).click();
}

test("Storage: a status of another shape is a failed read with Retry; a retention written as text is sent as read", async ({ page, request }) => {
  await control(request, { answers: { "GET /api/storage": { ok: true } } });
  await openSettingsTab(page, "Storage");
  const unread = page.getByTestId("storage-unread");
  await expect(unread).toBeVisible();
  await expect(page.getByText("Local storage · Active")).toHaveCount(0);
  await expect(page.getByRole("button", { name: /^Cloud storage/ })).toHaveCount(0);
  await page.screenshot({ path: `${SCREENSHOT_DIR}storage-unread-status.png`, fullPage: true });

  const stored = {
    mode: "r2",
    account_id: "acc-1",
    bucket: "media",
    public_base_url: "https://media.example.com",
    region: "weur",
    retention_days: "30",
    endpoint: "https://acc-1.r2.cloudflarestorage.com",
    secret_configured: true,
    managed_by_environment: false,
  };
  await control(request, { answers: { "GET /api/storage": stored } });
  await unread.getByRole("button", { name: "Retry" }).click();
  await expect(page.getByText("R2 · Active", { exact: true })).toBeVisible();
  await page.getByRole("button", { name: /^Cloud storage/ }).click();
  await page.getByRole("button", { name: "Save & use R2" }).click();
  await expect(page.getByText("Cloudflare R2 storage saved and enabled.")).toBeVisible();
  const [saved] = await recorded(request, "POST", "/api/storage");
  expect(saved.body).toMatchObject({ mode: "r2", account_id: "acc-1", bucket: "media", region: "weur", retention_days: 30 });
});

test("Runtime tab: a figure that does not read is shown as -", async ({ page, request }) => {
  await control(request, {
    answers: {
      "GET /api/diagnostics": {
        host: { cpu_percent: "12.5", cpu_cores: 8 },
        quorvel: { active_jobs: -3, running_jobs: "1", backend_revision: "r1", backend_uptime_seconds: 3_600 },
        media_processes: { ffmpeg: { count: 2 } },
        maintenance: { last_success_at: "not a date", freed_bytes: 0 },
      },
    },
  });
  await openSettingsTab(page, "Runtime");
  const tile = (title: string) => page.locator(".status-row").filter({ has: page.getByText(title, { exact: true }) });
  await expect(tile("Cleanup")).toContainText("- · 0 MB freed");
  await expect(tile("Jobs")).toContainText("- active · 1 running");
  await expect(tile("FFmpeg")).toContainText("- active processes");
  await expect(tile("CPU")).toContainText("12.5% · 8 cores");
  await page.screenshot({ path: `${SCREENSHOT_DIR}runtime-unread-figures.png`, fullPage: true });
});

test("AI providers: saving the web backup unchanged stores the switch as it shows, off, and its other members as they came", async ({ page, request }) => {
  const config = (await (await request.get("/__control/config")).json()) as Record<string, unknown>;
  await control(request, { config: { ...config, gemini_web: { enabled: 0, model: "", since: "v1" } } });
  await openSettingsTab(page, "AI Providers");
  await page.getByRole("button", { name: /^Gemini web backup/ }).click();
  await expect(page.getByRole("switch", { name: "Use the Gemini web endpoint as a backup" })).toHaveAttribute("aria-checked", "false");
  await page.getByRole("button", { name: "Save settings" }).click();
  await expect(page.getByTestId("settings-status")).toHaveText("Gemini web backup saved");
  const saves = await recorded(request, "POST", "/api/config");
  expect((saves.at(-1)?.body as { config: Record<string, unknown> }).config.gemini_web).toEqual({ enabled: false, model: "", since: "v1" });
});

// A value that throws when it is turned into text is valid JSON: an object
// whose toString is no function. One such value in an answer never takes
// the window with it: the rail and every page are drawn, and every Settings
// tab, also those opened after the one that read it.
const THROWS = { toString: 1 };
const PAGES = [
  ["Home", "Clip workflow"],
  ["Sessions", "Sessions"],
  ["Library", "Clip library"],
  ["Caption Studio", "Caption Studio"],
  ["Settings", "Settings"],
] as const;
const SETTINGS_TABS = ["General", "AI Providers", "Output", "Storage", "YouTube", "Runtime", "Software update", "Advanced"];
// Every member of the settings the pages read.
const READ_KEYS = [
  "theme", "ui_language", "app_language", "autosave_enabled", "allow_translated_captions", "smart_pacing", "gpu_acceleration",
  "face_tracking_mode", "temperature", "base_url", "api_key", "model", "tts_model", "ai_providers", "gemini_web", "output_dir",
  "download_dir", "creator_profiles", "active_creator_profile", "caption_template", "caption_position_preset",
  "caption_custom_position", "caption_alignment", "caption_style_scale", "caption_font_name", "caption_font_style",
  "caption_font_color", "caption_highlight_color", "caption_box_color", "caption_box_radius", "caption_box_pad_h",
  "caption_box_pad_v", "caption_voice_bump_scale", "caption_word_spacing", "caption_line_spacing", "caption_karaoke_mode",
  "caption_text_case", "reframe_mode", "centered_background",
];

// Faults of the page: an exception nobody caught, or a part of the window
// that failed and shows the fault panel in its place.
function watchFaults(page: Page): string[] {
  const faults: string[] = [];
  page.on("pageerror", (error) => faults.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error" && message.text().startsWith("A part of the window failed")) faults.push(message.text().split("\n")[0]);
  });
  return faults;
}

async function everyPageDrawn(page: Page, faults: string[]) {
  for (const [item, title] of PAGES) {
    await rail(page).getByRole("button", { name: item }).click();
    await expect(page.getByRole("heading", { level: 1 })).toHaveText(title);
    await expect(page.getByTestId("page-fault")).toHaveCount(0);
  }
  for (const tab of SETTINGS_TABS) {
    await page.getByRole("tab", { name: tab }).click();
    await expect(page.getByRole("tab", { name: tab })).toHaveAttribute("aria-selected", "true");
    await expect(page.getByTestId("settings-status")).toBeVisible();
    await expect(page.getByTestId("page-fault")).toHaveCount(0);
  }
  await expect(rail(page)).toBeVisible();
  expect(faults).toEqual([]);
}

const configWith = async (request: APIRequestContext, keys: readonly string[]) => {
  const config = (await (await request.get("/__control/config")).json()) as Record<string, unknown>;
  return { ...config, ...Object.fromEntries(keys.map((key) => [key, THROWS])) };
};

for (const [name, keys] of [
  ["theme", ["theme"]],
  ["ui_language", ["ui_language"]],
  ["download_dir", ["download_dir"]],
  ["every member the pages read", READ_KEYS],
] as const) {
  test(`settings whose ${name} throws when turned into text: the rail and the pages are drawn`, async ({ page, request }) => {
    const faults = watchFaults(page);
    await control(request, { config: await configWith(request, keys) });
    const read = page.waitForResponse((answer) => answer.url().endsWith("/api/config") && answer.request().method() === "GET");
    await page.goto("/");
    await read;
    await expect(rail(page)).toBeVisible();
    await expect(page.getByRole("heading", { level: 1 })).toHaveText("Clip workflow");
    await everyPageDrawn(page, faults);
  });
}

test("a Gemini web status whose every member throws when turned into text: the AI Providers tab and the tabs after it are drawn", async ({ page, request }) => {
  const faults = watchFaults(page);
  const members = ["enabled", "available", "problem", "detail", "has_cookie", "cookie_hint", "model_options", "default_model"];
  await control(request, { answers: { "GET /api/gemini-web/status": Object.fromEntries(members.map((member) => [member, THROWS])) } });
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Settings" }).click();
  const status = page.waitForResponse((answer) => answer.url().endsWith("/api/gemini-web/status"));
  await page.getByRole("tab", { name: "AI Providers" }).click();
  await status;
  await page.getByRole("button", { name: /^Gemini web backup/ }).click();
  const model = page.getByRole("combobox", { name: "Model" }).last();
  await expect(model).toBeVisible();
  await expect(page.getByRole("button", { name: "Save settings" })).toBeEnabled();
  await expect(page.getByTestId("page-fault")).toHaveCount(0);
  await page.screenshot({ path: `${SCREENSHOT_DIR}ai-providers-unreadable-web-status.png`, fullPage: true });
  await everyPageDrawn(page, faults);
});
