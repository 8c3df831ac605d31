import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { pretendShell, rail, startFresh, watchForText } from "./support";

// Every save the settings pages offer, after the first read of the settings
// went wrong in each way a backend gets it wrong: nothing reaches the backend
// until the settings were read, and a save then changes only what the user
// changed.

test.beforeEach(startFresh);

const CAPTIONS = {
  caption_template: "blazer",
  caption_position_preset: "bottom",
  caption_custom_position: { x: 50, y: 82 },
  caption_alignment: "center",
  caption_style_scale: 100,
  caption_font_name: "",
  caption_font_style: "",
  caption_font_color: "",
  caption_highlight_color: "",
  caption_box_color: "",
  caption_box_radius: -1,
  caption_box_pad_h: -1,
  caption_box_pad_v: -1,
  caption_voice_bump_scale: 0,
  caption_word_spacing: 0,
  caption_line_spacing: 0,
  caption_karaoke_mode: "line",
  caption_text_case: "preset",
};

const STORED = {
  theme: "light",
  ui_language: "en",
  autosave_enabled: true,
  allow_translated_captions: false,
  face_tracking_mode: "opencv",
  smart_pacing: { enabled: false, min_gap: 0.4 },
  gpu_acceleration: { enabled: false, device: "cuda:1" },
  output_dir: "/tmp/quorvel-kept-output",
  download_dir: "/tmp/quorvel-kept-downloads",
  creator_profiles: [{ id: "main-1", name: "Main", updated_at: "2026-01-02T03:04:05.000Z", settings: { caption_template: "bold" } }],
  active_creator_profile: "main-1",
  base_url: "https://gw.example/v1",
  api_key: "sk-kept",
  model: "kept-model",
  temperature: 0.4,
  tts_model: "tts-1",
  ai_providers: {
    highlight_finder: { base_url: "https://gw.example/v1", api_key: "sk-kept", model: "kept-model" },
    hook_maker: { base_url: "https://api.openai.com/v1", api_key: "sk-voice", model: "tts-1" },
  },
  gemini_web: { enabled: false, model: "" },
  future_member: { kept: true },
  ...CAPTIONS,
};

async function requests(request: APIRequestContext, method: string, path: string) {
  const all = (await (await request.get("/__control/requests")).json()) as Array<{ method: string; path: string; body: unknown }>;
  return all.filter((entry) => entry.method === method && entry.path === path);
}
const storedConfig = async (request: APIRequestContext) => (await (await request.get("/__control/config")).json()) as Record<string, unknown>;
const status = (page: Page) => page.getByTestId("settings-status");

async function openSettingsTab(page: Page, tab: string) {
  await rail(page).getByRole("button", { name: "Settings" }).click();
  await page.getByRole("tab", { name: tab, exact: true }).click();
}

interface SavePath {
  open: (page: Page) => Promise<void>;
  // Makes one change and saves it; resolves once the page says it is saved.
  change: (page: Page) => Promise<void>;
  changed: Record<string, unknown>;
}

const saves: Record<string, SavePath> = {
  "Save preferences": {
    open: (page) => openSettingsTab(page, "General"),
    change: async (page) => {
      await page.getByRole("switch", { name: "Smart pacing" }).click();
      await page.getByRole("button", { name: "Save preferences" }).first().click();
      await expect(status(page)).toHaveText("Saved preferences");
    },
    changed: { smart_pacing: { enabled: true, min_gap: 0.4 } },
  },
  "the language autosave": {
    open: (page) => openSettingsTab(page, "General"),
    change: async (page) => {
      await page.getByRole("combobox", { name: "Language" }).click();
      await page.getByRole("option", { name: "Bahasa Melayu", exact: true }).click();
      await expect(status(page)).toHaveText("Keutamaan disimpan");
    },
    changed: { ui_language: "ms" },
  },
  "Save Highlight Finder": {
    open: (page) => openSettingsTab(page, "AI Providers"),
    change: async (page) => {
      await page.getByRole("button", { name: /^Highlight Finder/ }).click();
      await page.getByLabel(/^Temperature/).fill("0.7");
      await page.getByRole("button", { name: "Save Highlight Finder" }).click();
      await expect(status(page)).toHaveText("Saved Highlight Finder settings");
    },
    changed: { temperature: 0.7 },
  },
  "the hook voice save": {
    open: (page) => openSettingsTab(page, "AI Providers"),
    change: async (page) => {
      await page.getByRole("button", { name: /^Hook TTS/ }).click();
      await page.getByLabel(/^TTS model/).fill("tts-1-hd");
      await page.getByRole("button", { name: "Save Hook TTS" }).click();
      await expect(status(page)).toHaveText("Saved Hook TTS settings");
    },
    changed: {
      tts_model: "tts-1-hd",
      ai_providers: { ...STORED.ai_providers, hook_maker: { ...STORED.ai_providers.hook_maker, model: "tts-1-hd" } },
    },
  },
  "the download folder": {
    open: (page) => openSettingsTab(page, "Output"),
    change: async (page) => {
      await page.getByLabel("Download folder", { exact: true }).fill("/tmp/quorvel-new-downloads");
      const toast = await watchForText(page, ".config-save-toast", "Download folder saved");
      await page.getByRole("button", { name: "Save", exact: true }).click();
      await toast();
    },
    changed: { download_dir: "/tmp/quorvel-new-downloads" },
  },
  "the output folder": {
    open: (page) => openSettingsTab(page, "Output"),
    change: async (page) => {
      await page.getByRole("button", { name: "Use default" }).click();
      await expect(status(page)).toHaveText("Output folder saved");
    },
    changed: { output_dir: "/tmp/quorvel-output" },
  },
  "the caption save": {
    open: (page) => rail(page).getByRole("button", { name: "Caption Studio" }).click(),
    change: async (page) => {
      await page.getByRole("button", { name: "One word", exact: true }).click();
      const toast = await watchForText(page, ".config-save-toast", "Saved captions");
      await page.getByRole("button", { name: "Save Caption" }).click();
      await toast();
    },
    changed: { caption_karaoke_mode: "word" },
  },
};

