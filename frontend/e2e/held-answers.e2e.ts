import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { en } from "../src/i18n/en";
import { id } from "../src/i18n/id";
import { ms } from "../src/i18n/ms";
import { zhCN } from "../src/i18n/zhCN";
import { matching, rail, requests, startFresh } from "./support";

// Answers the backend holds, or cuts in the middle: no request of the page
// waits for good, no busy control outlives its request's bound, one slow
// read stops no other poll, and a cut answer reads as no answer at all.

test.beforeEach(startFresh);

const lose = (request: APIRequestContext, rules: Record<string, string>) => request.post("/__control", { data: { lose: rules } });

// The requests a rule held (lost to "hang", or held before any work) and not answered.
const heldBy = async (request: APIRequestContext, rule: string) =>
  (await requests(request)).filter((entry) => matching(rule)(entry) && (entry.lost === "hang" || entry.held === true) && entry.answeredAt === undefined);

// Stops the page's clock a moment ahead of the page's time (which goes on
// meanwhile: a moment longer each time the page's time got there first).
// From then on the page's timers move only as the test runs them.
async function stopClock(page: Page) {
  for (let ahead = 250; ; ahead *= 2) {
    try {
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + ahead);
      return;
    } catch (error) {
      if (!String(error).includes("to the past") || ahead >= 4_000) throw error;
    }
  }
}

const openSettingsTab = async (page: Page, tab: string) => {
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Settings" }).click();
  await page.getByRole("tab", { name: tab, exact: true }).click();
};
const openGemini = async (page: Page) => {
  await openSettingsTab(page, "AI Providers");
  await page.getByRole("button", { name: /^Gemini web backup/ }).click();
  await expect(page.getByRole("button", { name: "Save settings" })).toBeEnabled();
};
const updateSection = (page: Page) => page.getByTestId("software-update");
const openUpdate = async (page: Page) => {
  await openSettingsTab(page, "Software update");
  await expect(updateSection(page).getByRole("button", { name: "Check for updates", exact: true })).toBeEnabled();
};

// ---- busy controls ----

interface BusyControl {
  name: string;
  open: (page: Page, request: APIRequestContext) => Promise<unknown>;
  // The answers held: each rule's next request never gets one.
  held: string[];
  press: (page: Page) => Promise<unknown>;
  // The control, whatever it reads while busy.
  control: (page: Page) => ReturnType<Page["locator"]>;
  // How long it may stay busy: the bound of the request it waits for. None
  // for a control whose own request was answered and only the read after
  // it is held: that read goes on without it.
  boundMs: number;
  // How the control shows it is free again (by default: enabled).
  free?: (page: Page) => Promise<unknown>;
  // The requests are held before the backend does anything with them.
  untouched?: boolean;
}

