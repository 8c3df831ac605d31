import { expect, test, type APIRequestContext, type Browser, type Page } from "@playwright/test";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { openStorageForR2 } from "./commandViews";
import { blockOutside, chooseOption, matching, openSettings, rail, requests, startFresh } from "./support";

// What a save stores is what its page shows: every key the action owns goes
// as the form shows it (a value of an earlier version as it now reads, a
// choice that another window replaced since), every other key as stored;
// and a save whose answer was lost says it is being checked until a read
// tells, never that it failed.

const SETTINGS_SHOTS = fileURLToPath(new URL("../../docs/screenshots/settings/", import.meta.url));
const STUDIO_SHOTS = fileURLToPath(new URL("../../docs/screenshots/caption-studio/", import.meta.url));
test.beforeAll(() => {
  mkdirSync(SETTINGS_SHOTS, { recursive: true });
  mkdirSync(STUDIO_SHOTS, { recursive: true });
});
test.beforeEach(startFresh);

const storedConfig = async (request: APIRequestContext) => (await (await request.get("/__control/config")).json()) as Record<string, unknown>;
const toast = (page: Page) => page.locator(".config-save-toast");
const card = (page: Page, label: string) => page.getByRole("button", { name: new RegExp(`^Select ${label} style identity`) });

async function openStudio(page: Page) {
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Caption Studio" }).click();
  await expect(page.locator(".caption-editor-shell")).toBeVisible();
}



// A second window on the same backend: a page of its own, with storage of its own.
async function secondWindow(browser: Browser, baseURL: string | undefined) {
  const context = await browser.newContext({ baseURL, viewport: { width: 1280, height: 900 }, reducedMotion: "reduce" });
  await blockOutside(context);
  return { context, page: await context.newPage() };
}

test("Caption Studio: a stored template of an earlier version shows as Pulse, and Save Caption stores Pulse as shown", async ({ page, request }) => {
  const config = {
    theme: "light",
    caption_template: "calm-tutor",
    caption_font_color: "#fa0",
    caption_style_scale: 300,
    caption_word_spacing: 55,
    caption_custom_position: { x: 50, y: 82, unit: "percent" },
    future_member: { kept: true },
  };
  await request.post("/__control", { data: { config } });
  await openStudio(page);
  await expect(card(page, "Pulse")).toHaveAttribute("aria-pressed", "true");
  // The user picks the card shown as current and saves.
  await card(page, "Pulse").click();
  await page.getByRole("button", { name: "Save Caption" }).click();
  await expect(page.getByRole("button", { name: "Saved ✓" })).toBeVisible();
  expect(await storedConfig(request)).toMatchObject({
    caption_template: "modern-podcast",
    caption_font_color: "",
    caption_style_scale: 100,
    caption_word_spacing: 0,
    caption_position_preset: "lower_middle",
    caption_custom_position: { x: 50, y: 82, unit: "percent" },
    future_member: { kept: true },
  });
  await page.screenshot({ path: `${STUDIO_SHOTS}saved-older-template-as-pulse.png`, animations: "disabled" });
});

test("two windows: the theme the second one shows and saves is the one stored", async ({ page, request, browser, baseURL }) => {
  await request.post("/__control", { data: { config: { theme: "system", autosave_enabled: true } } });
  const other = await secondWindow(browser, baseURL);
  try {
    await openSettings(page);
    await expect(page.getByRole("combobox", { name: "Theme" })).toHaveText("System");
    await openSettings(other.page);
    await chooseOption(other.page, "Theme", "Dark");
    await other.page.getByRole("button", { name: "Save preferences" }).first().click();
    await expect.poll(async () => (await storedConfig(request)).theme).toBe("dark");

    // This window still shows System; the user picks it and saves.
    await chooseOption(page, "Theme", "System");
    await page.getByRole("button", { name: "Save preferences" }).first().click();
    await expect(page.getByTestId("settings-status")).toHaveText("Saved preferences");
    expect((await storedConfig(request)).theme).toBe("system");
    await expect(page.getByRole("combobox", { name: "Theme" })).toHaveText("System");
  } finally {
    await other.context.close();
  }
});

test("two windows: Caption Studio's current card saved in the second window stores its scale and letter case", async ({ page, request, browser, baseURL }) => {
  await request.post("/__control", { data: { config: { theme: "light", caption_template: "blazer", caption_style_scale: 100, caption_text_case: "preset" } } });
  const other = await secondWindow(browser, baseURL);
  try {
    await openStudio(page);
    await openStudio(other.page);
    await other.page.getByRole("slider", { name: "Caption style size" }).fill("150");
    await other.page.getByRole("button", { name: "UPPERCASE", exact: true }).click();
    await other.page.getByRole("button", { name: "Save Caption" }).click();
    await expect.poll(async () => storedConfig(request)).toMatchObject({ caption_style_scale: 150, caption_text_case: "uppercase" });

    await card(page, "Blaze").click();
    await expect(page.getByRole("slider", { name: "Caption style size" })).toHaveValue("100");
    await page.getByRole("button", { name: "Save Caption" }).click();
    await expect(page.getByRole("button", { name: "Saved ✓" })).toBeVisible();
    expect(await storedConfig(request)).toMatchObject({ caption_template: "blazer", caption_style_scale: 100, caption_text_case: "preset" });
  } finally {
    await other.context.close();
  }
});

