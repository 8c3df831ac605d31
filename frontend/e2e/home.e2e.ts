import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { mkdirSync } from "node:fs";
import { gzipSync } from "node:zlib";
import { fileURLToPath } from "node:url";
import { blockOutside } from "./support";

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/home/", import.meta.url));
const PLAYER = fileURLToPath(new URL("./player-stand-in.js", import.meta.url));
const TOOLS = ["ffmpeg", "ffmpeg_remote", "ffprobe", "h264_encoder", "aac_encoder", "deno", "yt_dlp"];
const WATCH = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";

const allInstalled = () => Object.fromEntries(TOOLS.map((name) => [name, { installed: true, path: `/opt/tools/${name}` }]));
const job = (id: string, kind: string) => ({ job: { id, kind, status: "queued", progress: 0, stage: "queued", message: "" } });

async function control(request: APIRequestContext, body: unknown) {
  await request.post("/__control", { data: body });
}

async function startRequests(request: APIRequestContext, path: string) {
  const all = (await (await request.get("/__control/requests")).json()) as Array<{ method: string; path: string; body?: unknown }>;
  return all.filter((entry) => entry.method === "POST" && entry.path === path).map((entry) => entry.body);
}

const readinessLine = (page: Page) => page.locator("#analysis-readiness");
const startButton = (page: Page) => page.locator("button.primary-cta");
const address = (page: Page) => page.getByRole("textbox", { name: "YouTube URL" });

async function chooseMode(page: Page, label: string) {
  await page.getByRole("combobox", { name: "Selection" }).click();
  await page.getByRole("option", { name: label }).click();
}

async function fillTime(page: Page, scope: ReturnType<Page["locator"]>, which: string, text: string) {
  const field = scope.getByRole("textbox", { name: which, exact: true });
  // Focus first: the field swaps its tidy text for the raw one on focus.
  await field.click();
  await field.fill(text);
  await field.blur();
}

// Selects the count's text and types over it, key by key, as a user does.
async function typeCount(page: Page, text: string) {
  const count = page.getByRole("spinbutton", { name: "Clips" });
  await count.focus();
  await count.selectText();
  await page.keyboard.type(text);
  await expect(count).toHaveValue(text);
}

test.beforeAll(() => mkdirSync(SCREENSHOT_DIR, { recursive: true }));

test.beforeEach(async ({ context, request, page }) => {
  await blockOutside(context);
  await request.post("/__control/reset");
  await page.setViewportSize({ width: 1440, height: 1000 });
  await page.emulateMedia({ reducedMotion: "reduce" });
});

