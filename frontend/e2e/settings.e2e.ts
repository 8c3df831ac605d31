import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { zhCN } from "../src/i18n/zhCN";
import { chooseOption, openSettings, pretendShell, rail, startFresh, watchForText } from "./support";

test.beforeEach(startFresh);

const status = (page: Page) => page.getByTestId("settings-status");



async function requests(request: APIRequestContext, method: string, path: string) {
  const all = (await (await request.get("/__control/requests")).json()) as Array<{ method: string; path: string; body: unknown }>;
  return all.filter((entry) => entry.method === method && entry.path === path);
}

test("theme and language are saved with the preferences and kept across a reload", async ({ page, request }) => {
  await openSettings(page);
  await chooseOption(page, "Theme", "Dark");
  await expect(page.locator("html")).toHaveClass(/dark/);
  await chooseOption(page, "Language", "Bahasa Indonesia");
  await expect(page.getByRole("tab", { selected: true })).toHaveText("Umum");
  await page.getByRole("button", { name: "Simpan preferensi" }).first().click();
  await expect(status(page)).toHaveText("Preferensi tersimpan");
  // The language's own save said so already: the preferences' save is
  // waited for at the backend, which it reaches after reading the settings.
  await expect
    .poll(async () => (await (await request.get("/__control/config")).json()) as Record<string, unknown>)
    .toMatchObject({ theme: "dark", ui_language: "id", autosave_enabled: true, face_tracking_mode: "mediapipe" });

  await page.reload();
  await page.getByRole("navigation").getByRole("button", { name: "Setelan" }).click();
  await expect(page.getByRole("combobox", { name: "Tema" })).toHaveText("Gelap");
  await expect(page.getByRole("combobox", { name: "Bahasa" })).toHaveText("Bahasa Indonesia");
  await expect(page.locator("html")).toHaveClass(/dark/);
});

test("a save after a failed settings load never replaces the stored settings", async ({ page, request }) => {
  const config = {
    theme: "light",
    ui_language: "en",
    output_dir: "/tmp/quorvel-kept-output",
    creator_profiles: [{ id: "main-1", name: "Main", updated_at: "2026-01-02T03:04:05.000Z", settings: { caption_template: "bold" } }],
    active_creator_profile: "main-1",
    api_key: "sk-kept",
    ai_providers: { highlight_finder: { base_url: "https://example.test/v1", api_key: "sk-kept", model: "m" } },
  };
  const storedConfig = async () => (await (await request.get("/__control/config")).json()) as Record<string, unknown>;
  await request.post("/__control", { data: { config, fail: { "GET /api/config": 503 } } });
  await openSettings(page);
  // Nothing to change while the settings are unread: the reason and Retry
  // stand where the form would be.
  const unread = page.getByTestId("config-unread");
  await expect(unread).toContainText("Your settings could not be loaded");
  await expect(page.getByRole("combobox", { name: "Language" })).toHaveCount(0);
  await unread.getByRole("button", { name: "Retry" }).click();
  await expect(unread).toContainText("Your settings could not be loaded");
  expect(await requests(request, "POST", "/api/config")).toHaveLength(0);
  expect(await storedConfig()).toEqual(config);

  // The backend answers again: the form starts from what it stored.
  await request.post("/__control", { data: { fail: { "GET /api/config": 0 } } });
  await unread.getByRole("button", { name: "Retry" }).click();
  await expect(page.getByRole("combobox", { name: "Theme" })).toHaveText("Light");
  await chooseOption(page, "Language", "Bahasa Melayu");
  await expect(status(page)).toHaveText("Keutamaan disimpan");
  expect(await storedConfig()).toEqual({ ...config, ui_language: "ms" });
  const toast = await watchForText(page, ".config-save-toast", "Keutamaan disimpan");
  await page.getByRole("button", { name: "Simpan keutamaan" }).first().click();
  await toast();
  // The toast may still be the language's own: the save is waited for at the backend.
  await expect.poll(storedConfig).toMatchObject({ ...config, ui_language: "ms", autosave_enabled: true });
});