const BUSY_CONTROLS: BusyControl[] = [
  {
    name: "Gemini web backup: Save settings, its status read after it held",
    open: async (page) => {
      await openGemini(page);
      await page.getByRole("switch", { name: "Use the Gemini web endpoint as a backup" }).click();
    },
    held: ["GET /api/gemini-web/status"],
    press: (page) => page.getByRole("button", { name: "Save settings" }).click(),
    control: (page) => page.locator("button", { hasText: /^(Save settings|Working…)$/ }),
    boundMs: 0,
  },
  {
    name: "Gemini web backup: Test",
    open: openGemini,
    held: ["POST /api/gemini-web/test"],
    press: (page) => page.getByRole("button", { name: "Test endpoint" }).click(),
    control: (page) => page.locator("button", { hasText: /^(Test endpoint|Working…)$/ }),
    boundMs: 60_000,
  },
  {
    name: "Highlight Finder: Fetch models",
    open: async (page) => {
      await openSettingsTab(page, "AI Providers");
      await page.getByRole("button", { name: /^Highlight Finder/ }).click();
      await page.getByLabel(/^Base URL/).fill("https://generativelanguage.googleapis.com/v1beta/openai/");
      await page.getByLabel(/^API key/).fill("good-key");
    },
    held: ["POST /api/ai/models"],
    press: (page) => page.getByRole("button", { name: "Fetch" }).click(),
    control: (page) => page.locator("button", { hasText: /^(Fetch|\.\.\.)$/ }),
    boundMs: 60_000,
  },
  {
    name: "Hook TTS: Test TTS",
    open: async (page) => {
      await openSettingsTab(page, "AI Providers");
      await page.getByRole("button", { name: /^Hook TTS/ }).click();
      await page.getByLabel("TTS API key").fill("good-key");
    },
    held: ["POST /api/ai/tts/preflight"],
    press: (page) => page.getByRole("button", { name: "Test TTS" }).click(),
    control: (page) => page.locator("button", { hasText: /^(Test TTS|Testing\.\.\.)$/ }),
    boundMs: 60_000,
  },
  {
    name: "Output: Save cookies from browser, the cookie status read after it held",
    open: async (page) => {
      await openSettingsTab(page, "Output");
      await page.getByRole("button", { name: "Sign in to YouTube", exact: true }).click();
      await expect(page.getByRole("button", { name: "Save cookies from browser" })).toBeEnabled();
    },
    held: ["GET /api/cookies"],
    press: (page) => page.getByRole("button", { name: "Save cookies from browser" }).click(),
    control: (page) => page.getByRole("group", { name: "YouTube cookies" }).getByRole("button").first(),
    boundMs: 0,
  },
  {
    name: "Storage: Test storage",
    open: async (page, request) => {
      await request.post("/__control", {
        data: { settings: { storage: { mode: "local", account_id: "acc-1", bucket: "media", public_base_url: "https://media.example.com", secret_configured: true } } },
      });
      await openSettingsTab(page, "Storage");
      await page.getByRole("button", { name: /^Cloud storage/ }).click();
      await expect(page.getByLabel("Account ID", { exact: true })).toHaveValue("acc-1");
    },
    held: ["POST /api/storage/test"],
    press: (page) => page.getByRole("button", { name: "Test storage" }).click(),
    control: (page) => page.locator("button", { hasText: /^(Test storage|Testing\.\.\.)$/ }),
    boundMs: 60_000,
  },
  {
    name: "Software update: Check for updates",
    open: openUpdate,
    held: ["POST /api/update/check"],
    press: (page) => updateSection(page).getByRole("button", { name: "Check for updates", exact: true }).click(),
    control: (page) => updateSection(page).getByRole("button", { name: "Check for updates", exact: true }),
    boundMs: 60_000,
  },
  {
    name: "Software update: Update now",
    open: async (page) => {
      await openUpdate(page);
      await updateSection(page).getByRole("button", { name: "Check for updates", exact: true }).click();
      await expect(updateSection(page).getByRole("button", { name: "Update now", exact: true })).toBeEnabled();
    },
    held: ["POST /api/update/download"],
    press: (page) => updateSection(page).getByRole("button", { name: "Update now", exact: true }).click(),
    control: (page) => updateSection(page).getByRole("button", { name: "Check for updates", exact: true }),
    boundMs: 60_000,
    // Held before the stand-in downloads: a download it had started would be
    // followed once the bound passes, and the button would read "Checking".
    untouched: true,
  },
  {
    name: "YouTube: Refresh",
    open: async (page) => {
      await openSettingsTab(page, "YouTube");
      await expect(page.getByRole("button", { name: "Refresh" })).toBeEnabled();
    },
    held: ["GET /api/youtube/studio/accounts"],
    press: (page) => page.getByRole("button", { name: "Refresh" }).click(),
    control: (page) => page.locator("button", { hasText: /^(Refresh|Refreshing\.\.\.)$/ }),
    boundMs: 8_000,
  },
  {
    name: "Processing: Cancel",
    open: async (page, request) => {
      await request.post("/__control", { data: { jobs: [{ id: "r1", kind: "process_clips", status: "running", stage: "render", progress: 0.42, logs: [] }] } });
      await page.goto("/");
      await page.locator(".global-job-tracker").click();
      await expect(page.getByRole("button", { name: "Cancel" })).toBeEnabled();
    },
    held: ["POST /api/jobs/r1/cancel"],
    press: (page) => page.getByRole("button", { name: "Cancel" }).click(),
    control: (page) => page.locator(".processing-board").getByRole("button", { name: "Cancel" }),
    boundMs: 60_000,
    // Held before the stand-in cancels: a cancelled job would leave the board
    // (and take the button with it) at the next poll, which goes on meanwhile.
    untouched: true,
  },
  {
    // The deletion's own minute, not that and the list read after it.
    name: "Sessions: Delete session, the list read after it held too",
    open: async (page) => {
      await page.goto("/");
      await rail(page).getByRole("button", { name: "Sessions" }).click();
      await page.locator(".status-row", { hasText: "Creator podcast: best moments" }).getByRole("button", { name: "Delete" }).click();
    },
    held: ["DELETE /api/sessions/*", "GET /api/sessions"],
    press: (page) => page.getByRole("alertdialog").getByRole("button", { name: "Delete session" }).click(),
    control: (page) => page.getByRole("alertdialog").getByRole("button").last(),
    boundMs: 60_000,
    free: (page) => expect(page.getByRole("alertdialog")).toHaveCount(0),
  },
];

