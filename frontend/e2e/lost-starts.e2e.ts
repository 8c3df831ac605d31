import { expect, test, type APIRequestContext, type Locator, type Page } from "@playwright/test";
import { advance, matching, openReviewSession, openYoutubeAccounts, rail, requests, startFresh } from "./support";

// Every start of backend work whose answer is lost after the backend made the
// job: the start is never sent a second time, neither by Retry nor by a
// second press, and the page ends showing what the backend holds, whether the
// job still runs, has ended meanwhile, or cannot be read at first.

test.beforeEach(startFresh);


const sent = async (request: APIRequestContext, rule: string) => (await requests(request)).filter(matching(rule)).length;

const control = (request: APIRequestContext, body: unknown) => request.post("/__control", { data: body });
const activeJobs = async (request: APIRequestContext) => ((await (await request.get("/api/jobs/active")).json()).jobs as Array<{ id: string; kind: string }>);

// What a page says when it cannot reach the backend, in its own words.
const UNREACHABLE = /Couldn't reach Quorvel's backend|Quorvel's backend is not responding on this PC/;
// What a page may say of a start whose answer it did not get: none of it may
// stand once the backend's own state shows what the start made.
const LOST_WORDS = /Couldn't reach Quorvel's backend|not responding on this PC|got no answer|Service unavailable|Something went wrong|unexpected response|timed out/i;
const TOOLS = ["ffmpeg", "ffmpeg_remote", "ffprobe", "h264_encoder", "aac_encoder", "deno", "yt_dlp"];
const WATCH = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";

const boardHeading = (page: Page) => page.getByRole("heading", { name: "Processing board" });
const homeButton = (page: Page) => page.locator("button.primary-cta");
const accountRow = (page: Page, id: string) => page.getByTestId(`youtube-account-${id}`);
const uploadButton = (page: Page) => page.locator(".library-youtube-footer button").last();
const libraryMessage = (page: Page) => page.getByTestId("library-message");
const clipPreview = (page: Page) => page.getByRole("dialog", { name: "Clip preview" });

async function fillTime(scope: Locator, which: string, text: string) {
  const field = scope.getByRole("textbox", { name: which, exact: true });
  await field.click();
  await field.fill(text);
  await field.blur();
}

async function openHome(page: Page, request: APIRequestContext, mode?: string) {
  await control(request, { dependencies: Object.fromEntries(TOOLS.map((name) => [name, { installed: true, path: `/opt/tools/${name}` }])) });
  await page.goto("/");
  await page.getByRole("textbox", { name: "YouTube URL" }).fill(WATCH);
  if (mode) {
    await page.getByRole("combobox", { name: "Selection" }).click();
    await page.getByRole("option", { name: mode }).click();
  }
}

// A render of three clips cut short after the first: the session offers
// "Resume remaining".
async function cutShortRender(request: APIRequestContext) {
  await request.post("/api/highlights/find", { data: { url: WATCH, num_clips: 3, subtitle_lang: "en", clip_duration: "30-60" } });
  await advance(request, 4_000);
  const clips = ["A", "B", "C"].map((title, i) => ({ start_time: `00:00:0${i * 4},000`, end_time: `00:00:0${i * 4 + 3},500`, title }));
  const render = (await (await request.post("/api/clips/process", { data: { url: WATCH, session_dir: "/data/sessions/session-001", highlights: clips } })).json()).job;
  await advance(request, 5_000);
  await request.post(`/api/jobs/${render.id}/cancel`);
}

const sessionRow = (page: Page) => page.locator(".status-row", { hasText: "AI highlights" });


interface Start {
  name: string;
  // The stand-in's rule for its request.
  rule: string;
  // What moves the job it makes to its end, at the stand-in, before the page can look.
  finish: { advanceMs?: number; then?: unknown };
  open: (page: Page, request: APIRequestContext) => Promise<void>;
  press: (page: Page) => Promise<void>;
  // What a second press would press, while the outcome is not known.
  control: (page: Page) => Locator;
  // Where the page says what became of the start.
  words: (page: Page) => Locator;
  // The view once the backend's job is found running, and once found ended.
  running: (page: Page, request: APIRequestContext) => Promise<void>;
  ended: (page: Page, request: APIRequestContext) => Promise<void>;
}