test("Save current style answered 503 after the backend stored it, the next read failing too: checked, never failed, one profile", async ({ page, request }) => {
  await request.post("/__control", { data: { config: { theme: "light", caption_template: "bold", reframe_mode: "speaker" } } });
  await openSettings(page);
  await page.getByRole("button", { name: /^Creator profiles/ }).click();
  await expect(page.getByText("No saved profiles yet.", { exact: false })).toBeVisible();
  // After the save: one read fails, and the reads after it wait until this
  // test lets them answer, so the check lasts while the page is looked at.
  await request.post("/__control", {
    data: { lose: { "POST /api/config": { as: 503, then: { settings: { configReads: ["503", "held", "held"] } } } } },
  });
  await page.getByPlaceholder("e.g. Main Podcast or Gaming Shorts").fill("Main Podcast");
  const save = page.getByRole("button", { name: "Save current style" });
  await save.click();

  // The answer and the read after it are lost: the page says it is checking.
  await expect(toast(page)).toContainText("The answer to this save was lost. Checking whether the backend stored it");
  await expect.poll(async () => (await requests(request)).some((entry) => matching("GET /api/config")(entry) && entry.status === 503)).toBe(true);
  await expect(page.getByText(/Save failed/)).toHaveCount(0);
  // The user types the name again: the save's control is held, nothing is sent.
  await page.getByPlaceholder("e.g. Main Podcast or Gaming Shorts").fill("Main Podcast");
  await expect(save).toBeDisabled();
  await page.screenshot({ path: `${SETTINGS_SHOTS}save-checking.png`, animations: "disabled" });

  // Checked now, at the user's word: the read lands and shows it stored.
  await toast(page).getByRole("button", { name: "Check now" }).click();
  await request.post("/__control", { data: { settings: { releaseConfigReads: true } } });
  await expect(page.getByTestId("settings-status")).toHaveText("Creator profile saved");
  await expect(page.getByTestId("creator-profile")).toHaveCount(1);
  await expect(page.getByTestId("creator-profile")).toContainText("Active");
  await expect(page.getByText(/Save failed/)).toHaveCount(0);
  await page.screenshot({ path: `${SETTINGS_SHOTS}save-checked-stored.png`, animations: "disabled" });
  expect((await requests(request)).filter(matching("POST /api/config"))).toHaveLength(1);
  expect((await storedConfig(request)).creator_profiles).toHaveLength(1);
});

test("a profile deleted in another window: Apply sends nothing, says so, and the stored list shows", async ({ page, request }) => {
  const main = { id: "main-1", name: "Main", updated_at: "2026-01-02T03:04:05.000Z", settings: { caption_template: "bold" } };
  const other = { id: "other-2", name: "Other", updated_at: "2026-01-02T03:04:05.000Z", settings: {} };
  await request.post("/__control", { data: { config: { theme: "light", creator_profiles: [main, other], active_creator_profile: "" } } });
  await openSettings(page);
  await page.getByRole("button", { name: /^Creator profiles/ }).click();
  await expect(page.getByTestId("creator-profile")).toHaveCount(2);
  await request.post("/__control", { data: { config: { theme: "light", creator_profiles: [other], active_creator_profile: "" } } });

  await page.getByTestId("creator-profile").filter({ hasText: "Main" }).getByRole("button", { name: "Apply" }).click();
  await expect(toast(page)).toContainText("This creator profile is no longer saved");
  await expect(page.getByTestId("creator-profile")).toHaveCount(1);
  await expect(page.getByTestId("creator-profile")).toContainText("Other");
  await page.screenshot({ path: `${SETTINGS_SHOTS}profile-gone.png`, animations: "disabled" });
  expect((await requests(request)).filter(matching("POST /api/config"))).toHaveLength(0);
  expect(await storedConfig(request)).toMatchObject({ creator_profiles: [other], active_creator_profile: "" });
});

test("Storage: a save whose answer was lost says it is being checked where its error would show, and Check now reads", async ({ page, request }) => {
  // No timer runs once the page is open: only the user's word reads again.
  await page.clock.install();
  await openStorageForR2(page, request);
  await page.clock.pauseAt(Date.now() + 1_000);
  await request.post("/__control", { data: { lose: { "POST /api/storage": { as: 503, thenFail: "GET /api/storage" } } } });
  await page.getByRole("button", { name: "Save & use R2" }).click();
  const notice = page.locator(".checking-notice");
  await expect(notice).toContainText("The answer to this save was lost. Checking whether the backend stored it");
  await expect.poll(async () => (await requests(request)).some((entry) => matching("GET /api/storage")(entry) && entry.status === 503)).toBe(true);
  await expect(page.getByRole("button", { name: "Saving..." })).toBeDisabled();
  await expect(page.getByText(/Storage save failed|Service unavailable/)).toHaveCount(0);
  await page.screenshot({ path: `${SETTINGS_SHOTS}storage-checking.png`, animations: "disabled" });

  await notice.getByRole("button", { name: "Check now" }).click();
  await expect(page.getByText("R2 · Active", { exact: true })).toBeVisible();
  await expect(page.getByText("Cloudflare R2 storage saved and enabled.")).toBeVisible();
  await expect(notice).toHaveCount(0);
  expect((await requests(request)).filter(matching("POST /api/storage"))).toHaveLength(1);
});
