import { expect, test, type APIRequestContext, type Locator, type Page, type Request } from "@playwright/test";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { advance, heldClock, rail, startFresh } from "./support";

// Answers that move the user or open something, held until the user has gone
// elsewhere: when they land, the user is where they went, with what they
// typed there, and what the answer started is still followed.

const PLAYER_STAND_IN = fileURLToPath(new URL("./player-stand-in.js", import.meta.url));
const reviewSession = JSON.parse(readFileSync(new URL("./fixtures/review-session.json", import.meta.url), "utf8"));
const TOOLS = ["ffmpeg", "ffmpeg_remote", "ffprobe", "h264_encoder", "aac_encoder", "deno", "yt_dlp"];
// A job the frame already follows, so following the new one shows.
const OTHER_JOB = { id: "job-other", kind: "find_highlights", status: "running", stage: "analysis", progress: 0.2, logs: ["✓ Started"] };
const TYPED = "typed-before-the-answer";

test.beforeEach(async ({ context, request, page }) => {
  await startFresh({ context, request, page });
  await page.addInitScript({ path: PLAYER_STAND_IN });
  await page.clock.install();
});

const heading = (page: Page) => page.getByRole("heading", { level: 1 });
const followedJob = (page: Page) => page.evaluate(() => localStorage.getItem("quorvel.activeJobId"));
// Two frames and a task: what an answer sets in motion has been drawn.
const settled = (page: Page) =>
  page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 0)))));

// Holds the answers of requests matching `pattern` until `release`.
async function hold(page: Page, pattern: RegExp) {
  let release!: () => void;
  const released = new Promise<void>((done) => (release = done));
  let asked!: () => void;
  const seen = new Promise<void>((done) => (asked = done));
  await page.route(pattern, async (route) => {
    asked();
    await heldClock(page, released);
    await route.fallback();
  });
  return { asked: seen, release };
}

// Where the user goes while the answer is on its way, and what they type there.
interface Destination {
  item: string;
  heading: string;
  field: (page: Page) => Promise<Locator>;
}

const SETTINGS_YOUTUBE: Destination = {
  item: "Settings",
  heading: "Settings",
  field: async (page) => {
    await page.getByRole("tab", { name: "YouTube" }).click();
    return page.getByRole("textbox", { name: "Account ID" });
  },
};
const HOME: Destination = { item: "Home", heading: "Clip workflow", field: async (page) => page.getByRole("textbox", { name: "YouTube URL" }) };

async function makeSession(request: APIRequestContext) {
  await request.post("/api/highlights/find", { data: { url: "https://youtu.be/dQw4w9WgXcQ", num_clips: 2, subtitle_lang: "en", clip_duration: "30-60" } });
  await advance(request, 4000);
}

// A render of the session cut short after its first clip.
async function stoppedRender(request: APIRequestContext): Promise<string> {
  await makeSession(request);
  const started = await request.post("/api/clips/process", {
    data: {
      url: "https://youtu.be/dQw4w9WgXcQ",
      session_dir: "/data/sessions/session-001",
      highlights: [
        { start_time: "00:00:00,000", end_time: "00:00:03,000", title: "One" },
        { start_time: "00:00:04,000", end_time: "00:00:07,000", title: "Two" },
      ],
    },
  });
  const job = (await started.json()).job.id;
  await advance(request, 5000);
  return job;
}

interface LateAnswer {
  name: string;
  // The request whose answer is held.
  held: RegExp;
  // Whether the answer starts a job for the frame to follow.
  startsJob: boolean;
  // Another job runs and is followed before the ask.
  otherJob: boolean;
  away: Destination;
  // Brings the page to where it asks, and asks.
  ask: (page: Page, request: APIRequestContext) => Promise<void>;
}