const homeStart = (name: string, mode: string | undefined, rule: string, kind: string, label: string, fill: (page: Page) => Promise<void>, ended: Start["ended"]): Start => ({
  name: `Home: ${name}`,
  rule,
  finish: { advanceMs: 30_000 },
  open: async (page, request) => {
    await openHome(page, request, mode);
    await fill(page);
    await expect(homeButton(page)).toHaveText(label);
    await expect(homeButton(page)).toBeEnabled();
  },
  press: (page) => homeButton(page).click(),
  control: homeButton,
  words: (page) => page.locator(".home-start-pane [role=alert]"),
  running: async (page, request) => {
    await expect(boardHeading(page)).toBeVisible();
    const jobs = (await activeJobs(request)).filter((job) => job.kind === kind);
    expect(jobs).toHaveLength(1);
    await expect(page.locator(".global-job-tracker")).toBeVisible();
  },
  ended,
});

const reviewOpened = async (page: Page) => {
  await expect(page.getByRole("heading", { name: "Select clips" })).toBeVisible();
  await expect(page.locator(".clip-card")).not.toHaveCount(0);
};

const STARTS: Start[] = [
  homeStart("Analyze with AI", undefined, "POST /api/highlights/find", "find_highlights", "Analyze with AI", async () => {}, reviewOpened),
  homeStart(
    "Create manual clips",
    "Manual timestamps (Shorts)",
    "POST /api/highlights/manual",
    "manual_highlights",
    "Create manual clips",
    async (page) => {
      const count = page.getByRole("spinbutton", { name: "Clips" });
      await count.focus();
      await count.selectText();
      await page.keyboard.type("1");
      const editor = page.getByRole("region", { name: "Manual clip ranges" });
      await fillTime(editor, "Clip 1 start", "0:01");
      await fillTime(editor, "Clip 1 end", "0:05");
    },
    reviewOpened,
  ),
  homeStart(
    "Process compilation",
    "Manual gaming compilation (16:9)",
    "POST /api/gaming/compilation",
    "gaming_compilation",
    "Process compilation",
    async (page) => {
      const row = page.locator(".gaming-range-row").first();
      await fillTime(row, "Start", "0:01");
      await fillTime(row, "End", "0:05");
    },
    async (page) => {
      await expect(clipPreview(page)).toBeVisible();
      await expect(clipPreview(page)).toContainText("Gaming compilation");
    },
  ),
  {
    name: "Highlights: Process selected",
    rule: "POST /api/clips/process",
    finish: { advanceMs: 60_000 },
    open: (page, request) => openReviewSession(page, request),
    press: (page) => page.getByRole("button", { name: "Process selected" }).click(),
    control: (page) => page.getByRole("button", { name: "Process selected" }),
    words: (page) => page.locator(".highlights-page [role=alert]"),
    running: async (page, request) => {
      await expect(boardHeading(page)).toBeVisible();
      expect((await activeJobs(request)).filter((job) => job.kind === "process_clips")).toHaveLength(1);
    },
    ended: async (page) => {
      await expect(clipPreview(page)).toBeVisible();
      await expect(clipPreview(page)).toContainText("Editor walkthrough");
    },
  },
  {
    name: "Sessions: Resume remaining",
    rule: "POST /api/sessions/*/resume",
    finish: { advanceMs: 60_000 },
    open: async (page, request) => {
      await cutShortRender(request);
      await page.goto("/");
      await rail(page).getByRole("button", { name: "Sessions" }).click();
      await expect(sessionRow(page).getByRole("button", { name: "Resume remaining" })).toBeEnabled();
    },
    press: (page) => sessionRow(page).getByRole("button", { name: "Resume remaining" }).click(),
    control: (page) => sessionRow(page).getByRole("button", { name: "Resume remaining" }),
    words: (page) => page.locator(".stack [role=alert]"),
    running: async (page, request) => {
      await expect(boardHeading(page)).toBeVisible();
      expect((await activeJobs(request)).filter((job) => job.kind === "process_clips")).toHaveLength(1);
    },
    ended: async (page) => {
      // The row shows the render done: nothing left to resume.
      await expect(sessionRow(page)).toContainText("rendered · 3/3");
      await expect(sessionRow(page).getByRole("button", { name: "Resume remaining" })).toHaveCount(0);
    },
  },
  {
    name: "Processing: Resume remaining",
    rule: "POST /api/sessions/*/resume",
    finish: { advanceMs: 60_000 },
    open: async (page, request) => {
      // The board of a render the user stopped after its first clip.
      await request.post("/api/highlights/find", { data: { url: WATCH, num_clips: 3, subtitle_lang: "en", clip_duration: "30-60" } });
      await advance(request, 4_000);
      const clips = ["A", "B", "C"].map((title, i) => ({ start_time: `00:00:0${i * 4},000`, end_time: `00:00:0${i * 4 + 3},500`, title }));
      await request.post("/api/clips/process", { data: { url: WATCH, session_dir: "/data/sessions/session-001", highlights: clips } });
      await page.goto("/");
      await page.locator(".global-job-tracker").click();
      await expect(boardHeading(page)).toBeVisible();
      await advance(request, 5_000);
      await expect(page.locator(".processing-clip-row.is-completed")).toHaveCount(1);
      await page.getByRole("button", { name: "Cancel" }).click();
      await expect(page.getByRole("button", { name: "Resume remaining" })).toBeEnabled();
    },
    press: (page) => page.getByRole("button", { name: "Resume remaining" }).click(),
    control: (page) => page.getByRole("button", { name: "Resume remaining" }),
    words: (page) => page.locator(".processing-board [role=alert]"),
    running: async (page, request) => {
      await expect(page.getByText("Job cancelled.")).toHaveCount(0);
      expect((await activeJobs(request)).filter((job) => job.kind === "process_clips")).toHaveLength(1);
    },
    ended: async (page) => {
      await expect(clipPreview(page)).toBeVisible();
      await expect(clipPreview(page)).toContainText("AI highlights");
    },
  },
  {
    name: "Settings › YouTube: Login manually",
    rule: "POST /api/youtube/studio/accounts/*/login",
    finish: { then: { library: { finishLogins: true } } },
    open: openYoutubeAccounts,
    press: (page) => accountRow(page, "beta").getByRole("button", { name: "Login manually" }).click(),
    control: (page) => accountRow(page, "beta").getByRole("button", { name: "Login manually" }),
    words: (page) => accountRow(page, "beta").locator(".youtube-account-copy small"),
    running: async (page) => {
      // The login the backend started is followed: its own words. Its job is
      // known, so a new login may replace it.
      await expect(accountRow(page, "beta").locator(".youtube-account-copy small")).toHaveText(/Chrome opened for Google sign-in|Starting Chrome/);
      await expect(accountRow(page, "beta").getByRole("button", { name: "Login manually" })).toBeEnabled();
    },
    ended: async (page) => {
      await expect(accountRow(page, "beta").locator(".youtube-account-copy small")).toHaveText("Authenticated");
    },
  },
  {
    name: "Settings › YouTube: Use saved cookies.txt",
    rule: "POST /api/youtube/studio/accounts/*/cookies",
    finish: { advanceMs: 5_000 },
    open: async (page, request) => {
      await openYoutubeAccounts(page, request);
      await page.getByRole("textbox", { name: "Account ID" }).fill("gamma");
    },
    press: (page) => page.getByRole("button", { name: "Use saved cookies.txt" }).click(),
    control: (page) => accountRow(page, "gamma").getByRole("button", { name: "Login manually" }),
    words: (page) => accountRow(page, "gamma").locator(".youtube-account-copy small"),
    running: async (page) => {
      await expect(accountRow(page, "gamma").locator(".youtube-account-copy small")).toHaveText(/Importing|Verifying|Queued/);
      await expect(accountRow(page, "gamma").getByRole("button", { name: "Login manually" })).toBeEnabled();
    },
    ended: async (page) => {
      await expect(accountRow(page, "gamma").locator(".youtube-account-copy small")).toHaveText("Authenticated");
      // The import the backend carried out is not reported as failed.
      await expect(page.locator(".settings-layout > [role=alert]")).toHaveCount(0);
    },
  },
  {
    name: "Library: Upload",
    rule: "POST /api/youtube/studio/publish",
    finish: { advanceMs: 10_000 },
    open: async (page) => {
      await page.goto("/");
      await rail(page).getByRole("button", { name: "Library" }).click();
      await page.getByRole("button", { name: /Creator podcast: best moments/ }).click();
      await expect(clipPreview(page)).toBeVisible();
      await expect(uploadButton(page)).toBeEnabled();
    },
    press: async (page) => {
      await uploadButton(page).click();
      await page.getByRole("button", { name: "Continue anyway" }).click();
    },
    control: uploadButton,
    words: libraryMessage,
    running: async (page) => {
      await expect(libraryMessage(page)).toHaveText("Waiting for the uploader");
      await expect(uploadButton(page)).toBeDisabled();
      await expect(page.getByTestId("publish-progress")).toBeVisible();
    },
    ended: async (page) => {
      await expect(libraryMessage(page)).toHaveText("Already published as private");
      await expect(uploadButton(page)).toHaveText("Already published to main");
      await expect(uploadButton(page)).toBeDisabled();
    },
  },
];