test.describe("a control busy with a request whose answer never comes", () => {
  for (const row of BUSY_CONTROLS) {
    test(`${row.name}: free again within ${row.boundMs / 1000} s`, async ({ page, request }) => {
      await page.clock.install();
      await row.open(page, request);
      if (row.untouched) await request.post("/__control", { data: { hang: row.held } });
      else await lose(request, Object.fromEntries(row.held.map((rule) => [rule, "hang"])));
      await row.press(page);
      // The answer it waits for is held at the stand-in.
      await expect.poll(async () => (await heldBy(request, row.held[0])).length).toBe(1);
      await stopClock(page);
      if (row.boundMs > 0) {
        await expect(row.control(page)).toBeDisabled();
        await page.clock.runFor(row.boundMs - 1_000);
        await expect(row.control(page)).toBeDisabled();
        await page.clock.runFor(1_500);
      }
      if (row.free) await row.free(page);
      else await expect(row.control(page)).toBeEnabled();
    });
  }
});

// ---- polls that overlap ----

const TRACKER_R1 = "Open Rendering clips progress, 42 percent";
const render = (fields: Record<string, unknown>) => ({ id: "r1", kind: "process_clips", stage: "render", progress: 0.42, logs: [], ...fields });
const stage = (page: Page) => page.locator(".queue-preview");

interface HeldPoll {
  name: string;
  // Leaves the page following r1, which has just ended, with its next read held.
  arrange: (page: Page, request: APIRequestContext) => Promise<unknown>;
  // The read that goes on every second.
  read: string;
  // What the page shows once a later read got through.
  movedOn: (page: Page) => Promise<unknown>;
}

