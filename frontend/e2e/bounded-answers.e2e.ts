import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { rail, startFresh } from "./support";

// Whatever the backend puts in a text (seen: ten megabytes), the page draws a
// bounded text and still answers the next input. Each answer below has every
// text a page draws swollen to ten megabytes; addresses (ids, paths, links)
// stay as they are, since the page uses them to ask again.

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/", import.meta.url));
const TEN_MB = 10 * 1024 * 1024;
const ADDRESS = /(^|_)(id|url|dir|path|folder|token|key)$/;

test.beforeEach(startFresh);

function swell(value: unknown, name = ""): unknown {
  if (typeof value === "string") return ADDRESS.test(name) ? value : value + "x".repeat(TEN_MB);
  if (Array.isArray(value)) return value.map((entry) => swell(entry, name));
  if (typeof value === "object" && value !== null) {
    return Object.fromEntries(Object.entries(value).map(([member, inner]) => [member, swell(inner, member)]));
  }
  return value;
}

const TEMPLATES = ["blazer", "puncher", "marker", "storytime", "twitch", "modern-podcast", "documentary", "tech-reviewer"];
const manyWords = Array.from({ length: 50_000 }, (_, index) => `word${index}`);

interface Case {
  name: string;
  screenshot: string;
  arrange: (request: APIRequestContext) => Promise<unknown>;
  open: (page: Page) => Promise<unknown>;
  // A text the page then shows (by default: some of a swollen text).
  shows?: string;
}

const openSettingsTab = async (page: Page, tab: string) => {
  await rail(page).getByRole("button", { name: "Settings" }).click();
  await page.getByRole("tab", { name: tab }).click();
};

const CASES: Case[] = [
  {
    name: "Settings, YouTube: the accounts",
    screenshot: "settings",
    arrange: (request) =>
      request.post("/__control", {
        data: {
          answers: {
            "GET /api/youtube/studio/accounts": swell({
              accounts: [{ account_id: "main", label: "Main channel", is_default: true, trust_channel_defaults: null, profile_exists: true, authenticated: false, status_detail: "Signed out" }],
              package_version: "1.0",
            }),
          },
        },
      }),
    open: (page) => openSettingsTab(page, "YouTube"),
  },
  {
    name: "Settings, Runtime: the report and the tools",
    screenshot: "settings",
    arrange: (request) =>
      request.post("/__control", {
        data: {
          answers: {
            "GET /api/diagnostics": swell({
              quorvel: { backend_revision: "abc123", backend_uptime_seconds: 3600, current_job: { type: "render", stage: "encode", progress: 0.5 } },
              maintenance: { last_success_at: "not a date", last_error: "R2 timeout" },
            }),
            "GET /api/dependencies": swell({ ffmpeg: { installed: true, path: "/t/ffmpeg", hint: "Bundled" }, deno: { installed: false, hint: "Restart the backend." } }),
          },
        },
      }),
    open: (page) => openSettingsTab(page, "Runtime"),
  },
  {
    name: "Caption Studio: the presets, and a layout of 50,000 words",
    screenshot: "caption-studio",
    arrange: async (request) => {
      await request.post("/__control", {
        data: { captionPresets: swell({ blazer: { font_size: 60, font_name: "Impact", font_color: "#ffffff", highlight_color: "#facc00", preview_line: "Big line", bump: 107 } }) },
      });
      const layout = { words: manyWords, lines: [manyWords.map((_, index) => index)], active: 4, bump: 100 };
      await request.post("/__control", { data: { answers: Object.fromEntries(TEMPLATES.map((key) => [`GET /api/caption-preset-layout/${key}`, layout])) } });
    },
    open: (page) => rail(page).getByRole("button", { name: "Caption Studio" }).click(),
    // The presets only style what is drawn; the layout's first words show.
    shows: "word0 word1 word2",
  },
];

for (const entry of CASES) {
  test(`${entry.name}: drawn bounded, and the page answers the next input`, async ({ page, request }) => {
    test.setTimeout(120_000);
    await entry.arrange(request);
    await page.goto("/");
    await entry.open(page);
    // Some of the answer's text is on screen, and only a bounded part of it.
    await expect(page.locator("main")).toContainText(entry.shows ?? "xxxxxxxxxx");
    const drawn = await page.evaluate(() => ({ text: document.body.innerText.length, nodes: document.getElementsByTagName("*").length }));
    expect(drawn.text).toBeLessThan(200_000);
    expect(drawn.nodes).toBeLessThan(10_000);
    mkdirSync(`${SCREENSHOT_DIR}${entry.screenshot}`, { recursive: true });
    await page.screenshot({ path: `${SCREENSHOT_DIR}${entry.screenshot}/${entry.screenshot}-ten-megabyte-texts-${CASES.indexOf(entry)}.png`, animations: "disabled", fullPage: true });
    // The next input is answered: a hang would hold it past the wait.
    await rail(page).getByRole("button", { name: "Home" }).click();
    await expect(page.locator("#analysis-readiness")).toBeVisible();
  });
}