type Loss = "cut" | "hang" | 503;
const LOSSES: Array<[string, Loss]> = [
  ["cut after the backend made the job", "cut"],
  ["no answer within the limit", "hang"],
  ["503 once", 503],
];
type After = "running" | "ended" | "unread";
const AFTERS: Array<[string, After]> = [
  ["the job still running", "running"],
  ["the job already finished", "ended"],
  ["the next read failing", "unread"],
];

// Presses every Retry the page shows, at once (a press can redraw the
// others): none may send the start again.
async function pressRetries(page: Page) {
  await page.getByRole("button", { name: "Retry" }).evaluateAll((buttons) => buttons.forEach((button) => (button as HTMLButtonElement).click()));
}

test.describe("a start whose answer is lost is never sent again, and the view ends on what the backend holds", () => {
  for (const start of STARTS) {
    for (const [lossName, loss] of LOSSES) {
      for (const [afterName, after] of AFTERS) {
        test(`${start.name}: ${lossName}, ${afterName}`, async ({ page, request }) => {
          if (loss === "hang") await page.clock.install();
          await start.open(page, request);
          const rule = { as: loss, ...(after === "ended" ? start.finish : {}), ...(after === "unread" ? { then: { down: true } } : {}) };
          await control(request, { lose: { [start.rule]: rule } });
          await start.press(page);
          await expect.poll(() => sent(request, start.rule)).toBe(1);
          if (loss === "hang") await page.clock.fastForward(61_000);

          if (after === "unread") {
            // Nothing can be read: the page says so, offers no second start, and its Retry only reads.
            await expect(start.words(page).filter({ hasText: UNREACHABLE }).first()).toBeVisible();
            await expect(start.control(page)).toBeDisabled();
            await pressRetries(page);
            await expect(start.words(page).filter({ hasText: UNREACHABLE }).first()).toBeVisible();
            await expect(start.control(page)).toBeDisabled();
            await control(request, { down: false });
            if (loss === "hang") await page.clock.fastForward(3_000);
            else await pressRetries(page);
          }
          await (after === "ended" ? start.ended : start.running)(page, request);
          // Where the start says what became of it, nothing says it failed.
          await expect(start.words(page).filter({ hasText: LOST_WORDS })).toHaveCount(0);
          await pressRetries(page);
          expect(await sent(request, start.rule)).toBe(1);
          expect((await requests(request)).find(matching(start.rule))?.lost).toBe(String(loss));
        });
      }
    }
  }
});