const HELD_POLLS: HeldPoll[] = [
  {
    name: "the frame's",
    arrange: async (page, request) => {
      await request.post("/__control", { data: { jobs: [render({ status: "running" }), { id: "h1", kind: "find_highlights", status: "queued", progress: 0 }] } });
      await page.addInitScript(() => localStorage.setItem("quorvel.activeJobId", "r1"));
      await page.goto("/");
      await expect(page.getByRole("button", { name: TRACKER_R1 })).toBeVisible();
      await expect(page.locator(".global-job-queued")).toHaveText("+1 queued");
      await stopClock(page);
      await request.post("/__control", {
        data: { jobs: [render({ status: "complete", progress: 1 }), { id: "h1", kind: "find_highlights", status: "running", progress: 0.1 }] },
      });
    },
    read: "GET /api/jobs/active",
    movedOn: (page) => expect(page.getByRole("button", { name: "Open AI analysis progress, 10 percent" })).toBeVisible(),
  },
  {
    name: "the board's",
    arrange: async (page, request) => {
      await request.post("/__control", { data: { jobs: [render({ status: "running" })] } });
      await page.addInitScript(() => localStorage.setItem("quorvel.activeJobId", "r1"));
      await page.goto("/");
      await page.getByRole("button", { name: TRACKER_R1 }).click();
      await request.post("/__control", { data: { jobs: [render({ status: "complete", progress: 1, stage: "wrapping up" })] } });
      // The frame has let the ended job go; the board reads it on its own.
      await expect(stage(page)).toContainText("wrapping up");
      await expect(page.getByRole("status", { name: "Status indicators" })).toContainText("Queue idle");
      await stopClock(page);
      await request.post("/__control", { data: { jobs: [render({ status: "complete", progress: 1, stage: "all clips ready" })] } });
    },
    read: "GET /api/jobs/r1",
    movedOn: (page) => expect(stage(page)).toContainText("all clips ready"),
  },
];

test.describe("a poll with one read held", () => {
  for (const poll of HELD_POLLS) {
    test(`${poll.name}: the other reads go on every second, and the held one is let go`, async ({ page, request }) => {
      await page.clock.install();
      await poll.arrange(page, request);
      await lose(request, { "GET /api/jobs/r1": "hang" });
      const answered = async () => (await requests(request)).filter((entry) => matching(poll.read)(entry) && entry.answeredAt !== undefined).length;
      // The next read of the job is held (the first second's may still be
      // served by an answer asked for just before the clock stopped); each
      // later second reads again.
      const held = async () => (await heldBy(request, "GET /api/jobs/r1")).length;
      for (let second = 0; second < 3 && (await held()) === 0; second += 1) {
        const asked = (await requests(request)).length;
        await page.clock.runFor(1_000);
        // What that second asked for has come in.
        await expect.poll(async () => (await requests(request)).length).toBeGreaterThan(asked);
      }
      await expect.poll(held).toBe(1);
      for (let second = 0; second < 3; second += 1) {
        const before = await answered();
        await page.clock.runFor(1_000);
        await expect.poll(answered).toBeGreaterThan(before);
      }
      await poll.movedOn(page);
      // The held read was given up once a later answer landed: its answer would never be shown.
      await expect.poll(async () => (await heldBy(request, "GET /api/jobs/r1"))[0]?.closedAt).toBeDefined();
    });
  }
});

// ---- an answer cut in the middle of its body ----

const LANGUAGES = [
  ["en", en],
  ["id", id],
  ["ms", ms],
  ["zh-CN", zhCN],
] as const;
const UNREACHABLE = "Quorvel's backend is not responding on this PC.";

test.describe("an answer cut in the middle of its body", () => {
  for (const [language, words] of LANGUAGES) {
    test(`reads as no answer in ${language}: the clip list cut before a download`, async ({ page, request }) => {
      const config = await (await request.get("/__control/config")).json();
      await request.post("/__control", { data: { config: { ...config, ui_language: language } } });
      await page.addInitScript((chosen) => localStorage.setItem("quorvel.ui_language.v1", chosen), language);
      await page.goto("/");
      await page.getByRole("navigation", { name: words["ui.mainNavigation"] }).getByRole("button", { name: words["nav.library"] }).click();
      await page.getByRole("button", { name: /Creator podcast: best moments/ }).click();
      await expect(page.locator(".library-clip-tabs button")).toHaveCount(3);
      await lose(request, { "GET /api/sessions/*/clips": "cut" });
      await page.getByRole("button", { name: words["ui.downloadClip"] }).click();
      await expect(page.locator(".library-preview-meta [role=alert]")).toHaveText(words["library.clipsUnreadNothingSent"].replace("{detail}", UNREACHABLE));
      expect((await requests(request)).filter((entry) => entry.lost === "cut")).toHaveLength(1);
    });
  }
});
