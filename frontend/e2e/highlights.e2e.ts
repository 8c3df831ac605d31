import { expect, test, type APIRequestContext, type Locator, type Page } from "@playwright/test";
import { mkdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { analyzeFromHome, blockOutside, rail, stillBox } from "./support";

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/highlights/", import.meta.url));
const PLAYER_STAND_IN = fileURLToPath(new URL("./player-stand-in.js", import.meta.url));
const reviewSession = JSON.parse(readFileSync(new URL("./fixtures/review-session.json", import.meta.url), "utf8"));

interface Recorded {
  method: string;
  path: string;
  body?: unknown;
}

test.beforeAll(() => mkdirSync(SCREENSHOT_DIR, { recursive: true }));

test.beforeEach(async ({ context, request, page }) => {
  await blockOutside(context);
  await request.post("/__control/reset");
  await request.post("/__control", { data: { sessions: reviewSession } });
  await page.addInitScript({ path: PLAYER_STAND_IN });
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.emulateMedia({ reducedMotion: "reduce" });
});

const card = (page: Page, title: string): Locator =>
  page.getByRole("checkbox").filter({ has: page.getByRole("heading", { name: title, exact: true }) });

async function openReview(page: Page) {
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Sessions" }).click();
  await page.getByRole("button", { name: "View" }).first().click();
  await expect(page.getByRole("heading", { level: 1 })).toHaveText("Select highlights");
  await expect(page.getByRole("heading", { name: "Select clips" })).toBeVisible();
}

async function recorded(request: APIRequestContext, method: string, path: string): Promise<Recorded[]> {
  const all = (await (await request.get("/__control/requests")).json()) as Recorded[];
  return all.filter((entry) => entry.method === method && entry.path.startsWith(path));
}

test.describe("highlight review", () => {
  test("a time field reached by Tab takes the typed time in place of its own", async ({ page }) => {
    await openReview(page);
    const aligned = card(page, "Captions stay aligned");
    const end = aligned.getByLabel("End", { exact: true });
    await aligned.getByLabel("Start", { exact: true }).focus();
    await page.keyboard.press("Tab");
    await expect(end).toBeFocused();
    await page.keyboard.type("0:12");
    await expect(end).toHaveValue("0:12");
    await page.keyboard.press("Tab");
    await expect(end).toHaveValue("00:00:12");
    await end.focus();
    await expect(end).toHaveValue("00:00:12,000");
  });

  test("reviews a session through to the render job on the processing board", async ({ page, request }) => {
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await openReview(page);
    await expect(page.getByRole("checkbox")).toHaveCount(3);
    await expect(card(page, "Captions stay aligned").getByRole("button", { name: "Transcript (Edited)" })).toBeVisible();
    await page.screenshot({ path: `${SCREENSHOT_DIR}review-page.png`, fullPage: true });

    // Tabbing through a time field without typing keeps the corrected words.
    const aligned = card(page, "Captions stay aligned");
    await aligned.getByLabel("Start", { exact: true }).focus();
    await expect(aligned.getByLabel("Start", { exact: true })).toHaveValue("00:00:09,000");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    await expect(aligned.getByLabel("Start", { exact: true })).toHaveValue("00:00:09");
    await expect(aligned.getByRole("button", { name: "Transcript (Edited)" })).toBeVisible();

    // A manual clip starts at the latest end of every clip.
    await page.getByRole("button", { name: "Add manual clip" }).click();
    const manual = card(page, "Manual clip 4");
    await expect(manual).toHaveAttribute("aria-checked", "true");
    await manual.getByLabel("Start", { exact: true }).focus();
    await expect(manual.getByLabel("Start", { exact: true })).toHaveValue("00:00:11,900");
    await expect(manual.getByLabel("End", { exact: true })).toHaveValue("00:01:11");

    // Edit the transcript of the first clip: its words come from the stand-in.
    const first = card(page, "Testing the new editor");
    await first.getByRole("button", { name: "Transcript" }).click();
    const editor = page.getByRole("dialog", { name: "Edit clip captions" });
    await expect(editor.getByRole("textbox").first()).toHaveValue("so");
    await editor.getByRole("textbox").nth(6).fill("shiny brand");
    await editor.getByRole("textbox").nth(1).fill("");
    await editor.getByRole("button", { name: "Apply text" }).click();
    await expect(editor).toBeHidden();
    await expect(first.getByRole("button", { name: "Transcript (Edited)" })).toBeVisible();
    const asked = await recorded(request, "POST", "/api/sessions/review-1/clip-transcript");
    expect(asked.map((entry) => entry.body)).toEqual([{ start_time: "00:00:02,000", end_time: "00:00:08,500", subtitle_lang: "en" }]);

    // Deselect the third clip by keyboard; it stays out of the request.
    await card(page, "Render and check").focus();
    await page.keyboard.press("Space");
    await expect(card(page, "Render and check")).toHaveAttribute("aria-checked", "false");

    await page.getByRole("button", { name: "Process selected" }).click();
    await expect(page.getByRole("heading", { level: 1 })).toHaveText("Processing");
    await request.post("/__control/advance", { data: { ms: 1_000 } });
    await expect(page.getByText("Preparing source").first()).toBeVisible();

    const [render] = await recorded(request, "POST", "/api/clips/process");
    const body = render.body as Record<string, unknown> & { highlights: Array<Record<string, unknown>> };
    const [one, two] = reviewSession[0].detail.highlights;
    expect(Object.keys(body).sort()).toEqual(
      ["add_captions", "add_hook", "centered_background", "highlights", "hook_mode", "reframe_mode", "session_dir", "subtitle_lang", "url"],
    );
    expect(body).toMatchObject({ add_captions: true, add_hook: false, hook_mode: "off", subtitle_lang: "en", session_dir: reviewSession[0].detail.session_dir });
    expect(body.highlights.map((clip) => clip.title)).toEqual([one.title, two.title, "Manual clip 4"]);
    expect(body.highlights[0]).toMatchObject({ reason: one.reason, segment_id: one.segment_id, hook_variants: one.hook_variants, duration_seconds: 6.5 });
    const words = (body.highlights[0].caption_words_override as { words: Array<{ word: string; start: number; end: number }> }).words;
    expect(words.slice(0, 7)).toEqual([
      { word: "so", start: 2, end: 2.42 },
      { word: "we", start: 3, end: 3.42 },
      { word: "are", start: 3.5, end: 3.92 },
      { word: "testing", start: 4, end: 4.42 },
      { word: "the", start: 4.5, end: 4.92 },
      { word: "shiny", start: 5, end: 5.21 },
      { word: "brand", start: 5.21, end: 5.42 },
    ]);
    expect(body.highlights[1].caption_words_override).toEqual(two.caption_words_override);
    expect(body.highlights[2]).toMatchObject({ start_time: "00:00:11,900", end_time: "00:01:11,900", duration_seconds: 60, is_manual: true });
    expect(errors).toEqual([]);
  });

  // The README's walk with the stand-in's own session, not a fixture's: the
  // words come from what the stand-in keeps with the session it made.
  test("a session made from Home shows its spoken words in the transcript editor", async ({ page, request }) => {
    await analyzeFromHome(page, request);
    for (let step = 0; step < 4; step += 1) await request.post("/__control/advance", { data: { ms: 1_000 } });
    await page.getByRole("button", { name: "Review clips" }).click();
    await expect(page.getByRole("heading", { level: 1 })).toHaveText("Select highlights");

    await page.getByRole("checkbox").first().getByRole("button", { name: "Transcript" }).click();
    const editor = page.getByRole("dialog", { name: "Edit clip captions" });
    await expect(editor.getByRole("textbox").first()).toHaveValue(/^[a-z]+$/);
    await expect(editor.getByText("No transcript source was found for this clip range.")).toHaveCount(0);
    // The words are the stand-in's own session's, made by the walk above.
    expect(await recorded(request, "POST", "/api/sessions/session-001/clip-transcript")).toHaveLength(1);
  });

  test("plays a clip's range on the player, pauses at its end, replays and sets its times", async ({ page }) => {
    await openReview(page);
    const clip = card(page, "Captions stay aligned");
    await clip.getByRole("button", { name: "Preview clip" }).click();
    const player = page.getByRole("dialog", { name: "Preview clip" });
    const replay = player.getByRole("button", { name: "Replay" });
    await expect(replay).toBeEnabled();
    const video = player.locator("video");
    // The range 9 s - 11 s of the sample plays and stops at its end.
    await expect.poll(() => video.evaluate((element: HTMLVideoElement) => element.paused && element.currentTime >= 10.9)).toBe(true);
    const stoppedAt = await video.evaluate((element: HTMLVideoElement) => element.currentTime);
    expect(stoppedAt).toBeLessThan(11.5);
    await expect(player.getByText("Playhead: 0:11")).toBeVisible();

    await replay.click();
    await expect.poll(() => video.evaluate((element: HTMLVideoElement) => !element.paused && element.currentTime < 10.5)).toBe(true);
    await page.screenshot({ path: `${SCREENSHOT_DIR}segment-player.png` });

    await video.evaluate((element: HTMLVideoElement) => element.pause());
    await video.evaluate((element: HTMLVideoElement) => new Promise((done) => {
      element.addEventListener("seeked", done, { once: true });
      element.currentTime = 9.75;
    }));
    await player.getByRole("button", { name: "Set start here" }).click();
    await expect(page.getByRole("dialog", { name: "Preview clip" }).getByText("00:00:09 - 00:00:11")).toBeVisible();
    await player.getByRole("button", { name: "Close preview" }).click();
    await expect(player).toBeHidden();
    // The closed player hands focus back to its opener a moment later; only
    // then is the field's focus the test's own.
    await expect(clip.getByRole("button", { name: "Preview clip" })).toBeFocused();
    await clip.getByLabel("Start", { exact: true }).focus();
    await expect(clip.getByLabel("Start", { exact: true })).toHaveValue("00:00:09,750");
    // A real change of the time drops the corrected words.
    await expect(clip.getByRole("button", { name: "Transcript", exact: true })).toBeVisible();
  });

  test("explains refusals: an invalid range, the ten-clip limit and a voice hook without a key", async ({ page, request }) => {
    await openReview(page);
    const first = card(page, "Testing the new editor");
    await first.getByLabel("End", { exact: true }).focus();
    await first.getByLabel("End", { exact: true }).fill("abc");
    await first.getByLabel("End", { exact: true }).blur();
    await expect(first.getByLabel("End", { exact: true })).toHaveValue("abc");
    await page.getByRole("button", { name: "Process selected" }).click();
    await expect(page.getByText("Clip 1 has an invalid Start/End range.")).toBeVisible();

    const add = page.getByRole("button", { name: "Add manual clip" });
    for (let n = 0; n < 8; n += 1) await add.click();
    await expect(page.getByText("Maximum 10 clips per session.")).toBeVisible();
    await expect(page.getByRole("checkbox")).toHaveCount(10);

    await page.getByRole("combobox", { name: "Hook", exact: true }).click();
    await page.getByRole("option", { name: "Text + voice" }).click();
    await expect(page.getByText("Voice hook needs setup first.", { exact: false })).toBeVisible();
    await expect(page.getByRole("combobox", { name: "Hook", exact: true })).toHaveText("Off");
    await page.getByRole("button", { name: "Open Settings" }).click();
    await expect(page.getByRole("heading", { level: 1 })).toHaveText("Settings");
    expect(await recorded(request, "POST", "/api/clips/process")).toEqual([]);
  });
  test("frames a gaming split with a facecam box on a real frame, kept through a tab, and renders it", async ({ page, request }) => {
    const advance = (ms: number) => request.post("/__control/advance", { data: { ms } });
    await openReview(page);
    await page.getByRole("group", { name: "Frame style" }).getByRole("button", { name: /Gaming/ }).click();
    await page.getByRole("group", { name: "Facecam source" }).getByRole("button", { name: /Manual/ }).click();
    await page.getByRole("button", { name: "Load video frame" }).click();
    const surface = page.getByRole("application", { name: "Draw a box around your facecam" });
    await expect
      .poll(
        async () => {
          await advance(1000);
          return (await surface.count()) > 0 ? surface.locator("img").evaluate((img: HTMLImageElement) => img.naturalWidth) : 0;
        },
        { intervals: [1000] },
      )
      .toBe(640);
    // A drag of the threshold, 6 px, sets a box, drawn where the pointer went.
    const frame = await stillBox(surface.locator("img"));
    const from = { x: frame.x + 20, y: frame.y + 10 };
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 40, from.y + 6, { steps: 3 });
    await page.mouse.up();
    await expect(page.getByText("Facecam box set. Drag again to redraw, or clear it.")).toBeVisible();
    const drawn = (await page.getByTestId("facecam-box").boundingBox())!;
    for (const [at, want] of [
      [drawn.x, from.x],
      [drawn.y, from.y],
      [drawn.x + drawn.width, from.x + 40],
      [drawn.y + drawn.height, from.y + 6],
    ]) {
      expect(Math.abs(at - want)).toBeLessThan(0.75);
    }

    const area = (await surface.boundingBox())!;
    await page.mouse.move(area.x + area.width * 0.7, area.y + area.height * 0.05);
    await page.mouse.down();
    await page.mouse.move(area.x + area.width * 0.8, area.y + area.height * 0.2);
    await page.mouse.move(area.x + area.width * 0.95, area.y + area.height * 0.4);
    await page.mouse.up();
    await expect(page.getByText("Facecam box set. Drag again to redraw, or clear it.")).toBeVisible();

    // Leaving the frame's clip's time field untouched keeps the frame and box.
    const first = card(page, "Testing the new editor");
    await first.getByLabel("End", { exact: true }).focus();
    await page.keyboard.press("Tab");
    await expect(page.getByText("Facecam box set. Drag again to redraw, or clear it.")).toBeVisible();

    // Starting the preview leaves the load row's shape alone: the button keeps
    // its size with its longer label, and in the narrow options column the bar
    // is not squeezed to a stub beside its label.
    const loadRow = page.locator(".facecam-load-row");
    const buttonBefore = (await loadRow.getByRole("button", { name: "See preview" }).boundingBox())!;
    await loadRow.getByRole("button", { name: "See preview" }).click();
    const busyButton = loadRow.getByRole("button", { name: "Rendering preview…" });
    await expect(busyButton).toBeDisabled();
    await expect(loadRow.getByText("Rendering preview 0%")).toBeVisible();
    const buttonAfter = (await busyButton.boundingBox())!;
    expect([buttonAfter.width, buttonAfter.height]).toEqual([buttonBefore.width, buttonBefore.height]);
    const bar = (await loadRow.getByRole("progressbar").boundingBox())!;
    expect(bar.width).toBeGreaterThanOrEqual((await loadRow.boundingBox())!.width * 0.6);
    // The job answers on the stand-in's clock and the page polls it each second.
    const preview = page.getByRole("img", { name: "9:16 split preview" });
    await expect
      .poll(
        async () => {
          await advance(1000);
          return (await preview.count()) > 0 ? preview.getAttribute("src") : null;
        },
        { intervals: [1000] },
      )
      .toMatch(/^data:image\/jpeg;base64,/);
    await page.screenshot({ path: `${SCREENSHOT_DIR}review-gaming-split.png`, fullPage: true });

    await page.getByRole("button", { name: "Process selected" }).click();
    await expect(page.getByRole("heading", { level: 1 })).toHaveText("Processing");
    const [render] = await recorded(request, "POST", "/api/clips/process");
    const body = render.body as Record<string, unknown>;
    expect(body).toMatchObject({ reframe_mode: "gaming_split", centered_background: "black", gaming_facecam_position: "bottom", gaming_facecam_fill: "contain" });
    const box = body.gaming_facecam_box as { x: number; y: number; width: number; height: number };
    expect(box.x).toBeCloseTo(0.7, 1);
    expect(box.x + box.width).toBeCloseTo(0.95, 1);
    expect(box.y + box.height).toBeCloseTo(0.4, 1);
    expect(body).not.toHaveProperty("face_tracking_config");
  });
});