// How the first read of the settings goes wrong, and how the page gets past it.
const reads: Record<string, { fault: string; recover: (page: Page, request: APIRequestContext) => Promise<void> }> = {
  "answers 503 once": {
    fault: "503",
    recover: async (page) => {
      await expect(page.getByTestId("config-unread")).toContainText("Your settings could not be loaded");
      await page.getByTestId("config-unread").getByRole("button", { name: "Retry" }).click();
    },
  },
  "answers 200 without an object": {
    fault: "no-object",
    recover: async (page) => {
      await expect(page.getByTestId("config-unread")).toContainText("Your settings could not be loaded");
      await page.getByTestId("config-unread").getByRole("button", { name: "Retry" }).click();
    },
  },
  "never answers": {
    fault: "hang",
    recover: async (page) => {
      await expect(page.getByTestId("config-reading")).toBeVisible();
      await page.clock.runFor(61_000);
      // The backend answers its health read: the read timed out, and the
      // backend is not said to be away.
      await expect(page.getByTestId("config-unread")).toContainText("Request timed out. Try again.");
      await expect(page.getByTestId("config-unread")).not.toContainText("Couldn't reach Quorvel's backend.");
      await page.clock.resume();
      await page.getByTestId("config-unread").getByRole("button", { name: "Retry" }).click();
    },
  },
  "answers late, after the user looked for the form": {
    fault: "held",
    recover: async (page, request) => {
      await expect(page.getByTestId("config-reading")).toBeVisible();
      await request.post("/__control", { data: { settings: { releaseConfigReads: true } } });
    },
  },
};

for (const [readName, read] of Object.entries(reads)) {
  test.describe(`the first settings read ${readName}`, () => {
    for (const [saveName, save] of Object.entries(saves)) {
      test(`${saveName} changes only what the user changed`, async ({ page, request }) => {
        await request.post("/__control", { data: { config: STORED, settings: { configReads: [read.fault] } } });
        if (read.fault === "hang") await page.clock.install();
        await page.goto("/");
        await save.open(page);
        await read.recover(page, request);
        // Nothing was written while the settings were unread.
        expect(await requests(request, "POST", "/api/config")).toHaveLength(0);
        await save.change(page);
        await expect.poll(() => storedConfig(request)).toEqual({ ...STORED, ...save.changed });
      });
    }
  });
}

test("storage that could not be read sends nothing; read, it sends what was shown with what was typed", async ({ page, request }) => {
  await request.post("/__control", {
    data: {
      fail: { "GET /api/storage": 503 },
      settings: { storage: { mode: "r2", account_id: "acc-old", bucket: "media", public_base_url: "https://m.example", region: "weur", retention_days: 30, secret_configured: true } },
    },
  });
  await page.goto("/");
  await openSettingsTab(page, "Storage");
  const unread = page.getByTestId("storage-unread");
  await expect(unread).toContainText("Storage settings could not be loaded");
  await expect(page.getByRole("button", { name: "Save & use R2" })).toHaveCount(0);
  expect(await requests(request, "POST", "/api/storage")).toHaveLength(0);

  await request.post("/__control", { data: { fail: { "GET /api/storage": 0 } } });
  await unread.getByRole("button", { name: "Retry" }).click();
  await page.getByRole("button", { name: /^Cloud storage/ }).click();
  await expect(page.getByLabel("Account ID", { exact: true })).toHaveValue("acc-old");
  await page.getByLabel(/^Access Key ID/).fill("AKID-NEW");
  await page.getByRole("button", { name: "Save & use R2" }).click();
  await expect(page.getByText("Cloudflare R2 storage saved and enabled.")).toBeVisible();
  const [sent] = await requests(request, "POST", "/api/storage");
  expect(sent.body).toMatchObject({ account_id: "acc-old", bucket: "media", access_key_id: "AKID-NEW", region: "weur", retention_days: 30, public_base_url: "https://m.example" });
});

test("a download folder the shell refuses is told in the interface language, with the shell's reason below", async ({ page, request }) => {
  await pretendShell(page);
  await request.post("/__control", { data: { config: { theme: "light", ui_language: "zh-CN" } } });
  await page.goto("/");
  await page.getByRole("navigation").getByRole("button", { name: "设置" }).click();
  await page.getByRole("tab", { name: "输出", exact: true }).click();
  await page.getByLabel("下载文件夹", { exact: true }).fill("relative");
  await page.getByRole("button", { name: "保存", exact: true }).click();
  const refusal = page.getByTestId("download-dir-refusal");
  await expect(refusal).toContainText("Quorvel 无法将下载内容保存到此文件夹。请选择其他文件夹。");
  await expect(page.getByTestId("download-dir-refusal-detail")).toHaveText("The download folder must be an absolute path.");
});