const LATE_ANSWERS: LateAnswer[] = [
  {
    name: "Home's job start",
    held: /\/api\/highlights\/find$/,
    startsJob: true,
    otherJob: true,
    away: SETTINGS_YOUTUBE,
    ask: async (page, request) => {
      await request.post("/__control", { data: { dependencies: Object.fromEntries(TOOLS.map((tool) => [tool, { installed: true, path: `/opt/${tool}` }])) } });
      await page.goto("/");
      await page.getByRole("textbox", { name: "YouTube URL" }).fill("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
      await page.locator("button.primary-cta").click();
    },
  },
  {
    name: "the highlight review's render",
    held: /\/api\/clips\/process$/,
    startsJob: true,
    otherJob: true,
    away: SETTINGS_YOUTUBE,
    ask: async (page, request) => {
      await request.post("/__control", { data: { sessions: reviewSession } });
      await page.goto("/");
      await rail(page).getByRole("button", { name: "Sessions" }).click();
      await page.getByRole("button", { name: "View" }).first().click();
      await expect(heading(page)).toHaveText("Select highlights");
      await page.getByRole("button", { name: "Process selected" }).click();
    },
  },
  {
    name: "the Sessions page's resume",
    held: /\/api\/sessions\/session-001\/resume$/,
    startsJob: true,
    otherJob: true,
    away: HOME,
    ask: async (page, request) => {
      await request.post(`/api/jobs/${await stoppedRender(request)}/cancel`);
      await page.goto("/");
      await rail(page).getByRole("button", { name: "Sessions" }).click();
      await page.locator(".status-row", { hasText: "AI highlights" }).getByRole("button", { name: "Resume remaining" }).click();
    },
  },
  {
    name: "the Sessions page's View",
    held: /\/api\/sessions\/2024-05-01_demo$/,
    startsJob: false,
    otherJob: false,
    away: HOME,
    ask: async (page) => {
      await page.goto("/");
      await rail(page).getByRole("button", { name: "Sessions" }).click();
      await page.locator(".status-row", { hasText: "Demo session" }).getByRole("button", { name: "View" }).click();
    },
  },
  {
    name: "the processing board's resume",
    held: /\/api\/sessions\/session-001\/resume$/,
    startsJob: true,
    otherJob: false,
    away: HOME,
    ask: async (page, request) => {
      await stoppedRender(request);
      await page.goto("/");
      await page.locator(".global-job-tracker").click();
      await expect(page.getByRole("heading", { name: "Processing board" })).toBeVisible();
      await page.getByRole("button", { name: "Cancel" }).click();
      await page.getByRole("button", { name: "Resume remaining" }).click();
    },
  },
];

test.describe("an answer that lands after the user moved on", () => {
  for (const row of LATE_ANSWERS) {
    test(`${row.name} leaves the user on ${row.away.heading} with what they typed`, async ({ page, request }) => {
      if (row.otherJob) await request.post("/__control", { data: { jobs: [OTHER_JOB] } });
      const gate = await hold(page, row.held);
      const answered = page.waitForEvent("requestfinished", (finished: Request) => row.held.test(new URL(finished.url()).pathname));
      await row.ask(page, request);
      if (row.otherJob) await expect.poll(() => followedJob(page)).toBe(OTHER_JOB.id);
      await gate.asked;

      await rail(page).getByRole("button", { name: row.away.item }).click();
      await expect(heading(page)).toHaveText(row.away.heading);
      const field = await row.away.field(page);
      await field.fill(TYPED);

      gate.release();
      const answer = await (await answered).response();
      if (row.startsJob) {
        // The frame follows the job the answer started, wherever the user is.
        const started = (await answer!.json()).job.id as string;
        await expect.poll(() => followedJob(page)).toBe(started);
      }
      await settled(page);
      await expect(heading(page)).toHaveText(row.away.heading);
      await expect(field).toHaveValue(TYPED);
    });
  }
});

test.describe("a thumbnail regenerated after the user moved to another clip", () => {
  test("opens no preview and says nothing over the clip now shown", async ({ page }) => {
    const demo = "2024-06-12_library-demo";
    const gate = await hold(page, new RegExp(`/api/sessions/${demo}/clips/2/thumbnail/regenerate$`));
    // The list read after the regeneration renames the third clip, so the
    // page shows when the answer has landed.
    let regenerated = false;
    await page.route(new RegExp(`/api/sessions/${demo}/clips$`), async (route) => {
      if (!regenerated) return route.fallback();
      const answer = await route.fetch();
      const body = await answer.json();
      body.clips[2].title = "Audience question, with its new thumbnail";
      return route.fulfill({ response: answer, json: body });
    });
    await page.goto("/");
    await rail(page).getByRole("button", { name: "Library" }).click();
    await page.getByRole("button", { name: /Creator podcast: best moments/ }).click();
    const preview = page.getByRole("dialog", { name: "Clip preview" });
    const tabs = preview.locator(".library-clip-tabs button");
    await tabs.nth(2).click();
    const card = page.locator(".library-youtube-thumbnail-card");
    await expect(card).toContainText("Generated on demand");
    await card.getByRole("button", { name: "Regenerate" }).click();
    await gate.asked;

    await tabs.nth(0).click();
    await expect(preview.getByRole("heading", { level: 2 })).toHaveText("The hook that started it all");
    await expect(card.getByRole("button", { name: "Regenerate" })).toBeEnabled();
    regenerated = true;
    gate.release();
    await expect(tabs.nth(2)).toHaveText("3. Audience question, with its new thumbnail");
    await settled(page);

    await expect(page.getByRole("dialog", { name: "Automatic thumbnail preview" })).toHaveCount(0);
    await expect(page.getByText(/Thumbnail regenerated/)).toHaveCount(0);
    await expect(preview.getByRole("heading", { level: 2 })).toHaveText("The hook that started it all");
    await expect(tabs.nth(0)).toHaveClass(/active/);
    // The clip it was asked for has its thumbnail now.
    await tabs.nth(2).click();
    await expect(card).toContainText("Ready");
  });
});