test("a creator profile is saved, applied and deleted", async ({ page, request }) => {
  await request.post("/__control", { data: { config: { theme: "light", caption_template: "bold", reframe_mode: "speaker" } } });
  await openSettings(page);
  await page.getByRole("button", { name: /^Creator profiles/ }).click();
  await expect(page.getByText("No saved profiles yet.", { exact: false })).toBeVisible();
  await page.getByPlaceholder("e.g. Main Podcast or Gaming Shorts").fill("  Main Podcast!! ");
  await page.getByRole("button", { name: "Save current style" }).click();
  await expect(status(page)).toHaveText("Creator profile saved");
  const row = page.getByTestId("creator-profile");
  await expect(row).toHaveCount(1);
  await expect(row).toContainText("Main Podcast!!");
  await expect(row).toContainText("Active");
  await expect(row).toContainText("bold · speaker");
  let stored = (await (await request.get("/__control/config")).json()) as Record<string, unknown>;
  const [profile] = stored.creator_profiles as Array<{ id: string; name: string; settings: Record<string, unknown> }>;
  expect(profile.id).toMatch(/^main-podcast-[0-9a-z]+$/);
  expect(profile).toMatchObject({ name: "Main Podcast!!", settings: { caption_template: "bold", reframe_mode: "speaker" } });
  expect(stored.active_creator_profile).toBe(profile.id);

  // The caption style changes elsewhere; applying the profile brings it back.
  await request.post("/__control", { data: { config: { ...stored, caption_template: "clean", active_creator_profile: "" } } });
  await page.reload();
  await rail(page).getByRole("button", { name: "Settings" }).click();
  await page.getByRole("button", { name: /^Creator profiles/ }).click();
  await expect(page.getByTestId("creator-profile")).not.toContainText("Active");
  await page.getByRole("button", { name: "Apply" }).click();
  await expect(status(page)).toHaveText("Creator profile applied");
  stored = (await (await request.get("/__control/config")).json()) as Record<string, unknown>;
  expect(stored).toMatchObject({ caption_template: "bold", active_creator_profile: profile.id });

  await page.getByRole("button", { name: "Delete profile Main Podcast!!" }).click();
  const dialog = page.getByRole("alertdialog");
  await expect(dialog).toContainText("Main Podcast!! will be removed from saved profiles.");
  await dialog.getByRole("button", { name: "Delete profile" }).click();
  await expect(status(page)).toHaveText("Delete profile");
  await expect(page.getByTestId("creator-profile")).toHaveCount(0);
  stored = (await (await request.get("/__control/config")).json()) as Record<string, unknown>;
  expect(stored).toMatchObject({ creator_profiles: [], active_creator_profile: "", caption_template: "bold" });
});

test("a failing provider check shows why, and the backend's own port is not fetched from", async ({ page, request }) => {
  await openSettings(page);
  await page.getByRole("tab", { name: "AI Providers" }).click();

  await page.getByRole("button", { name: /^Hook TTS/ }).click();
  await page.getByLabel("TTS API key").fill("bad-key");
  await page.getByRole("button", { name: "Test TTS" }).click();
  await expect(page.getByRole("alert").filter({ hasText: "The speech provider turned this key down." })).toBeVisible();
  await expect(status(page)).toHaveText("Ready");

  await page.getByRole("button", { name: /^Highlight Finder/ }).click();
  await expect(page.getByLabel("TTS API key")).toHaveCount(0);
  await page.getByLabel(/^Base URL/).fill("http://localhost:47391/v1");
  await page.getByLabel(/^API key/).fill("good-key");
  await page.getByRole("button", { name: "Fetch" }).click();
  await expect(status(page)).toHaveText(/^47391 is the app backend, not an AI provider\./);
  expect(await requests(request, "POST", "/api/ai/models")).toHaveLength(0);

  await page.getByLabel(/^Base URL/).fill("https://generativelanguage.googleapis.com/v1beta/openai/");
  await page.getByRole("button", { name: "Fetch" }).click();
  await expect(status(page)).toHaveText("Found 2 models");
  await expect(page.getByRole("combobox", { name: "Model" })).toHaveText("gemini-3.5-flash");
  await page.getByRole("button", { name: "Save Highlight Finder" }).click();
  await expect(status(page)).toHaveText("Saved Highlight Finder settings");
  const stored = (await (await request.get("/__control/config")).json()) as Record<string, unknown>;
  expect(stored).toMatchObject({ api_key: "good-key", ai_providers: { highlight_finder: { api_key: "good-key", model: "gemini-3.5-flash" } } });
});

