import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { differences, OPEN_CONFIG, OPEN_SESSION } from "../src/test/openRecords";
import { rail, startFresh } from "./support";

// Every save and render the pages send, from records carrying members this
// version does not know at every level: the stand-in's recorded bodies hold
// every member the action does not own as it came; the members it owns go
// as the page shows them (an odd or older value as it now reads, the
// user's change).

test.beforeEach(async ({ context, request, page }) => {
  await startFresh({ context, request, page });
  const detail = { ...OPEN_SESSION, session_dir: "/data/sessions/open-1" };
  const summary = { id: "open-1", session_dir: detail.session_dir, title: "Open records", status: "highlights_ready", created_at: "2026-12-14T10:00:00Z", clips_processed: 0, clips_total: 2 };
  await request.post("/__control", { data: { config: OPEN_CONFIG, sessions: [{ summary, detail, clips: [] }] } });
});

async function lastBody(request: APIRequestContext, method: string, path: string): Promise<Record<string, unknown>> {
  const all = (await (await request.get("/__control/requests")).json()) as Array<{ method: string; path: string; body: Record<string, unknown> }>;
  const matching = all.filter((entry) => entry.method === method && entry.path === path);
  expect(matching.length, `${method} ${path} sent`).toBeGreaterThan(0);
  return matching[matching.length - 1].body;
}

async function openSettings(page: Page, tab: string) {
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Settings" }).click();
  await page.getByRole("tab", { name: tab }).click();
}

const status = (page: Page) => page.getByTestId("settings-status");

// Each case: what the user does, then the differences the saved settings may
// hold (path to new value); paths under `snapshot` may hold a profile's new
// snapshot.
const cases: Array<[string, (page: Page) => Promise<void>, Record<string, unknown>, string[]?]> = [
  [
    "Save Highlight Finder with a new key",
    async (page) => {
      await openSettings(page, "AI Providers");
      await page.getByRole("button", { name: /^Highlight Finder/ }).click();
      await page.getByPlaceholder("AIza...").fill("sk-new");
      await page.getByRole("button", { name: "Save Highlight Finder" }).click();
      await expect(status(page)).toHaveText("Saved Highlight Finder settings");
    },
    // The card shows the entry's key and model and the temperature as a
    // number: the top-level copies follow them.
    { api_key: "sk-new", "ai_providers.highlight_finder.api_key": "sk-new", model: "m-hf", temperature: 0.7 },
  ],
  [
    "Save Hook TTS with nothing changed",
    async (page) => {
      await openSettings(page, "AI Providers");
      await page.getByRole("button", { name: /^Hook TTS/ }).click();
      await page.getByRole("button", { name: "Save Hook TTS" }).click();
      await expect(status(page)).toHaveText("Saved Hook TTS settings");
    },
    {},
  ],
  [
    "Save preferences with GPU acceleration off",
    async (page) => {
      await openSettings(page, "General");
      await expect(page.getByRole("combobox", { name: "Theme" })).toHaveText("neon (not in this list)");
      await expect(page.getByRole("combobox", { name: "Face tracking" })).toHaveText("dlib (not in this list)");
      await page.getByRole("switch", { name: "GPU acceleration" }).click();
      await page.getByRole("button", { name: "Save preferences" }).first().click();
      await expect(status(page)).toHaveText("Saved preferences");
    },
    { "gpu_acceleration.enabled": false },
  ],
  [
    "Update a creator profile",
    async (page) => {
      await openSettings(page, "General");
      await page.getByRole("button", { name: /^Creator profiles/ }).click();
      await page.getByTestId("creator-profile").filter({ hasText: "Main" }).getByRole("button", { name: "Update" }).click();
      await expect(status(page)).toHaveText("Creator profile saved");
    },
    {},
    ["creator_profiles.0.updated_at", "creator_profiles.0.settings"],
  ],
  [
    "Save Caption with nothing changed",
    async (page) => {
      await page.goto("/");
      await rail(page).getByRole("button", { name: "Caption Studio" }).click();
      await page.getByRole("button", { name: "Save Caption" }).click();
      await expect(page.locator(".config-save-toast")).toBeVisible();
    },
    // An older template key, an unknown display mode, an upper-case colour
    // and a scale written as text, as the studio shows them.
    { caption_template: "blazer", caption_karaoke_mode: "line", caption_font_color: "#abcdef", caption_style_scale: 120 },
  ],
];

test.describe("what goes back is what came", () => {
  for (const [name, act, changed, under = []] of cases) {
    test(name, async ({ page, request }) => {
      await act(page);
      const sent = (await lastBody(request, "POST", "/api/config")).config;
      for (const [path, [, value]] of differences(OPEN_CONFIG, sent)) {
        if (under.some((prefix) => path === prefix || path.startsWith(`${prefix}.`))) continue;
        expect.soft(path in changed ? value : "(not a change the user made)", path).toEqual(path in changed ? changed[path] : value);
      }
      for (const path of Object.keys(changed)) expect(differences(OPEN_CONFIG, sent).has(path), `${path} changed`).toBe(true);
      if (name.startsWith("Update")) {
        const [entry] = (sent as typeof OPEN_CONFIG).creator_profiles;
        expect(entry).toMatchObject({ future: "pr", settings: { future_setting: "ps" } });
      }
    });
  }

  test("the render sends the highlights as they came, with the settings' frame style", async ({ page, request }) => {
    await page.goto("/");
    await rail(page).getByRole("button", { name: "Sessions" }).click();
    await page.getByRole("button", { name: "View" }).first().click();
    await expect(page.getByRole("heading", { name: "Select clips" })).toBeVisible();
    await expect(page.getByRole("combobox", { name: "Hook variant" })).toHaveText("Variant 3 (this version cannot show it)");
    await page.getByRole("button", { name: "Process selected" }).click();
    await expect(page.getByRole("heading", { level: 1 })).not.toHaveText("Select highlights");
    const sent = await lastBody(request, "POST", "/api/clips/process");
    expect(sent).toMatchObject({ reframe_mode: "centered", centered_background: "blurred" });
    expect(Object.fromEntries(differences(OPEN_SESSION.highlights, sent.highlights))).toEqual({
      "0.duration_seconds": [undefined, 15],
      "1.duration_seconds": ["15", 15],
    });
  });
});
