import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { blockOutside, stillBox, watchForText } from "./support";

// The caption studio against the stand-in's caption renderer: real layouts
// and real burned frames, the custom-position drag and the save.
const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/caption-studio/", import.meta.url));

// Every burned frame is drawn on one frame of the sample video, which the
// stand-in makes with ffmpeg on first use. It is made once here, in a hook
// with its own bound, so that no test's bound covers ffmpeg's first encode.
test.beforeAll(async ({ playwright }, testInfo) => {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  const request = await playwright.request.newContext({ baseURL: testInfo.project.use.baseURL });
  try {
    expect((await request.get("/__media/frame.jpg?t=4&w=640", { timeout: 110_000 })).ok()).toBe(true);
  } finally {
    await request.dispose();
  }
});
// The first burned frames and the gallery's wait for ffmpeg.
test.describe.configure({ timeout: 120_000 });

test.beforeEach(async ({ context, request }) => {
  await blockOutside(context);
  await request.post("/__control/reset");
});

interface Recorded {
  method: string;
  path: string;
  body?: unknown;
}

async function requests(request: APIRequestContext): Promise<Recorded[]> {
  return (await request.get("/__control/requests")).json();
}

async function openStudio(page: Page, width = 1440, height = 900) {
  await page.setViewportSize({ width, height });
  await page.goto("/");
  await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: "Caption Studio" }).click();
  await expect(page.locator(".caption-editor-shell")).toBeVisible();
}

const card = (page: Page, label: string) => page.getByRole("button", { name: new RegExp(`^Select ${label} style identity`) });
const burned = (page: Page) => page.locator(".caption-video-surface .caption-burn-frame");
const live = (page: Page) => page.locator(".caption-preview-live");

async function expectBurnedFrame(page: Page) {
  await expect(burned(page)).toBeVisible();
  // A real decoded picture, not a broken image.
  await expect.poll(() => burned(page).evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);
  await expect(live(page)).toHaveClass(/caption-preview-settled/);
}

// A burned frame other than the one that was shown before.
async function expectNewBurnedFrame(page: Page, before: string | null) {
  await expect
    .poll(async () => {
      const sources = await burned(page).evaluateAll((imgs) => imgs.map((img) => img.getAttribute("src")));
      return sources.length === 1 && sources[0] !== before;
    })
    .toBe(true);
  await expectBurnedFrame(page);
}

// The live caption drawn in full, with no burned frame over it.
async function expectLiveCaptionOnly(page: Page) {
  await expect(burned(page)).toHaveCount(0);
  await expect(live(page)).not.toHaveClass(/caption-preview-settled/);
  await expect.poll(() => live(page).evaluate((el) => getComputedStyle(el).opacity)).toBe("1");
}