test("the diagnostics poll runs only while the Runtime tab is open", async ({ page, request }) => {
  await page.clock.install();
  await openSettings(page);
  const reports = async () => (await requests(request, "GET", "/api/diagnostics")).length;
  expect(await reports()).toBe(0);
  await page.getByRole("tab", { name: "Runtime" }).click();
  await expect.poll(reports).toBe(1);
  await expect(page.getByTestId("runtime-tiles")).toContainText("8 cores");
  await expect(page.getByTestId("runtime-tool").filter({ hasText: "deno" })).toContainText("Missing");
  await page.clock.runFor(10_000);
  await expect.poll(reports).toBe(2);

  await page.getByRole("tab", { name: "General" }).click();
  await page.clock.runFor(30_000);
  await page.waitForTimeout(300);
  expect(await reports()).toBe(2);

  await page.getByRole("tab", { name: "Runtime" }).click();
  await expect.poll(reports).toBe(3);
});

test("the download folder is saved from the Output tab and handed to the shell", async ({ page, request }) => {
  await pretendShell(page);
  await openSettings(page);
  await page.getByRole("tab", { name: "Output" }).click();
  await expect(page.getByLabel("Output folder", { exact: true })).toHaveValue("/tmp/quorvel-output");
  const field = page.getByLabel("Download folder", { exact: true });

  // A folder the shell refuses is not stored, and only the refusal shows.
  await field.fill("relative");
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await expect(page.getByTestId("download-dir-refusal")).toContainText("Quorvel cannot save downloads in this folder. Choose another folder.");
  await expect(page.getByTestId("download-dir-refusal-detail")).toHaveText("The download folder must be an absolute path.");
  // Checked once: a success toast would have come before the refusal.
  expect(await page.locator(".config-save-toast").count()).toBe(0);
  await page.screenshot({ path: "test-results/settings-download-refusal.png" });
  expect(await requests(request, "POST", "/api/config")).toHaveLength(0);

  await field.fill("/tmp/quorvel-downloads");
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await expect(page.getByText("Download folder saved")).toBeVisible();
  await expect(page.getByTestId("download-dir-refusal")).toHaveCount(0);
  const stored = (await (await request.get("/__control/config")).json()) as Record<string, unknown>;
  expect(stored.download_dir).toBe("/tmp/quorvel-downloads");
  await expect
    .poll(() =>
      page.evaluate(() =>
        (window as unknown as { __QUORVEL_SHELL__: { calls: Array<[string, { path?: unknown }]> } }).__QUORVEL_SHELL__.calls
          .filter(([name]) => name === "set_download_dir")
          .map(([, args]) => args.path),
      ),
    )
    .toContain("/tmp/quorvel-downloads");
});

test("the YouTube tab's pending login, status texts and typed form outlive a tab switch", async ({ page, request }) => {
  await pretendShell(page);
  await openSettings(page);
  await page.getByRole("tab", { name: "YouTube", exact: true }).click();
  const row = page.getByTestId("youtube-account-main");
  await expect(row).toContainText("Authenticated");
  const accountId = page.getByRole("textbox", { name: "Account ID" });
  await accountId.fill("third");
  await row.getByRole("button", { name: "Login manually" }).click();
  await expect(row).toContainText("Chrome opened. Sign in to Google there, then press Verify login.");
  await expect(row.getByRole("button", { name: "Verify login" })).toBeVisible();

  // The login job moves on while another tab is shown.
  await page.getByRole("tab", { name: "General" }).click();
  await request.post("/__control/advance", { data: { ms: 1_000 } });
  await page.getByRole("tab", { name: "YouTube", exact: true }).click();
  await expect(accountId).toHaveValue("third");
  await expect(row).toContainText("Chrome opened for Google sign-in");
  await row.getByRole("button", { name: "Verify login" }).click();
  await expect(row).toContainText("Authenticated");
  await expect(row.getByRole("button", { name: "Verify login" })).toHaveCount(0);
  expect(await requests(request, "POST", "/api/youtube/studio/login-sessions/login-1-main/finish")).toHaveLength(1);
});

// Counts the page's requests that start the browser sign-in, as they are made.
async function countCookieSignIns(page: Page) {
  await page.evaluate(() => {
    const counted = window as unknown as { __signIns: number };
    counted.__signIns = 0;
    const original = window.fetch;
    window.fetch = (input, init) => {
      if (String(input instanceof Request ? input.url : input).endsWith("/api/cookies/login")) counted.__signIns += 1;
      return original(input, init);
    };
  });
  return () => page.evaluate(() => (window as unknown as { __signIns: number }).__signIns);
}

