import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { mkdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { blockOutside, rail, stillBox } from "./support";

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/highlights/", import.meta.url));

test.beforeAll(() => mkdirSync(SCREENSHOT_DIR, { recursive: true }));

test.beforeEach(async ({ context, request }) => {
  await blockOutside(context);
  await request.post("/__control/reset");
});

// Preview jobs move only when the stand-in's clock does. The stand-in cuts
// the picture before it starts the job, so the clock waits for a job.
async function advance(request: APIRequestContext, ms: number) {
  await expect
    .poll(async () => ((await (await request.get("/api/jobs/active")).json()) as { jobs: unknown[] }).jobs.length)
    .toBeGreaterThan(0);
  await request.post("/__control/advance", { data: { ms } });
}

interface Recorded {
  method: string;
  path: string;
  body?: Record<string, unknown>;
}

async function posted(request: APIRequestContext, path: string): Promise<Array<Record<string, unknown>>> {
  const all = (await (await request.get("/__control/requests")).json()) as Recorded[];
  return all.filter((entry) => entry.method === "POST" && entry.path === path).map((entry) => entry.body ?? {});
}

async function openBench(page: Page, mode = "gaming_split", theme = "light") {
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(`/__gallery/framing.html?theme=${theme}&mode=${mode}`);
  await expect(page.getByTestId("bench")).toBeVisible();
}

async function drag(page: Page, from: [number, number], to: [number, number]) {
  // The frame's arrival scrolls its area into view, smoothly.
  const surface = await stillBox(page.getByRole("application", { name: "Draw a box around your facecam" }));
  await page.mouse.move(surface.x + from[0], surface.y + from[1]);
  await page.mouse.down();
  await page.mouse.move(surface.x + (from[0] + to[0]) / 2, surface.y + (from[1] + to[1]) / 2);
  await page.mouse.move(surface.x + to[0], surface.y + to[1]);
  await page.mouse.up();
  return surface;
}

test.describe("gaming split with a drawn facecam", () => {
  test("loads a real frame, draws and clamps the box, and previews it through the job's states", async ({ page, request }) => {
    await openBench(page);
    await page.getByRole("group", { name: "Facecam source" }).getByRole("button", { name: /Manual/ }).click();
    await page.getByRole("button", { name: "Load video frame" }).click();
    await expect(page.getByRole("button", { name: "Loading frame…" })).toBeDisabled();
    await advance(request, 1000);
    await expect(page.getByText("Loading frame 20%")).toBeVisible();
    await advance(request, 2000);
    const picture = page.getByRole("application", { name: "Draw a box around your facecam" }).locator("img");
    await expect(picture).toHaveAttribute("src", /^data:image\/jpeg;base64,/);
    await expect.poll(() => picture.evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(640);
    const [frameBody] = await posted(request, "/api/facecam/preview");
    expect(frameBody).toMatchObject({ highlights: [{ start_time: "00:00:02,000", end_time: "00:00:08,000" }], position: 0.1, subtitle_lang: "en" });

    // A tiny drag clears; a drag out past the corner is held to the frame.
    const surface = await drag(page, [100, 100], [103, 140]);
    await expect(page.getByText("No box yet. Drag over the frame to draw one.")).toBeVisible();
    await drag(page, [surface.width - 120, surface.height - 90], [surface.width + 80, surface.height + 60]);
    await expect(page.getByText("Facecam box set. Drag again to redraw, or clear it.")).toBeVisible();
    const box = page.getByTestId("facecam-box");
    const drawn = (await box.boundingBox())!;
    expect(drawn.x + drawn.width).toBeCloseTo(surface.x + surface.width - 2, -1);
    expect(drawn.y + drawn.height).toBeCloseTo(surface.y + surface.height - 2, -1);

    await page.getByRole("group", { name: "Facecam framing" }).getByRole("button", { name: "Stretch", exact: true }).click();
    await page.getByRole("button", { name: "See preview" }).first().click();
    await advance(request, 1000);
    await expect(page.getByText("Rendering preview 20%")).toBeVisible();
    await advance(request, 500);
    await expect(page.getByText("Rendering preview 60%")).toBeVisible();
    await advance(request, 1000);
    await expect(page.getByRole("img", { name: "9:16 split preview" })).toHaveAttribute("src", /^data:image\/jpeg;base64,/);
    await expect(page.getByText("Stretch · Bottom")).toBeVisible();
    await page.getByTestId("bench").screenshot({ path: `${SCREENSHOT_DIR}facecam-box.png`, animations: "disabled" });
    const [split] = await posted(request, "/api/facecam/composite-preview");
    expect(split).toMatchObject({ facecam_position: "bottom", facecam_fill: "stretch", position: 0.1 });
    const sent = split.facecam_box as { x: number; y: number; width: number; height: number };
    expect(sent.x + sent.width).toBeCloseTo(1, 6);
    expect(sent.y + sent.height).toBeCloseTo(1, 6);

    // Moving the facecam to the top makes the preview stale until the next one.
    await page.getByRole("group", { name: "Facecam position" }).getByRole("button", { name: "Top" }).click();
    await expect(page.getByText("Framing or box changed. Click See preview to refresh.")).toBeVisible();

    await page.getByRole("button", { name: "Process selected" }).click();
    expect(JSON.parse((await page.getByTestId("request").textContent())!)).toEqual({
      gaming_facecam_position: "top",
      gaming_facecam_fill: "stretch",
      gaming_facecam_box: sent,
    });
  });

  test("steps to another frame and clears the box when the frame's clip is deselected", async ({ page, request }) => {
    await openBench(page);
    await page.getByRole("group", { name: "Facecam source" }).getByRole("button", { name: /Manual/ }).click();
    await page.getByRole("button", { name: "Load video frame" }).click();
    await advance(request, 3000);
    await drag(page, [60, 60], [260, 200]);
    await page.getByRole("button", { name: "Show another frame" }).click();
    await advance(request, 3000);
    await expect.poll(async () => (await posted(request, "/api/facecam/preview")).map((body) => body.position)).toEqual([0.1, 0.25]);
    await expect(page.getByText("Facecam box set. Drag again to redraw, or clear it.")).toBeVisible();
    await page.getByLabel("Select Opening banter").click();
    await expect(page.getByRole("application", { name: "Draw a box around your facecam" })).toHaveCount(0);
    await page.getByRole("button", { name: "Process selected" }).click();
    expect(JSON.parse((await page.getByTestId("request").textContent())!)).toEqual({ gaming_facecam_position: "bottom", gaming_facecam_fill: "contain" });
  });

  test("says so when the automatic split finds no facecam", async ({ page, request }) => {
    await request.post("/__control", { data: { framing: { autoFacecam: "none" } } });
    await openBench(page);
    await page.getByRole("button", { name: "See preview" }).click();
    await advance(request, 3000);
    await expect(page.getByText("No corner facecam found automatically. Switch to Manual or pick another Frame style.")).toBeVisible();
    const [body] = await posted(request, "/api/facecam/composite-preview");
    expect(body).not.toHaveProperty("facecam_box");
    expect(body).not.toHaveProperty("facecam_fill");
  });

  test("a preview asked before its clip's Start was edited lands with the times it was rendered from, marked stale", async ({ page, request }) => {
    await openBench(page);
    await page.getByRole("button", { name: "See preview" }).click();
    await advance(request, 1000);
    await expect(page.getByText("Rendering preview 20%")).toBeVisible();
    await page.getByRole("button", { name: "Edit start of Opening banter" }).click();
    await advance(request, 2000);
    await expect(page.getByRole("img", { name: "9:16 split preview" })).toHaveAttribute("src", /^data:image\/jpeg;base64,/);
    await expect(page.getByText("Opening banter · 00:00:02 - 00:00:08", { exact: true })).toBeVisible();
    await expect(page.getByText("Framing or box changed. Click See preview to refresh.")).toBeVisible();
    await page.getByTestId("bench").screenshot({ path: `${SCREENSHOT_DIR}split-preview-times-edited.png`, animations: "disabled" });

    // A preview of the times as they stand now is not stale.
    await page.getByRole("button", { name: "See preview" }).first().click();
    await advance(request, 3000);
    await expect(page.getByText("Opening banter · 00:00:00 - 00:00:08", { exact: true })).toBeVisible();
    await expect(page.getByText("Framing or box changed. Click See preview to refresh.")).toHaveCount(0);
    const bodies = await posted(request, "/api/facecam/composite-preview");
    expect(bodies.map((body) => body.highlights)).toEqual([
      [{ start_time: "00:00:02,000", end_time: "00:00:08,000" }],
      [{ start_time: "00:00:00,500", end_time: "00:00:08,000" }],
    ]);
  });
});

test.describe("face tracking with speaker boxes", () => {
  async function loadSpeakers(page: Page, request: APIRequestContext, theme = "light") {
    await openBench(page, "centered", theme);
    await page.getByRole("group", { name: "Frame style" }).getByRole("button", { name: /Podcast \/ Interview/ }).click();
    await page.getByRole("group", { name: "Speaker tracking" }).getByRole("button", { name: /Manual/ }).click();
    await page.getByRole("button", { name: "Load video frame" }).click();
    await advance(request, 1000);
    await expect(page.getByText("Loading frame 20%")).toBeVisible();
    await advance(request, 2000);
    await expect(page.getByRole("img", { name: "Fit boxes onto speakers (A, B, ...)" })).toHaveAttribute("src", /^data:image\/jpeg;base64,/);
  }

  test("refuses to render before any box is set", async ({ page }) => {
    await openBench(page, "face_tracking");
    await page.getByRole("group", { name: "Speaker tracking" }).getByRole("button", { name: /Manual/ }).click();
    await page.getByRole("button", { name: "Process selected" }).click();
    const text = "Load a video frame and set at least one speaker box first, or switch back to Automatic.";
    await expect(page.getByTestId("page-error")).toHaveText(text);
    await expect(page.locator(".facecam-load-error")).toContainText(text);
  });

  test("detects, adds and moves boxes, previews a crop through its job, and re-detects other ids", async ({ page, request }) => {
    await loadSpeakers(page, request);
    const pills = page.locator(".speaker-select-pill");
    await expect(pills).toHaveText(["Speaker A", "Speaker B"]);
    await expect(page.getByRole("button", { name: "Load & detect" })).toBeVisible();

    await page.getByRole("button", { name: "Add speaker" }).click();
    await expect(pills).toHaveText(["Speaker A", "Speaker B", "Speaker C"]);
    await expect(page.locator(".speaker-select-pill.active")).toHaveText("Speaker C");

    // Drag C far right: it stops at the frame's edge.
    const surface = await stillBox(page.locator(".speaker-picker-surface"));
    const c = (await page.locator('[data-speaker="C"]').boundingBox())!;
    await page.mouse.move(c.x + c.width / 2, c.y + c.height / 2);
    await page.mouse.down();
    await page.mouse.move(c.x + c.width / 2 + surface.width, c.y + c.height / 2, { steps: 4 });
    await page.mouse.up();
    const moved = (await page.locator('[data-speaker="C"]').boundingBox())!;
    expect(moved.x + moved.width).toBeCloseTo(surface.x + surface.width - 2, -1);
    await expect(page.getByRole("button", { name: "Load frame", exact: true })).toBeVisible();

    await page.getByRole("group", { name: "Camera switching" }).getByRole("button", { name: "Lock speaker" }).click();
    await page.getByRole("group", { name: "Locked target" }).getByRole("button", { name: "B" }).click();

    await page.getByRole("button", { name: "See preview" }).first().click();
    await advance(request, 1000);
    await expect(page.getByText("Rendering preview 20%")).toBeVisible();
    await advance(request, 2000);
    await expect(page.getByRole("img", { name: "9:16 speaker crop" })).toHaveAttribute("src", /^data:image\/jpeg;base64,/);
    await expect(page.locator(".facecam-composite-panel").getByText("Speaker C", { exact: true })).toBeVisible();
    await expect(page.getByText("Lock speaker: Speaker B")).toBeVisible();
    const [crop] = await posted(request, "/api/face-tracking/composite-preview");
    expect(crop).toMatchObject({ speaker_id: "C", speaker_box: { id: "C" } });
    await page.getByTestId("bench").screenshot({ path: `${SCREENSHOT_DIR}face-tracking-preview.png`, animations: "disabled" });

    await pills.filter({ hasText: "Speaker A" }).click();
    await expect(page.getByText("Box position changed. Click See preview to refresh.")).toBeVisible();

    // A re-detection replaces the edited boxes; locked B is gone, so A.
    await request.post("/__control", { data: { framing: { speakers: "other" } } });
    await page.getByRole("button", { name: "Re-detect faces" }).click();
    await advance(request, 3000);
    await expect(pills).toHaveText(["Speaker A", "Speaker C"]);
    await expect(page.getByRole("button", { name: "Load & detect" })).toBeVisible();
    await page.getByRole("button", { name: "Process selected" }).click();
    const sent = JSON.parse((await page.getByTestId("request").textContent())!);
    expect(sent.face_tracking_config).toMatchObject({ mode: "manual", switch_mode: "locked", locked_speaker_id: "A" });
    expect(sent.face_tracking_config.speakers.map((box: { id: string }) => box.id)).toEqual(["A", "C"]);
  });

  test("starts from boxes A and B when no face is found (dark theme)", async ({ page, request }) => {
    await request.post("/__control", { data: { framing: { speakers: "none" } } });
    await loadSpeakers(page, request, "midnight");
    await expect(page.locator(".speaker-select-pill")).toHaveText(["Speaker A", "Speaker B"]);
    await expect(page.locator(".speaker-select-pill.active")).toHaveText("Speaker A");
    const a = (await page.locator('[data-speaker="A"]').boundingBox())!;
    const surface = (await page.locator(".speaker-picker-surface").boundingBox())!;
    expect((a.x - surface.x) / surface.width).toBeCloseTo(0.16, 1);
    await page.getByTestId("bench").screenshot({ path: `${SCREENSHOT_DIR}speaker-boxes-midnight.png`, animations: "disabled" });
  });
});

// The same framing on the highlight page itself, wired to the review and the
// render request as the program shows it.
test.describe("speaker framing on the highlight page", () => {
  test("refuses a manual render without boxes, then renders locked on a speaker", async ({ page, request }) => {
    const reviewSession = JSON.parse(readFileSync(new URL("./fixtures/review-session.json", import.meta.url), "utf8"));
    await request.post("/__control", { data: { sessions: reviewSession } });
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.goto("/");
    await rail(page).getByRole("button", { name: "Sessions" }).click();
    await page.getByRole("button", { name: "View" }).first().click();
    await expect(page.getByRole("heading", { level: 1 })).toHaveText("Select highlights");

    await page.getByRole("group", { name: "Frame style" }).getByRole("button", { name: /Podcast \/ Interview/ }).click();
    await page.getByRole("group", { name: "Speaker tracking" }).getByRole("button", { name: /Manual/ }).click();
    await page.getByRole("button", { name: "Process selected" }).click();
    const refusal = "Load a video frame and set at least one speaker box first, or switch back to Automatic.";
    const clipCard = page.locator("section", { has: page.getByRole("heading", { name: "Select clips" }) });
    await expect(clipCard.getByText(refusal).first()).toBeVisible();
    await expect(page.locator(".facecam-load-error")).toContainText(refusal);
    expect(await posted(request, "/api/clips/process")).toEqual([]);

    await page.getByRole("button", { name: "Load video frame" }).click();
    await advance(request, 3000);
    await expect(page.locator(".speaker-select-pill")).toHaveText(["Speaker A", "Speaker B"]);
    await expect(clipCard.getByText(refusal)).toHaveCount(0);
    await page.getByRole("group", { name: "Camera switching" }).getByRole("button", { name: "Lock speaker" }).click();
    await page.getByRole("group", { name: "Locked target" }).getByRole("button", { name: "B" }).click();

    await page.getByRole("button", { name: "Process selected" }).click();
    await expect(page.getByRole("heading", { level: 1 })).toHaveText("Processing");
    const [render] = await posted(request, "/api/clips/process");
    expect(render).toMatchObject({
      reframe_mode: "face_tracking",
      face_tracking_config: { mode: "manual", switch_mode: "locked", locked_speaker_id: "B" },
    });
    const config = render.face_tracking_config as { speakers: Array<{ id: string }> };
    expect(config.speakers.map((box) => box.id)).toEqual(["A", "B"]);
  });
});
