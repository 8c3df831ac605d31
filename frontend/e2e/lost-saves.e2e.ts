import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { en } from "../src/i18n/en";
import { ms } from "../src/i18n/ms";
import { openGeminiBackup, openSettingsTab, openStorageForR2 } from "./commandViews";
import { matching, rail, requests, startFresh } from "./support";

// Every save whose answer is lost after the backend stored what it asked
// for (answered 503, or cut in the middle), and whose first read after it
// fails too: the page says the outcome is being checked and never that the
// save failed; the save keeps its control meanwhile, so a second press
// cannot store a second copy; the page reads on by itself and ends on what
// the backend holds; the save was sent once.

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/settings/", import.meta.url));
test.beforeAll(() => mkdirSync(SCREENSHOT_DIR, { recursive: true }));
test.beforeEach(startFresh);

const CHECKING = [en["ui.saveChecking"], ms["ui.saveChecking"]];
// What the page says of a save that failed, or of an answer it did not get.
const FAILED_WORDS = [en["ui.saveFailed"], ms["ui.saveFailed"], "Couldn't reach Quorvel's backend", "backend is not responding", "Service unavailable", "Something went wrong", "unexpected response", "Failed to fetch"];

interface Seen {
  checking: boolean;
  failed: boolean;
  // A control of the save was enabled while the check was said.
  enabledWhileChecking: boolean;
}

// Watches the page from now on, at every change of it: whether it said the
// outcome was being checked, whether it ever said the save failed, and
// whether a button named in `controls` was enabled while it was checking.
async function watchSave(page: Page, controls: string[]): Promise<() => Promise<Seen>> {
  await page.evaluate(
    ({ checking, failed, controls }) => {
      const seen = { checking: false, failed: false, enabledWhileChecking: false };
      (window as unknown as { __save: typeof seen }).__save = seen;
      const look = () => {
        const text = document.body.innerText;
        const isChecking = checking.some((words) => text.includes(words));
        seen.checking ||= isChecking;
        seen.failed ||= failed.some((words) => text.includes(words));
        if (!isChecking) return;
        const held = [...document.querySelectorAll("button")].filter((button) => controls.includes((button.textContent ?? "").trim()));
        seen.enabledWhileChecking ||= held.some((button) => !button.disabled);
      };
      new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    },
    { checking: CHECKING, failed: FAILED_WORDS, controls },
  );
  return () => page.evaluate(() => (window as unknown as { __save: Seen }).__save);
}

const storedConfig = async (request: APIRequestContext) => (await (await request.get("/__control/config")).json()) as Record<string, unknown>;
const status = (page: Page) => page.getByTestId("settings-status");
const setConfig = (request: APIRequestContext, config: Record<string, unknown>) => request.post("/__control", { data: { config } });

const PROFILE = { id: "main-1", name: "Main", updated_at: "2026-01-02T03:04:05.000Z", settings: { caption_template: "bold" } };

async function openProfiles(page: Page, request: APIRequestContext, config: Record<string, unknown>) {
  await setConfig(request, config);
  await openSettingsTab(page, "General");
  await page.getByRole("button", { name: /^Creator profiles/ }).click();
}

interface LostSave {
  name: string;
  // The save's request, whose answer is lost, and the read after it, which fails once.
  rule: string;
  read: string;
  open: (page: Page, request: APIRequestContext) => Promise<void>;
  press: (page: Page) => Promise<void>;
  // The buttons that send the save (under every name they show meanwhile).
  controls: string[];
  // The view and the backend show what was stored.
  after: (page: Page, request: APIRequestContext) => Promise<void>;
  screenshot?: string;
}

