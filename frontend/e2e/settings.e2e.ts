import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { pretendShell, rail, startFresh } from "./support";

test.beforeEach(startFresh);

const status = (page: Page) => page.getByTestId("settings-status");

async function openSettings(page: Page) {
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Settings" }).click();
  await expect(page.getByRole("tab", { selected: true })).toHaveText("General");
}

async function choose(page: Page, select: string, option: string) {
  await page.getByRole("combobox", { name: select }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

async function requests(request: APIRequestContext, method: string, path: string) {
  const all = (await (await request.get("/__control/requests")).json()) as Array<{ method: string; path: string; body: unknown }>;
  return all.filter((entry) => entry.method === method && entry.path === path);
}

test("theme and language are saved with the preferences and kept across a reload", async ({ page, request }) => {
  await openSettings(page);
  await choose(page, "Theme", "Dark");
  await expect(page.locator("html")).toHaveClass(/dark/);
  await choose(page, "Language", "Bahasa Indonesia");
  await expect(page.getByRole("tab", { selected: true })).toHaveText("Umum");
  await page.getByRole("button", { name: "Simpan preferensi" }).first().click();
  await expect(status(page)).toHaveText("Preferensi tersimpan");
  const stored = (await (await request.get("/__control/config")).json()) as Record<string, unknown>;
  expect(stored).toMatchObject({ theme: "dark", ui_language: "id", autosave_enabled: true, face_tracking_mode: "mediapipe" });

  await page.reload();
  await page.getByRole("navigation").getByRole("button", { name: "Setelan" }).click();
  await expect(page.getByRole("combobox", { name: "Tema" })).toHaveText("Gelap");
  await expect(page.getByRole("combobox", { name: "Bahasa" })).toHaveText("Bahasa Indonesia");
  await expect(page.locator("html")).toHaveClass(/dark/);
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
  await field.fill("/tmp/quorvel-downloads");
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await expect(page.getByText("Download folder saved")).toBeVisible();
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