test("Home: a start still waiting for its answer keeps its button busy after Sessions and back, until its reads find the job", async ({ page, request }) => {
  await page.clock.install();
  await openHome(page, request);
  await control(request, { lose: { "POST /api/highlights/find": "hang" } });
  await homeButton(page).click();
  await expect.poll(() => sent(request, "POST /api/highlights/find")).toBe(1);
  await rail(page).getByRole("button", { name: "Sessions" }).click();
  await expect(page.getByRole("heading", { name: "Recent sessions" })).toBeVisible();
  await rail(page).getByRole("button", { name: "Home" }).click();
  await page.getByRole("textbox", { name: "YouTube URL" }).fill(WATCH);
  await expect(page.locator("#analysis-readiness")).toHaveText("Analyzing highlights...");
  await expect(homeButton(page)).toBeDisabled();
  // The page's own limit passes: the job the backend made is found and followed, the user left where they are.
  await page.clock.fastForward(61_000);
  await expect(page.locator(".global-job-tracker")).toContainText("AI analysis");
  await expect(homeButton(page)).toBeEnabled();
  expect(await sent(request, "POST /api/highlights/find")).toBe(1);
});

// ---- work the page follows is found again after a reload ----

interface UnderWay {
  name: string;
  rule: string;
  open: (page: Page, request: APIRequestContext) => Promise<void>;
  press: (page: Page) => Promise<void>;
  // Away from where the work shows, and back there after the page was left or loaded again.
  leave: (page: Page) => Promise<void>;
  reopen: (page: Page) => Promise<void>;
  // While the job runs: its progress shown, and no second start offered
  // where the page cannot start another in its place.
  held: (page: Page) => Promise<void>;
  finish: (request: APIRequestContext) => Promise<unknown>;
  done: (page: Page) => Promise<void>;
}