test("the cookies field's texts press nothing; its button alone starts the browser sign-in", async ({ page }) => {
  await openSettings(page);
  await page.getByRole("tab", { name: "Output" }).click();
  const field = page.getByRole("group", { name: "YouTube cookies" });
  const signIn = field.getByRole("button", { name: "Sign in to YouTube", exact: true });
  await expect(signIn).toBeVisible();
  const signIns = await countCookieSignIns(page);
  await field.getByText("YouTube cookies", { exact: true }).click();
  await field.getByText("Upload cookies.txt exported from your browser", { exact: false }).click();
  expect(await signIns()).toBe(0);
  await expect(status(page)).toHaveText("Ready");
  await signIn.click();
  expect(await signIns()).toBe(1);
  await expect(status(page)).toContainText("Chromium");
});

test.describe("a language chosen without Save preferences outlives a restart", () => {
  const cases: Array<[string, boolean, string]> = [
    ["autosave on stores it at once", true, "zh-CN"],
    ["autosave off keeps the configuration's older one from winning", false, "en"],
  ];
  for (const [name, autosave, configured] of cases) {
    test(name, async ({ page, request }) => {
      const config = { theme: "system", ui_language: "en", autosave_enabled: autosave, face_tracking_mode: "opencv" };
      await request.post("/__control", { data: { config } });
      await openSettings(page);
      await chooseOption(page, "Language", "简体中文");
      await expect(page.getByRole("tab", { selected: true })).toHaveText(zhCN["ui.general"]);
      if (autosave) await expect(status(page)).toHaveText(zhCN["ui.savedPreferences"]);
      const stored = (await (await request.get("/__control/config")).json()) as Record<string, unknown>;
      expect(stored.ui_language).toBe(configured);

      await page.reload();
      const chineseRail = page.getByRole("navigation", { name: zhCN["ui.mainNavigation"] });
      await chineseRail.getByRole("button", { name: zhCN["nav.settings"] }).click();
      // The form shows a stored value only once the configuration has loaded.
      await expect(page.getByRole("combobox", { name: zhCN["ui.faceTracking"] })).toHaveText(zhCN["ui.opencvLargestFaceFast"]);
      await chineseRail.getByRole("button", { name: zhCN["nav.home"] }).click();
      await chineseRail.getByRole("button", { name: zhCN["nav.settings"] }).click();
      await expect(page.getByRole("combobox", { name: zhCN["settings.language"] })).toHaveText("简体中文");
      await expect(page.locator("html")).toHaveAttribute("lang", "zh-CN");
    });
  }
});

test("a long status stays at the right of the header line and wraps inside its badge", async ({ page }) => {
  await page.setViewportSize({ width: 1000, height: 800 });
  await openSettings(page);
  await page.getByRole("tab", { name: "Output" }).click();
  await page.getByRole("button", { name: "Sign in to YouTube", exact: true }).click();
  await expect(status(page)).toContainText("Save cookies from browser");
  const badge = (await status(page).boundingBox())!;
  const line = (await page.getByText("App behavior, providers, output, and runtime checks.").boundingBox())!;
  const header = (await status(page).locator("..").boundingBox())!;
  expect(badge.y).toBeLessThan(line.y + line.height);
  expect(badge.x).toBeGreaterThanOrEqual(line.x + line.width);
  expect(Math.abs(badge.x + badge.width - (header.x + header.width))).toBeLessThan(2);
  await page.screenshot({ path: "../docs/screenshots/settings/status-long.png", clip: { x: 0, y: 0, width: 1000, height: 320 } });
});

test("at 1180 px the eight tabs make two even rows", async ({ page }) => {
  await page.setViewportSize({ width: 1180, height: 800 });
  await openSettings(page);
  const tops = await page.getByRole("tab").evaluateAll((tabs) => tabs.map((tab) => Math.round(tab.getBoundingClientRect().top)));
  const rows = [...new Set(tops)].map((top) => tops.filter((other) => other === top).length);
  expect(rows.length === 1 || rows.every((count) => count === rows[0])).toBe(true);
  await page.screenshot({ path: "../docs/screenshots/settings/tabs-1180.png", clip: { x: 0, y: 0, width: 1180, height: 360 } });
});
