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
const manyLines = Array.from({ length: 20_000 }, (_, index) => `line ${index}`);
// A swollen session whose last job's log is also long.
const withLog = (session: unknown) => {
  const swollen = session as { last_job: { logs: string[] } };
  swollen.last_job.logs.push(...manyLines);
  return swollen;
};

interface Case {
  name: string;
  screenshot: string;
  arrange: (request: APIRequestContext) => Promise<unknown>;
  open: (page: Page) => Promise<unknown>;
  // A text the page then shows (by default: some of a swollen text).
  shows?: string;
  // A dialog holds the keyboard: it is closed before the rail is used.
  close?: (page: Page) => Promise<unknown>;
  // Input the page itself then answers (a field drawn from the answer).
  edit?: (page: Page) => Promise<unknown>;
}

const openSettingsTab = async (page: Page, tab: string) => {
  await rail(page).getByRole("button", { name: "Settings" }).click();
  await page.getByRole("tab", { name: tab }).click();
};

const answer = (request: APIRequestContext, answers: Record<string, unknown>) => request.post("/__control", { data: { answers } });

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
    // The report's own texts, not only the tools'.
    shows: "Cleanup error: R2 timeoutxxxxxxxxxx",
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
  {
    name: "Home: the tool check, its details open",
    screenshot: "home",
    arrange: (request) =>
      answer(request, {
        "GET /api/dependencies": swell({ ffmpeg: { installed: true, path: "/t/ffmpeg", hint: "Bundled" }, deno: { installed: false, hint: "Install Deno." } }),
      }),
    open: (page) => page.getByRole("button", { name: "Details" }).click(),
  },
  {
    name: "Settings, AI Providers: the Gemini status",
    screenshot: "settings",
    arrange: (request) =>
      answer(request, {
        "GET /api/gemini-web/status": swell({
          enabled: true,
          available: false,
          problem: "Missing module",
          detail: "Signed in",
          has_cookie: true,
          cookie_hint: "SID=…",
          model_options: ["fast-model", "deep-model"],
          default_model: "fast-model",
        }),
      }),
    open: async (page) => {
      await openSettingsTab(page, "AI Providers");
      await page.getByRole("button", { name: "Gemini web backup" }).click();
    },
  },
  {
    name: "Settings, Storage: the storage status",
    screenshot: "settings",
    arrange: (request) =>
      answer(request, {
        // The mode is compared, not drawn: it stays as sent.
        "GET /api/storage": {
          mode: "r2",
          ...(swell({
          account_id: "acc",
          bucket: "clips",
          public_base_url: "https://cdn.example",
          endpoint: "https://acc.example",
          region: "auto",
          access_key_id_hint: "AKIA…",
          secret_configured: true,
          managed_by_environment: false,
          maintenance: { pending_deletions: 1, orphan_grace_days: 7, orphan_candidates: 0 },
        }) as object),
        },
      }),
    open: async (page) => {
      await openSettingsTab(page, "Storage");
      await page.getByRole("button", { name: "Configure Cloudflare R2" }).click();
    },
    // The field draws the start of the stored bucket and takes typing there.
    edit: async (page) => {
      const bucket = page.getByRole("textbox", { name: "Bucket" });
      await bucket.press("End");
      await bucket.pressSequentially("-2");
      await expect(bucket).toHaveValue(/^clipsx+…-2$/);
    },
  },
  {
    name: "Settings, Software update: the release notes and versions",
    screenshot: "settings",
    arrange: (request) =>
      answer(request, {
        "GET /api/update/state": {
          ...(swell({ current_version: "1.0.0", target_version: "1.1.0", changelog: ["Faster renders"], download_size: "12 MB" }) as object),
          state: "AVAILABLE",
          // A long list of notes as well as a long note.
          changelog: ["Faster renders".padEnd(TEN_MB, "x"), ...manyLines],
        },
      }),
    open: (page) => openSettingsTab(page, "Software update"),
  },
  {
    name: "Sessions: a session's diagnostics",
    screenshot: "sessions",
    arrange: (request) =>
      answer(request, {
        "GET /api/sessions": { sessions: [{ id: "s1", title: "Talk", status: "error", last_job_status: "error" }] },
        "GET /api/sessions/s1": {
          session: withLog(swell({
            url: "https://video.example/watch",
            session_dir: "/t/s1",
            highlights: [],
            last_job: { status: "error", error: "Render failed", logs: ["Starting"] },
          })),
        },
      }),
    open: async (page) => {
      await rail(page).getByRole("button", { name: "Sessions" }).click();
      await page.getByRole("button", { name: "Logs" }).click();
    },
    close: (page) => page.getByRole("dialog").getByRole("button", { name: "Close" }).click(),
  },
];


for (const entry of CASES) {
  test(`${entry.name}: drawn bounded, and the page answers the next input`, async ({ page, request }) => {
    test.setTimeout(120_000);
    await entry.arrange(request);
    await page.goto("/");
    await entry.open(page);
    // Some of the answer's text is on screen, and only a bounded part of it.
    // (A dialog draws outside the page's main part.)
    await expect(page.locator("body")).toContainText(entry.shows ?? "xxxxxxxxxx");
    const drawn = await page.evaluate(() => ({ text: document.body.innerText.length, nodes: document.getElementsByTagName("*").length }));
    expect(drawn.text).toBeLessThan(200_000);
    expect(drawn.nodes).toBeLessThan(10_000);
    await entry.edit?.(page);
    // A long unbroken word wraps inside its card: no settings card holds
    // more than its own width (a card clips what would stand past its edge).
    const overhang = await page.evaluate(() =>
      Math.max(0, ...[...document.querySelectorAll(".settings-section")].map((card) => card.scrollWidth - card.clientWidth)),
    );
    expect(overhang).toBeLessThanOrEqual(1);
    mkdirSync(`${SCREENSHOT_DIR}${entry.screenshot}`, { recursive: true });
    await page.screenshot({ path: `${SCREENSHOT_DIR}${entry.screenshot}/${entry.screenshot}-ten-megabyte-texts-${CASES.indexOf(entry)}.png`, animations: "disabled", fullPage: true });
    // The next input is answered: a hang would hold it past the wait.
    await entry.close?.(page);
    await rail(page).getByRole("button", { name: "Home" }).click();
    await expect(page.locator("#analysis-readiness")).toBeVisible();
  });
}