test.describe("Home", () => {
  test("readiness follows the address and the tool states the backend reports", async ({ page, request }) => {
    const tools = { ...allInstalled(), ffmpeg_remote: { installed: false }, deno: { installed: false, hint: "Install Deno 2" } };
    await control(request, { dependencies: tools });
    await page.goto("/");
    const card = page.getByRole("region", { name: "Runtime readiness" });
    await expect(card).toContainText("Setup required: ffmpeg_remote, and deno");
    await expect(card).toContainText("5/7 tools ready");
    await expect(card.locator(".readiness-chip strong")).toHaveText(TOOLS);
    await expect(card.locator(".readiness-chip.is-missing strong")).toHaveText(["ffmpeg_remote", "deno"]);
    await expect(card.locator(".readiness-chip", { hasText: "deno" })).toHaveAttribute("title", "Install Deno 2");
    await expect(card.locator(".readiness-chip", { hasText: "ffprobe" })).toHaveAttribute("title", "Required local tool");

    await expect(readinessLine(page)).toHaveText("Enter a valid YouTube URL to continue.");
    await expect(readinessLine(page)).toHaveClass(/is-blocked/);
    await expect(startButton(page)).toBeDisabled();
    await address(page).fill("https://example.com/watch?v=1");
    await expect(readinessLine(page)).toContainText("youtu.be");
    await expect(page.getByRole("region", { name: "YouTube source preview" })).toHaveCount(0);
    await address(page).fill("youtu.be/abc");
    await expect(readinessLine(page)).toHaveText("Install ffmpeg_remote, and deno before continuing.");
    await expect(startButton(page)).toBeDisabled();

    await card.getByRole("button", { name: "Details" }).click();
    await expect(card.locator(".readiness-detail-item")).toHaveCount(7);
    await expect(card.getByRole("button", { name: "Hide details" })).toBeVisible();

    // Tools installed meanwhile count once the page is opened again.
    await control(request, { dependencies: allInstalled() });
    await page.reload();
    await address(page).fill("youtu.be/abc");
    await expect(page.getByRole("region", { name: "Runtime readiness" })).toContainText("Runtime ready");
    await expect(readinessLine(page)).toHaveText("Ready for AI analysis.");
    await expect(readinessLine(page)).toHaveClass(/is-ready/);
    await expect(startButton(page)).toBeEnabled();
  });

  test("a failed tool check blocks the start, and Retry checks again", async ({ page, request }) => {
    await control(request, { fail: { "GET /api/dependencies": { status: 503, error: "HTTP 503 while checking tools" } } });
    await page.goto("/");
    await address(page).fill(WATCH);
    await expect(readinessLine(page)).toHaveText("Backend status unavailable.");
    await expect(page.getByRole("button", { name: "Retry" })).toBeVisible();
    await expect(page.getByRole("region", { name: "Runtime readiness" })).toContainText("0/4 tools ready");
    await expect(startButton(page)).toBeDisabled();

    await request.post("/__control/reset");
    await control(request, { dependencies: allInstalled() });
    await page.getByRole("button", { name: "Retry" }).click();
    await expect(readinessLine(page)).toHaveText("Ready for AI analysis.");
    await expect(page.getByRole("button", { name: "Retry" })).toHaveCount(0);
  });

  test("Paste from clipboard takes the clipboard's text as the address", async ({ page, context, request }) => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    await control(request, { dependencies: allInstalled() });
    await page.goto("/");
    await page.evaluate(() => navigator.clipboard.writeText("https://youtu.be/fromClip"));
    await page.getByRole("button", { name: "Paste from clipboard" }).click();
    await expect(address(page)).toHaveValue("https://youtu.be/fromClip");
    await expect(page.getByRole("region", { name: "YouTube source preview" })).toBeVisible();
  });

  test("an AI start sends the trimmed address with its options and opens the processing board", async ({ page, request }) => {
    await control(request, {
      dependencies: allInstalled(),
      config: { theme: "system", ui_language: "en", app_language: "en" },
      answers: { "POST /api/highlights/find": job("job-ai", "find_highlights") },
      jobs: [{ id: "job-ai", kind: "find_highlights", status: "running", progress: 0.1, stage: "download", message: "" }],
    });
    await page.goto("/");
    await expect(page.getByRole("combobox", { name: "Subtitle language" })).toHaveText("English");
    await address(page).fill(`  ${WATCH} \n`);
    await page.getByRole("spinbutton", { name: "Clips" }).fill("12");
    await page.getByRole("spinbutton", { name: "Clips" }).blur();
    await expect(page.getByRole("spinbutton", { name: "Clips" })).toHaveValue("10");
    await page.getByRole("combobox", { name: "Clip duration" }).click();
    await page.getByRole("option", { name: "50-80 s" }).click();
    await expect(startButton(page)).toHaveText("Analyze with AI");
    await startButton(page).click();
    await expect(page.getByRole("heading", { level: 1 })).not.toHaveText("Clip workflow");
    expect(await startRequests(request, "/api/highlights/find")).toEqual([
      { url: WATCH, num_clips: 10, subtitle_lang: "en", clip_duration: "50-80" },
    ]);
  });

  test("a refused start shows the backend's error and keeps the form", async ({ page, request }) => {
    await control(request, {
      dependencies: allInstalled(),
      fail: { "POST /api/highlights/find": { status: 400, error: "That video is private." } },
    });
    await page.goto("/");
    await address(page).fill(WATCH);
    await startButton(page).click();
    await expect(page.getByText("That video is private.")).toBeVisible();
    await expect(address(page)).toHaveValue(WATCH);
    await expect(startButton(page)).toBeEnabled();
  });

  test("manual ranges follow the clip count and are sent as they stand", async ({ page, request }) => {
    await control(request, {
      dependencies: allInstalled(),
      answers: { "POST /api/highlights/manual": job("job-manual", "manual_highlights") },
    });
    await page.goto("/");
    await address(page).fill("https://youtube.com/shorts/sh0rt");
    await chooseMode(page, "Manual timestamps (Shorts)");
    const editor = page.getByRole("region", { name: "Manual clip ranges" });
    await expect(editor.locator(".manual-range-row")).toHaveCount(5);
    const rows = editor.locator(".manual-range-row");
    await fillTime(page, editor, "Clip 1 start", "1:05");
    await fillTime(page, editor, "Clip 1 end", "00:01:30");
    await fillTime(page, editor, "Clip 2 start", "2:00");
    await fillTime(page, editor, "Clip 2 end", "2:45");
    await expect(readinessLine(page)).toHaveText("Fill all 5 Start and End ranges. Use HH:MM:SS.");
    // Erasing the count and typing another keeps what is typed.
    const count = page.getByRole("spinbutton", { name: "Clips" });
    await count.focus();
    await page.keyboard.press("End");
    await page.keyboard.press("Backspace");
    await expect(count).toHaveValue("");
    await expect(rows).toHaveCount(5);
    await page.keyboard.type("2");
    await expect(count).toHaveValue("2");
    await expect(rows).toHaveCount(2);
    await expect(editor).toContainText("2/2 valid");
    await expect(readinessLine(page)).toHaveText("Ready to create manual clips.");
    await page.screenshot({ path: `${SCREENSHOT_DIR}home-manual-light.png` });
    await startButton(page).click();
    await expect.poll(() => startRequests(request, "/api/highlights/manual")).toEqual([
      {
        url: "https://youtube.com/shorts/sh0rt",
        ranges: [
          { start_time: "00:01:05,000", end_time: "00:01:30,000" },
          { start_time: "00:02:00,000", end_time: "00:02:45,000" },
        ],
        subtitle_lang: "id",
      },
    ]);
  });

  test("typing a two-digit clip count keeps the typed ranges, and only the count's are sent", async ({ page, request }) => {
    await control(request, {
      dependencies: allInstalled(),
      answers: { "POST /api/highlights/manual": job("job-manual", "manual_highlights") },
    });
    await page.goto("/");
    await address(page).fill(WATCH);
    await chooseMode(page, "Manual timestamps (Shorts)");
    const editor = page.getByRole("region", { name: "Manual clip ranges" });
    const rows = editor.locator(".manual-range-row");
    const typed = [
      ["0:10", "0:20"],
      ["1:00", "1:30"],
      ["2:00", "2:30"],
    ];
    for (const [index, [start, end]] of typed.entries()) {
      await fillTime(page, editor, `Clip ${index + 1} start`, start);
      await fillTime(page, editor, `Clip ${index + 1} end`, end);
    }
    const shown = ["00:00:10", "00:00:20", "00:01:00", "00:01:30", "00:02:00", "00:02:30"];
    const values = (count: number) =>
      Promise.all(
        Array.from({ length: count }, (_, index) => [
          editor.getByRole("textbox", { name: `Clip ${index + 1} start`, exact: true }).inputValue(),
          editor.getByRole("textbox", { name: `Clip ${index + 1} end`, exact: true }).inputValue(),
        ]).flat(),
      );

    // "1" on the way to "10" shows one row; the others come back with the "0".
    await typeCount(page, "10");
    await expect(rows).toHaveCount(10);
    expect(await values(10)).toEqual([...shown, ...Array(14).fill("")]);
    await expect(editor).toContainText("3/10 valid");
    await expect(readinessLine(page)).toHaveText("Fill all 10 Start and End ranges. Use HH:MM:SS.");

    await typeCount(page, "3");
    await expect(rows).toHaveCount(3);
    expect(await values(3)).toEqual(shown);
    await expect(editor).toContainText("3/3 valid");
    await expect(readinessLine(page)).toHaveText("Ready to create manual clips.");
    await startButton(page).click();
    await expect.poll(() => startRequests(request, "/api/highlights/manual")).toEqual([
      {
        url: WATCH,
        ranges: [
          { start_time: "00:00:10,000", end_time: "00:00:20,000" },
          { start_time: "00:01:00,000", end_time: "00:01:30,000" },
          { start_time: "00:02:00,000", end_time: "00:02:30,000" },
        ],
        subtitle_lang: "id",
      },
    ]);
  });

  test("a gaming compilation sends its moments in list order after a duplicate and a move", async ({ page, request }) => {
    await control(request, {
      dependencies: allInstalled(),
      answers: { "POST /api/gaming/compilation": job("job-gaming", "gaming_compilation") },
    });
    await page.goto("/");
    await address(page).fill("www.youtube.com/embed/emb3d");
    await chooseMode(page, "Manual gaming compilation (16:9)");
    await expect(page.getByRole("textbox", { name: "Transition" })).toHaveValue("Fade out / fade in · 0.25s");
    await expect(page.getByRole("button", { name: "Remove moment 1" })).toBeDisabled();
    const rows = page.locator(".gaming-range-row");
    await fillTime(page, rows.nth(0), "Start", "0:10");
    await fillTime(page, rows.nth(0), "End", "0:20");
    await page.getByRole("button", { name: "Add moment" }).click();
    await fillTime(page, rows.nth(1), "Start", "1:00");
    await fillTime(page, rows.nth(1), "End", "1:05");
    await page.getByRole("button", { name: "Duplicate moment 2" }).click();
    await fillTime(page, rows.nth(2), "End", "1:08");
    await page.getByRole("button", { name: "Move moment 3 up" }).click();
    await page.getByRole("button", { name: "Move moment 1 down" }).click();
    await expect(page.getByRole("button", { name: "Move moment 3 down" })).toBeDisabled();
    await expect(readinessLine(page)).toHaveText("Ready to merge 3 moments · 0:23.");
    await startButton(page).click();
    await expect.poll(() => startRequests(request, "/api/gaming/compilation")).toEqual([
      {
        url: "www.youtube.com/embed/emb3d",
        moments: [
          { start_time: "00:01:00,000", end_time: "00:01:08,000" },
          { start_time: "00:00:10,000", end_time: "00:00:20,000" },
          { start_time: "00:01:00,000", end_time: "00:01:05,000" },
        ],
        transition_duration_sec: 0.25,
      },
    ]);
  });

  test("the player sets bounds at its playhead and a preview stops at the end point", async ({ page, request }) => {
    await page.addInitScript({ path: PLAYER });
    await control(request, { dependencies: allInstalled() });
    await page.goto("/");
    await chooseMode(page, "Manual gaming compilation (16:9)");
    await expect(page.getByText("Load the video to unlock playhead controls")).toBeVisible();
    await address(page).fill(WATCH);
    const host = page.getByRole("region", { name: "YouTube source preview" });
    await expect(host.locator("video")).toHaveCount(1);
    const created = await page.evaluate(() => (window as unknown as { __playerStandIn: { created: unknown[] } }).__playerStandIn.created);
    expect(created).toEqual([{ videoId: "dQw4w9WgXcQ", playerVars: { rel: 0, playsinline: 1 } }]);
    const timeline = page.getByRole("group", { name: "Compilation timeline overview" });
    await expect(timeline).toBeVisible();
    await expect(page.locator(".gaming-overview-meta")).toContainText("Source 0:12");

    const seek = (seconds: number) =>
      page.evaluate((s) => {
        const video = document.querySelector("video[data-player-stand-in]") as HTMLVideoElement;
        video.currentTime = s;
      }, seconds);
    await seek(3);
    await page.getByRole("button", { name: "Set start at 0:03" }).click();
    await seek(6);
    await page.getByRole("button", { name: "Set end at 0:06" }).click();
    const row = page.locator(".gaming-range-row").first();
    await expect(row.getByRole("textbox", { name: "Start", exact: true })).toHaveValue("00:00:03");
    await expect(row.getByRole("textbox", { name: "End", exact: true })).toHaveValue("00:00:06");
    await expect(page.locator(".gaming-playhead-marker")).toHaveAttribute("style", /left: 50%/);
    await expect(row).toContainText("0:03");

    // The end handle cannot go below the start plus a tenth of a second.
    const endHandle = page.getByRole("slider", { name: "Moment 1 end handle" });
    await expect(endHandle).toHaveAttribute("min", "3.1");
    await expect(endHandle).toHaveAttribute("max", "12");

    await page.getByRole("button", { name: "Preview moment 1", exact: true }).click();
    await expect.poll(() => page.evaluate(() => (document.querySelector("video[data-player-stand-in]") as HTMLVideoElement).paused)).toBe(false);
    await expect
      .poll(() => page.evaluate(() => (document.querySelector("video[data-player-stand-in]") as HTMLVideoElement).paused))
      .toBe(true);
    const stoppedAt = await page.evaluate(() => (document.querySelector("video[data-player-stand-in]") as HTMLVideoElement).currentTime);
    expect(stoppedAt).toBeGreaterThanOrEqual(5.95);
    expect(stoppedAt).toBeLessThan(6.4);
    await expect(page.locator(".gaming-overview-range")).toHaveAttribute("title", "Preview Moment 1");
    await expect(readinessLine(page)).toHaveText("Ready to merge 1 moment · 0:03.");
  });

  test("what is loaded before Home shows stays within 120 KB gzip, other pages load later", async ({ page }) => {
    // What counts is what was asked for before Home's readiness line was in
    // the page: the pages fetched ahead once Home is painted may arrive
    // before the test sees Home, and are not part of the start.
    await page.addInitScript(() => {
      new MutationObserver((_, observer) => {
        if (!document.getElementById("analysis-readiness")) return;
        (window as unknown as { homeShownAt: number }).homeShownAt = performance.now();
        observer.disconnect();
      }).observe(document, { childList: true, subtree: true });
    });
    const bodies = new Map<string, Promise<number>>();
    page.on("response", (response) => {
      const url = new URL(response.url());
      if (!/\.(js|css)$/.test(url.pathname) || url.hostname !== "127.0.0.1") return;
      const bytes = response.body().then((body) => gzipSync(body).length);
      bytes.catch(() => {});
      bodies.set(url.href, bytes);
    });
    await page.goto("/");
    await expect(readinessLine(page)).toBeVisible();
    const asked = await page.evaluate(() =>
      performance
        .getEntriesByType("resource")
        .filter((entry) => entry.startTime <= (window as unknown as { homeShownAt: number }).homeShownAt)
        .map((entry) => entry.name)
        .filter((name) => /\.(js|css)$/.test(new URL(name).pathname) && new URL(name).hostname === "127.0.0.1"),
    );
    const loaded = asked.map((href) => ({ name: new URL(href).pathname, bytes: bodies.get(href) ?? Promise.reject(new Error(`no answer seen for ${href}`)) }));
    const sizes = await Promise.all(loaded.map((entry) => entry.bytes));
    const total = sizes.reduce((sum, size) => sum + size, 0);
    expect(loaded.some((entry) => entry.name.endsWith(".css"))).toBe(true);
    expect(total, loaded.map((entry, at) => `${entry.name} ${sizes[at]}`).join("\n")).toBeLessThanOrEqual(120 * 1024);
    const pages = ["Highlights", "Library", "Processing", "Sessions", "Settings", "CaptionStudio"];
    expect(loaded.filter((entry) => pages.some((name) => entry.name.includes(`/${name}-`)))).toEqual([]);
  });

  test("the workspace stays inside its card at every window width beside the rail", async ({ page, request }) => {
    await page.addInitScript({ path: PLAYER });
    await control(request, { dependencies: allInstalled() });
    await page.goto("/");
    await address(page).fill(WATCH);
    await chooseMode(page, "Manual gaming compilation (16:9)");
    for (const width of [1440, 1180, 1100, 990, 900]) {
      await page.setViewportSize({ width, height: 900 });
      const faults = await page.evaluate(() => {
        const card = document.querySelector(".launch-panel")!.getBoundingClientRect();
        const found: string[] = [];
        for (const selector of [".home-start-pane", ".home-preview-pane", ".youtube-preview", ".home-clip-options input"]) {
          const box = document.querySelector(selector)!.getBoundingClientRect();
          if (box.right > card.right + 0.5 || box.left < card.left - 0.5) found.push(`${selector} ${box.left}-${box.right} outside ${card.left}-${card.right}`);
        }
        return found;
      });
      expect(faults, `at ${width} px`).toEqual([]);
    }
  });

  test("the start button's label keeps to one line inside the pane at every width", async ({ page, request }) => {
    await control(request, { dependencies: allInstalled() });
    const modes = [
      ["AI Auto highlights (Shorts)", "Analyze with AI"],
      ["Manual timestamps (Shorts)", "Create manual clips"],
      ["Manual gaming compilation (16:9)", "Process compilation"],
    ] as const;
    for (const [mode, label] of modes) {
      await page.setViewportSize({ width: 1440, height: 900 });
      await page.goto("/");
      await chooseMode(page, mode);
      await expect(startButton(page)).toHaveText(label);
      for (const width of [1440, 1366, 1280, 1180, 1100, 990, 900, 700]) {
        await page.setViewportSize({ width, height: 900 });
        // The lines the label's text was laid out in, and the boxes around it.
        const layout = await startButton(page).evaluate((button) => {
          const text = [...button.childNodes].find((node) => node.nodeType === Node.TEXT_NODE && node.textContent?.trim())!;
          const range = document.createRange();
          range.selectNodeContents(text);
          const lines = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
          const label = range.getBoundingClientRect();
          const box = button.getBoundingClientRect();
          const pane = document.querySelector(".home-start-pane")!.getBoundingClientRect();
          return {
            lines,
            labelInside: label.left >= box.left && label.right <= box.right,
            buttonInside: box.left >= pane.left - 0.5 && box.right <= pane.right + 0.5,
          };
        });
        expect(layout, `${label} at ${width} px`).toEqual({ lines: 1, labelInside: true, buttonInside: true });
      }
      if (mode.startsWith("Manual timestamps")) {
        await page.setViewportSize({ width: 1280, height: 900 });
        await startButton(page).scrollIntoViewIfNeeded();
        await page.locator(".home-start-pane").screenshot({ path: test.info().outputPath("home-manual-1280.png") });
      }
    }
  });

  for (const theme of ["light", "dark"] as const) {
    test(`looks right in each mode (${theme})`, async ({ page, request }) => {
      await page.addInitScript({ path: PLAYER });
      await control(request, { dependencies: allInstalled(), config: { theme, ui_language: "en" } });
      await page.goto("/");
      await expect(page.getByRole("region", { name: "Runtime readiness" })).toContainText("Runtime ready");
      await page.screenshot({ path: `${SCREENSHOT_DIR}home-empty-${theme}.png`, fullPage: true });
      await address(page).fill(WATCH);
      await expect(page.locator(".metadata-list")).toContainText("0:12");
      await page.screenshot({ path: `${SCREENSHOT_DIR}home-ai-${theme}.png`, fullPage: true });
      await chooseMode(page, "Manual timestamps (Shorts)");
      await page.screenshot({ path: `${SCREENSHOT_DIR}home-manual-${theme}.png`, fullPage: true });
      await chooseMode(page, "Manual gaming compilation (16:9)");
      const rows = page.locator(".gaming-range-row");
      await fillTime(page, rows.nth(0), "Start", "0:02");
      await fillTime(page, rows.nth(0), "End", "0:05");
      await page.getByRole("button", { name: "Duplicate moment 1" }).click();
      await fillTime(page, rows.nth(1), "Start", "0:08");
      await fillTime(page, rows.nth(1), "End", "0:11");
      await expect(page.locator(".gaming-overview-range")).toHaveCount(2);
      await page.screenshot({ path: `${SCREENSHOT_DIR}home-gaming-${theme}.png`, fullPage: true });
    });
  }
});