const openDemoClip = async (page: Page) => {
  await rail(page).getByRole("button", { name: "Library" }).click();
  await page.getByRole("button", { name: /Creator podcast: best moments/ }).click();
  await expect(clipPreview(page)).toBeVisible();
};
const openYoutubeTab = async (page: Page) => {
  await rail(page).getByRole("button", { name: "Settings" }).click();
  await page.getByRole("tab", { name: "YouTube", exact: true }).click();
  await expect(page.locator(".youtube-account-row")).toHaveCount(2);
};

const UNDER_WAY: UnderWay[] = [
  {
    name: "an upload",
    rule: "POST /api/youtube/studio/publish",
    open: async (page) => {
      await page.goto("/");
      await openDemoClip(page);
      await expect(uploadButton(page)).toBeEnabled();
    },
    press: async (page) => {
      await uploadButton(page).click();
      await page.getByRole("button", { name: "Continue anyway" }).click();
    },
    leave: async (page) => {
      await page.getByRole("button", { name: "Close preview" }).click();
      await rail(page).getByRole("button", { name: "Home" }).click();
    },
    reopen: openDemoClip,
    held: async (page) => {
      await expect(uploadButton(page)).toHaveText("Publishing...");
      await expect(uploadButton(page)).toBeDisabled();
      await expect(page.getByTestId("publish-progress")).toBeVisible();
    },
    finish: (request) => advance(request, 6_500),
    done: async (page) => {
      await expect(libraryMessage(page)).toHaveText(/^Verified publish: private · qv\d{3}Short$/);
      await expect(uploadButton(page)).toHaveText("Already published to main");
    },
  },
  {
    name: "a login",
    rule: "POST /api/youtube/studio/accounts/*/login",
    open: openYoutubeAccounts,
    press: (page) => accountRow(page, "beta").getByRole("button", { name: "Login manually" }).click(),
    leave: (page) => rail(page).getByRole("button", { name: "Home" }).click(),
    reopen: openYoutubeTab,
    // Its job is known, so a new login may replace it while it runs.
    held: async (page) => {
      await expect(accountRow(page, "beta").locator(".youtube-account-copy small")).toHaveText("Chrome opened for Google sign-in");
      await expect(accountRow(page, "beta").getByRole("button", { name: "Login manually" })).toBeEnabled();
    },
    finish: async (request) => {
      await control(request, { library: { finishLogins: true } });
      await advance(request, 1_000);
    },
    done: async (page) => {
      await expect(accountRow(page, "beta").locator(".youtube-account-copy small")).toHaveText("Authenticated");
      await expect(accountRow(page, "beta").getByRole("button", { name: "Login manually" })).toBeEnabled();
    },
  },
];

const AWAY: Array<[string, (page: Page, work: UnderWay) => Promise<unknown>]> = [
  ["the page loaded again", (page) => page.reload()],
  ["the user leaving and returning", (page, work) => work.leave(page)],
];

test.describe("work under way is found again, and held while it runs where no other may replace it", () => {
  for (const work of UNDER_WAY) {
    for (const [awayName, away] of AWAY) {
      test(`${work.name}, ${awayName}`, async ({ page, request }) => {
        await work.open(page, request);
        await work.press(page);
        await expect.poll(() => sent(request, work.rule)).toBe(1);
        await advance(request, 1_000);
        await work.held(page);
        await away(page, work);
        await work.reopen(page);
        await work.held(page);
        await work.finish(request);
        await work.done(page);
        expect(await sent(request, work.rule)).toBe(1);
      });
    }
  }
});