const SAVES: LostSave[] = [
  {
    name: "Caption Studio: Save Caption",
    rule: "POST /api/config",
    read: "GET /api/config",
    open: async (page) => {
      await page.goto("/");
      await rail(page).getByRole("button", { name: "Caption Studio" }).click();
      await page.getByRole("button", { name: "One word", exact: true }).click();
    },
    press: (page) => page.getByRole("button", { name: "Save Caption" }).click(),
    controls: ["Save Caption", "Saving…", "Saved ✓"],
    after: async (page, request) => {
      await expect(page.locator(".config-save-toast")).toContainText("Saved captions");
      expect(await storedConfig(request)).toMatchObject({ caption_karaoke_mode: "word" });
    },
    screenshot: "lost-save-caption-studio",
  },
  {
    name: "Settings: Save preferences",
    rule: "POST /api/config",
    read: "GET /api/config",
    open: async (page) => {
      await openSettingsTab(page, "General");
      await page.getByRole("switch", { name: "GPU acceleration" }).click();
    },
    press: (page) => page.getByRole("button", { name: "Save preferences" }).first().click(),
    controls: ["Save preferences"],
    after: async (page, request) => {
      await expect(status(page)).toHaveText("Saved preferences");
      expect(await storedConfig(request)).toMatchObject({ gpu_acceleration: { enabled: true } });
    },
    screenshot: "lost-save-preferences",
  },
  {
    name: "Settings: the language's autosave",
    rule: "POST /api/config",
    read: "GET /api/config",
    open: (page) => openSettingsTab(page, "General"),
    press: async (page) => {
      await page.getByRole("combobox", { name: "Language" }).click();
      await page.getByRole("option", { name: "Bahasa Melayu", exact: true }).click();
    },
    controls: [],
    after: async (page, request) => {
      await expect(status(page)).toHaveText(ms["ui.savedPreferences"]);
      expect(await storedConfig(request)).toMatchObject({ ui_language: "ms" });
    },
  },
  {
    name: "AI Providers: Save Highlight Finder",
    rule: "POST /api/config",
    read: "GET /api/config",
    open: async (page) => {
      await openSettingsTab(page, "AI Providers");
      await page.getByRole("button", { name: /^Highlight Finder/ }).click();
      await page.getByLabel(/^Model/).fill("m-2");
    },
    press: (page) => page.getByRole("button", { name: "Save Highlight Finder" }).click(),
    controls: ["Save Highlight Finder"],
    after: async (page, request) => {
      await expect(status(page)).toHaveText("Saved Highlight Finder settings");
      expect(await storedConfig(request)).toMatchObject({ model: "m-2", ai_providers: { highlight_finder: { model: "m-2" } } });
    },
  },
  {
    name: "AI Providers: Save Hook TTS",
    rule: "POST /api/config",
    read: "GET /api/config",
    open: async (page) => {
      await openSettingsTab(page, "AI Providers");
      await page.getByRole("button", { name: /^Hook TTS/ }).click();
      await page.getByLabel(/^TTS model/).fill("voice-2");
    },
    press: (page) => page.getByRole("button", { name: "Save Hook TTS" }).click(),
    controls: ["Save Hook TTS"],
    after: async (page, request) => {
      await expect(status(page)).toHaveText("Saved Hook TTS settings");
      expect(await storedConfig(request)).toMatchObject({ tts_model: "voice-2", ai_providers: { hook_maker: { model: "voice-2" } } });
    },
  },
  {
    name: "Gemini web backup: Save settings",
    rule: "POST /api/gemini-web/session",
    read: "GET /api/gemini-web/status",
    open: async (page, request) => {
      await openGeminiBackup(page, request);
      await page.getByRole("switch", { name: "Use the Gemini web endpoint as a backup" }).click();
    },
    press: (page) => page.getByRole("button", { name: "Save settings" }).click(),
    controls: ["Save settings", "Working…"],
    after: async (page, request) => {
      await expect(page.getByRole("button", { name: /^Gemini web backup/ })).toContainText("On");
      await expect(status(page)).toHaveText("Gemini web backup saved");
      expect(await storedConfig(request)).toMatchObject({ gemini_web: { enabled: true } });
    },
  },
  {
    name: "Gemini web backup: Remove cookies",
    rule: "POST /api/gemini-web/session/clear",
    read: "GET /api/gemini-web/status",
    open: (page, request) => openGeminiBackup(page, request, { cookies: true }),
    press: async (page) => {
      await page.getByRole("button", { name: "Remove cookies" }).click();
      await page.getByRole("alertdialog").getByRole("button", { name: "Remove cookies" }).click();
    },
    controls: ["Save settings", "Working…"],
    after: async (page) => {
      await expect(page.getByText("Backup off.", { exact: true })).toBeVisible();
      await expect(status(page)).toHaveText("Gemini web cookies removed");
    },
  },
  {
    name: "Output: upload cookies",
    rule: "POST /api/cookies",
    read: "GET /api/cookies",
    open: async (page) => {
      await openSettingsTab(page, "Output");
      await expect(page.locator("label.upload-card")).toBeVisible();
    },
    press: (page) =>
      page.locator("#cookies-upload").setInputFiles({
        name: "cookies.txt",
        mimeType: "text/plain",
        buffer: Buffer.from("# Netscape HTTP Cookie File\n.youtube.com\tTRUE\t/\tTRUE\t0\tSAPISID\tabc\n"),
      }),
    controls: [],
    after: async (page) => {
      await expect(page.locator("label.upload-card.loaded")).toBeVisible();
      await expect(status(page)).toHaveText("Saved cookies.txt");
    },
  },
  {
    name: "Output: Save the download folder",
    rule: "POST /api/config",
    read: "GET /api/config",
    open: async (page) => {
      await openSettingsTab(page, "Output");
      await page.getByLabel("Download folder", { exact: true }).fill("/tmp/quorvel-lost-save-downloads");
    },
    press: (page) => page.getByRole("button", { name: "Save", exact: true }).click(),
    controls: ["Save"],
    after: async (page, request) => {
      await expect(page.locator(".config-save-toast")).toContainText("Download folder saved");
      expect(await storedConfig(request)).toMatchObject({ download_dir: "/tmp/quorvel-lost-save-downloads" });
    },
  },
  {
    name: "Output: Use default output folder",
    rule: "POST /api/config",
    read: "GET /api/config",
    open: async (page, request) => {
      await setConfig(request, { theme: "light", output_dir: "/tmp/quorvel-lost-save-elsewhere" });
      await openSettingsTab(page, "Output");
      await expect(page.getByRole("button", { name: "Use default" })).toBeEnabled();
    },
    press: (page) => page.getByRole("button", { name: "Use default" }).click(),
    controls: ["Use default"],
    after: async (page, request) => {
      await expect(status(page)).toHaveText("Output folder saved");
      const folder = (await (await request.get("/api/output-folder")).json()) as { default: string };
      expect(await storedConfig(request)).toMatchObject({ output_dir: folder.default });
      await expect(page.getByRole("button", { name: "Use default" })).toBeDisabled();
    },
  },
  {
    name: "Storage: Save & use R2",
    rule: "POST /api/storage",
    read: "GET /api/storage",
    open: openStorageForR2,
    press: (page) => page.getByRole("button", { name: "Save & use R2" }).click(),
    controls: ["Save & use R2", "Saving..."],
    after: async (page) => {
      await expect(page.getByText("R2 · Active", { exact: true })).toBeVisible();
      await expect(page.getByText("Cloudflare R2 storage saved and enabled.")).toBeVisible();
    },
    screenshot: "lost-save-storage",
  },
  {
    name: "Creator profiles: Save current style",
    rule: "POST /api/config",
    read: "GET /api/config",
    open: async (page, request) => {
      await openProfiles(page, request, { theme: "light", caption_template: "bold" });
      await page.getByPlaceholder("e.g. Main Podcast or Gaming Shorts").fill("Main Podcast");
    },
    press: (page) => page.getByRole("button", { name: "Save current style" }).click(),
    controls: ["Save current style", "Apply", "Update"],
    after: async (page, request) => {
      await expect(status(page)).toHaveText("Creator profile saved");
      await expect(page.getByTestId("creator-profile")).toHaveCount(1);
      expect((await storedConfig(request)).creator_profiles).toHaveLength(1);
    },
    screenshot: "lost-save-profile",
  },
  {
    name: "Creator profiles: Apply",
    rule: "POST /api/config",
    read: "GET /api/config",
    open: (page, request) => openProfiles(page, request, { theme: "light", caption_template: "clean", creator_profiles: [PROFILE], active_creator_profile: "" }),
    press: (page) => page.getByRole("button", { name: "Apply" }).click(),
    controls: ["Save current style", "Apply", "Update"],
    after: async (page, request) => {
      await expect(status(page)).toHaveText("Creator profile applied");
      await expect(page.getByTestId("creator-profile")).toContainText("Active");
      expect(await storedConfig(request)).toMatchObject({ caption_template: "bold", active_creator_profile: "main-1" });
    },
  },
  {
    name: "Creator profiles: Update",
    rule: "POST /api/config",
    read: "GET /api/config",
    open: (page, request) => openProfiles(page, request, { theme: "light", caption_template: "clean", creator_profiles: [PROFILE], active_creator_profile: "" }),
    press: (page) => page.getByRole("button", { name: "Update" }).click(),
    controls: ["Save current style", "Apply", "Update"],
    after: async (page, request) => {
      await expect(status(page)).toHaveText("Creator profile saved");
      expect(await storedConfig(request)).toMatchObject({ creator_profiles: [{ id: "main-1", settings: { caption_template: "clean" } }], active_creator_profile: "main-1" });
    },
  },
  {
    name: "Creator profiles: Delete",
    rule: "POST /api/config",
    read: "GET /api/config",
    open: (page, request) => openProfiles(page, request, { theme: "light", creator_profiles: [PROFILE], active_creator_profile: "main-1" }),
    press: async (page) => {
      await page.getByRole("button", { name: "Delete profile Main" }).click();
      await page.getByRole("alertdialog").getByRole("button", { name: "Delete profile" }).click();
    },
    controls: ["Save current style", "Apply", "Update"],
    after: async (page, request) => {
      await expect(status(page)).toHaveText("Delete profile");
      await expect(page.getByTestId("creator-profile")).toHaveCount(0);
      expect(await storedConfig(request)).toMatchObject({ creator_profiles: [], active_creator_profile: "" });
    },
  },
];