test("pick a preset, change the font, drag to a custom spot, save and see it again after a reload", async ({ page, request }) => {
  await openStudio(page);
  await expectBurnedFrame(page);
  await page.screenshot({ path: `${SCREENSHOT_DIR}/studio-light.png` });

  // A changed style takes the old frame away before its own one is drawn.
  const before = await burned(page).getAttribute("src");
  await page.evaluate(() => {
    const watch = window as unknown as { __bare: number };
    watch.__bare = 0;
    const surface = document.querySelector(".caption-video-surface")!;
    new MutationObserver(() => {
      if (!surface.querySelector(".caption-burn-frame")) watch.__bare += 1;
    }).observe(surface, { childList: true, subtree: true });
  });
  await card(page, "Punch").click();
  await expect(card(page, "Punch")).toHaveAttribute("aria-pressed", "true");
  await expect(page.getByRole("button", { name: "Center", exact: true }).first()).toHaveClass(/active/);
  await expectNewBurnedFrame(page, before);
  expect(await page.evaluate(() => (window as unknown as { __bare: number }).__bare)).toBeGreaterThan(0);

  await page.getByRole("combobox", { name: "Font" }).click();
  await page.getByRole("option", { name: /Editorial Serif/ }).click();
  await expect(page.getByText("Override: DejaVu Serif · Regular")).toBeVisible();
  await page.getByRole("group", { name: "Style" }).getByRole("button", { name: "Bold" }).click();

  await page.getByRole("button", { name: "Custom", exact: true }).click();
  await expect(page.getByRole("button", { name: "Left", exact: true })).toBeDisabled();
  const surface = page.locator(".caption-video-surface");
  const box = await stillBox(surface);
  const beforeDrag = await burned(page).getAttribute("src");
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.4, { steps: 5 });
  // Far past the left edge: held at the layout's bound.
  await page.mouse.move(box.x - 200, box.y + box.height * 0.3, { steps: 5 });
  await expect(burned(page)).toHaveCount(0);
  await page.mouse.up();
  // The drop ends when the dropped spot's layout has been asked and its own frame shows.
  let last = new URLSearchParams();
  await expect
    .poll(async () => {
      const layouts = (await requests(request)).filter((r) => r.path.startsWith("/api/caption-preset-layout/"));
      last = new URL(layouts.at(-1)!.path, "http://x").searchParams;
      return `${last.get("position")} y=${last.get("y")}`;
    })
    .toBe("custom y=30");
  await expectNewBurnedFrame(page, beforeDrag);

  expect(last.get("font_name")).toBe("DejaVu Serif");
  expect(last.get("font_style")).toBe("bold");
  const x = Number(last.get("x"));
  expect(x).toBeGreaterThan(8);
  expect(x).toBeLessThan(40);

  const savedShown = await watchForText(page, "button", "Saved ✓");
  await page.getByRole("button", { name: "Save Caption" }).click();
  await savedShown();
  const saved = (await (await request.get("/__control/config")).json()) as Record<string, unknown>;
  expect(saved).toMatchObject({
    theme: "system",
    caption_template: "puncher",
    caption_position_preset: "custom",
    caption_custom_position: { x, y: 30 },
    caption_font_name: "DejaVu Serif",
    caption_font_style: "bold",
    caption_box_radius: -1,
  });
  expect(Object.keys(saved).filter((key) => key.startsWith("caption_"))).toHaveLength(18);

  await page.reload();
  await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: "Caption Studio" }).click();
  await expect(card(page, "Punch")).toHaveAttribute("aria-pressed", "true");
  await expect(page.getByText("Override: DejaVu Serif · Bold")).toBeVisible();
  await expect(page.getByRole("button", { name: "Custom", exact: true })).toHaveClass(/active/);
  await expectBurnedFrame(page);
});

test("a burned frame never outlives its style: a failed frame request leaves the live caption in full, and is asked again when the style is", async ({ page, request }) => {
  await openStudio(page);
  await expectBurnedFrame(page);
  await request.post("/__control", { data: { fail: { "GET /api/caption-preset-frame/puncher": 500 } } });
  await card(page, "Punch").click();
  await expectLiveCaptionOnly(page);
  await expect
    .poll(async () => (await requests(request)).some((r) => r.path.startsWith("/api/caption-preset-frame/puncher?") && r.status === 500))
    .toBe(true);
  await expectLiveCaptionOnly(page);

  // Other styles still burn; once the renderer answers for this one again,
  // its own frame shows.
  await request.post("/__control", { data: { fail: { "GET /api/caption-preset-frame/puncher": 0 } } });
  await card(page, "Blaze").click();
  await expectBurnedFrame(page);
  const blaze = await burned(page).getAttribute("src");
  await card(page, "Punch").click();
  await expectNewBurnedFrame(page, blaze);
});

// A test of its own: each burned frame waits for ffmpeg, and on a busy
// machine the steps of both together took longer than one test is given.
test("a frame request that fails once is asked again without the user changing anything", async ({ page, request }) => {
  await openStudio(page);
  await expectBurnedFrame(page);
  // The cards have their frames first, so the one failure is the studio's.
  await expect(page.locator(".caption-mini-frame.has-burn")).toHaveCount(8);
  await request.post("/__control", { data: { fail: { "GET /api/caption-preset-frame/storytime": { status: 503, times: 1 } } } });
  await card(page, "Lore").click();
  await expectBurnedFrame(page);
  const asked = (await requests(request)).filter(
    (r) => r.path.startsWith("/api/caption-preset-frame/storytime?") && !r.path.includes("card=1"),
  );
  expect(asked.map((r) => r.status)).toEqual([503, 200]);
});

test("settings arriving late: no editor of defaults meanwhile, then the stored style", async ({ page, request }) => {
  const stored = { theme: "system", ui_language: "en", caption_template: "calm-tutor", caption_line_spacing: -12 };
  // The settings are answered only once the studio has opened.
  await request.post("/__control", { data: { config: stored, settings: { configReads: ["held"] } } });
  await openStudio(page);
  await expect(page.getByTestId("config-reading")).toHaveText("Loading settings...");
  await expect(page.locator(".caption-preset-card")).toHaveCount(0);
  await request.post("/__control", { data: { settings: { releaseConfigReads: true } } });
  await expect(card(page, "Pulse")).toHaveAttribute("aria-pressed", "true");
  await expect(page.locator(".caption-bump-row strong", { hasText: "-12px" })).toBeVisible();
});

test("marker shows its box controls and the gallery burns every card", async ({ page }) => {
  await openStudio(page);
  await card(page, "Marker").click();
  await expect(page.getByText("Box corner roundness")).toBeVisible();
  await page.getByRole("slider", { name: "Box corner roundness" }).fill("30");
  await expect(page.locator(".caption-bump-row strong", { hasText: "18px max" })).toBeVisible();
  await expect(page.locator(".caption-mini-frame.has-burn")).toHaveCount(8);
  await card(page, "Volt").click();
  await expect(page.getByText("Box corner roundness")).toHaveCount(0);
});

test("the gallery at 1000 px is a sideways row under the preview, and at 700 px the editor is one column", async ({ page }) => {
  await openStudio(page, 1000, 800);
  const gallery = page.locator(".caption-preset-gallery");
  const preview = page.locator(".caption-preview-stage");
  await expect(page.locator(".caption-mini-frame.has-burn")).toHaveCount(8);
  await expectBurnedFrame(page);
  const cards = page.locator(".caption-preset-card");
  const [first, second] = [(await cards.nth(0).boundingBox())!, (await cards.nth(1).boundingBox())!];
  expect(Math.round(first.width)).toBe(176);
  expect(second.y).toBe(first.y);
  expect((await gallery.boundingBox())!.y).toBeGreaterThan((await preview.boundingBox())!.y);
  await page.screenshot({ path: `${SCREENSHOT_DIR}/gallery-1000.png` });

  await page.setViewportSize({ width: 700, height: 800 });
  const controls = page.locator(".caption-control-panel");
  await expect.poll(async () => (await controls.boundingBox())!.x).toBeLessThan((await preview.boundingBox())!.x + 10);
  expect((await controls.boundingBox())!.y).toBeGreaterThan((await gallery.boundingBox())!.y);
  const scrolls = await page.locator(".page.editor-page").evaluate((el) => getComputedStyle(el).overflowY);
  expect(scrolls).toBe("auto");
  await page.screenshot({ path: `${SCREENSHOT_DIR}/editor-700.png`, fullPage: true });
});

test("the live caption keeps the render's proportion: font size 60 at 150% is 77.59 px of 1080", async ({ page, request }) => {
  await request.post("/__control", { data: { captionPresets: { blazer: { font_size: 60, font_line_ratio: 1.16, bump: 107 } } } });
  await openStudio(page);
  await page.getByRole("slider", { name: "Caption style size" }).fill("150");
  await expect(page.locator(".caption-size-readout")).toHaveText("150%");
  const scale = page.locator(".caption-preview-in .caption-scale-object");
  await expect(scale).toHaveAttribute("style", /--caption-preset-px: 77\.58/);
  const [fontPx, surfaceWidth] = await scale.evaluate((el) => [
    parseFloat(getComputedStyle(el).fontSize),
    (el.closest(".caption-video-surface") as HTMLElement).clientWidth,
  ]);
  expect(fontPx).toBeCloseTo((77.5862 / 1080) * surfaceWidth, 1);
});

test("dark theme", async ({ page, request }) => {
  await request.post("/__control", { data: { config: { theme: "dark", ui_language: "en" } } });
  await openStudio(page);
  await expectBurnedFrame(page);
  await expect(page.locator(".caption-mini-frame.has-burn")).toHaveCount(8);
  await page.screenshot({ path: `${SCREENSHOT_DIR}/studio-dark.png` });
});

test.describe("the studio's layout at narrower widths", () => {
  for (const width of [1000, 1180, 1440]) {
    test(`at ${width} px the preview is 9:16 and every colour value shows whole`, async ({ page }) => {
      await openStudio(page, width, 900);
      await expectBurnedFrame(page);
      const surface = (await page.locator(".caption-video-surface").boundingBox())!;
      expect(Math.abs(surface.width / surface.height - 9 / 16)).toBeLessThan(0.01);
      const cut = await page.locator(".caption-color-control input[readonly]").evaluateAll((inputs) =>
        (inputs as HTMLInputElement[]).filter((input) => input.scrollWidth > input.clientWidth).map((input) => input.value),
      );
      expect(cut).toEqual([]);
      if (width === 1000) await page.screenshot({ path: `${SCREENSHOT_DIR}/studio-1000.png` });
    });
  }
});