test.describe("a save whose answer was lost after it was stored, and whose first read after it failed", () => {
  for (const save of SAVES) {
    for (const loss of [503, "cut"] as const) {
      test(`${save.name}: answer ${loss === 503 ? "503" : "cut"}`, async ({ page, request }) => {
        await save.open(page, request);
        await request.post("/__control", { data: { lose: { [save.rule]: { as: loss, thenFail: save.read } } } });
        const seen = await watchSave(page, save.controls);
        await save.press(page);

        // The read after it failed; the page reads on by itself, and ends on
        // what the backend holds.
        await expect
          .poll(async () => {
            const log = await requests(request);
            const at = log.findIndex(matching(save.rule));
            return at >= 0 && log.slice(at + 1).some((entry) => matching(save.read)(entry) && entry.status === 503);
          })
          .toBe(true);
        await save.after(page, request);
        await expect(page.getByText(CHECKING[0])).toHaveCount(0);
        if (save.screenshot && loss === 503) await page.screenshot({ path: `${SCREENSHOT_DIR}${save.screenshot}-after.png`, animations: "disabled" });

        const { checking, failed, enabledWhileChecking } = await seen();
        expect(checking, "said that it is being checked").toBe(true);
        expect(failed, "never said it failed").toBe(false);
        expect(enabledWhileChecking, "its control held while checking").toBe(false);
        // Sent once: nothing was sent again, and no second copy stored.
        expect((await requests(request)).filter(matching(save.rule))).toHaveLength(1);
      });
    }
  }
});
