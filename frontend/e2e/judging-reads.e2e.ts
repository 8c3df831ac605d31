import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { advance, matching, openReviewSession, openYoutubeAccounts, rail, requests, startFresh } from "./support";

// The reads a start makes only to judge what became of it, should its answer
// be lost, never stand between the user and the start: when one fails or
// never answers, the start goes out all the same, once. A login whose job is
// known holds no button: a new login replaces it. An upload already running
// for the clip and account in another window is followed, not sent again.

test.beforeEach(startFresh);

const control = (request: APIRequestContext, body: unknown) => request.post("/__control", { data: body });
const sent = async (request: APIRequestContext, rule: string) => (await requests(request)).filter(matching(rule)).length;

const TOOLS = ["ffmpeg", "ffmpeg_remote", "ffprobe", "h264_encoder", "aac_encoder", "deno", "yt_dlp"];
const WATCH = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
const LOCKED = "Chrome profile is locked by another process";
const UNREACHABLE = /Couldn't reach Quorvel's backend|Quorvel's backend is not responding on this PC/;

const boardHeading = (page: Page) => page.getByRole("heading", { name: "Processing board" });
const homeButton = (page: Page) => page.locator("button.primary-cta");
const accountRow = (page: Page, id: string) => page.getByTestId(`youtube-account-${id}`);
const loginButton = (page: Page) => accountRow(page, "beta").getByRole("button", { name: "Login manually" });
const clipPreview = (page: Page) => page.getByRole("dialog", { name: "Clip preview" });
const uploadButton = (page: Page) => page.locator(".library-youtube-footer button").last();

async function openHome(page: Page, request: APIRequestContext) {
  await control(request, { dependencies: Object.fromEntries(TOOLS.map((name) => [name, { installed: true, path: `/opt/tools/${name}` }])) });
  await page.goto("/");
  await page.getByRole("textbox", { name: "YouTube URL" }).fill(WATCH);
  await expect(homeButton(page)).toBeEnabled();
}


async function openDemoClip(page: Page) {
  await rail(page).getByRole("button", { name: "Library" }).click();
  await page.getByRole("button", { name: /Creator podcast: best moments/ }).click();
  await expect(clipPreview(page)).toBeVisible();
  await expect(uploadButton(page)).toBeEnabled();
}

async function pressUpload(page: Page) {
  await uploadButton(page).click();
  await page.getByRole("button", { name: "Continue anyway" }).click();
}

interface Start {
  name: string;
  // The stand-in's rule for the start, and for the read that only judges it.
  rule: string;
  judging: string;
  open: (page: Page, request: APIRequestContext) => Promise<void>;
  press: (page: Page) => Promise<void>;
  // What shows once its job is followed.
  followed: (page: Page) => Promise<void>;
}

const STARTS: Start[] = [
  {
    name: "Home: Analyze with AI, the sessions list failing",
    rule: "POST /api/highlights/find",
    judging: "GET /api/sessions",
    open: openHome,
    press: (page) => homeButton(page).click(),
    followed: (page) => expect(boardHeading(page)).toBeVisible(),
  },
  {
    name: "Highlights: Process selected, the session's clip list failing",
    rule: "POST /api/clips/process",
    judging: "GET /api/sessions/review-1/clips",
    open: (page, request) => openReviewSession(page, request),
    press: (page) => page.getByRole("button", { name: "Process selected" }).click(),
    followed: (page) => expect(boardHeading(page)).toBeVisible(),
  },
  {
    name: "Settings › YouTube: Login manually, the account's status failing",
    rule: "POST /api/youtube/studio/accounts/*/login",
    judging: "GET /api/youtube/studio/status",
    open: openYoutubeAccounts,
    press: async (page) => {
      const viewer = page.context().waitForEvent("page");
      await loginButton(page).click();
      await (await viewer).close();
    },
    followed: (page) => expect(accountRow(page, "beta").locator(".youtube-account-copy small")).toHaveText(/Chrome opened for Google sign-in|Starting Chrome/),
  },
];

const FAULTS: Array<[string, (judging: string) => unknown]> = [
  ["answering 500", (judging) => ({ fail: { [judging]: { status: 500, error: judging.includes("status") ? LOCKED : "database is locked" } } })],
  ["never answering", (judging) => ({ hang: [judging] })],
];

test.describe("a start goes out whatever the reads made only to judge it do", () => {
  for (const start of STARTS) {
    for (const [faultName, fault] of FAULTS) {
      test(`${start.name}: ${faultName}`, async ({ page, request }) => {
        await start.open(page, request);
        await control(request, fault(start.judging));
        await start.press(page);
        await start.followed(page);
        expect(await sent(request, start.rule)).toBe(1);
        // The judging read was asked for before the start, and failed or is still held.
        const judged = (await requests(request)).filter(matching(start.judging)).at(-1);
        expect(judged?.status === 500 || judged?.held === true).toBe(true);
      });
    }
  }
});

test.describe("Login manually holds only while what came of a login is unknown", () => {
  test("the answer came and the job runs: a second press sends a new login, each opening its viewer from its own answer", async ({ page, request }) => {
    await openYoutubeAccounts(page, request);
    // The reads after a login never answer: its viewer opens from the login's own answer.
    await control(request, { hang: ["GET /api/youtube/studio/accounts"] });
    for (const login of [1, 2]) {
      const viewer = page.context().waitForEvent("page");
      await loginButton(page).click();
      await expect(await viewer).toHaveURL(new RegExp(`/youtube-login\\?token=login-${login}-beta$`));
      const after = (await requests(request)).filter(matching("GET /api/youtube/studio/accounts")).at(-1);
      expect(after).toMatchObject({ held: true });
      expect(after?.closedAt).toBeUndefined();
      await expect(loginButton(page)).toBeEnabled();
    }
    expect(await sent(request, "POST /api/youtube/studio/accounts/*/login")).toBe(2);
  });

  test("the answer was lost: no second login until the reads tell, then one", async ({ page, request }) => {
    await openYoutubeAccounts(page, request);
    await control(request, { lose: { "POST /api/youtube/studio/accounts/*/login": { as: "cut", then: { down: true } } } });
    await loginButton(page).click();
    await expect(accountRow(page, "beta").locator(".youtube-account-copy small")).toHaveText(UNREACHABLE);
    await expect(loginButton(page)).toBeDisabled();
    expect(await sent(request, "POST /api/youtube/studio/accounts/*/login")).toBe(1);
    // The backend answers again: the reads find the login's job and follow it.
    await control(request, { down: false });
    await advance(request, 1_000);
    await expect(accountRow(page, "beta").locator(".youtube-account-copy small")).toHaveText("Chrome opened for Google sign-in");
    await expect(loginButton(page)).toBeEnabled();
    const viewer = page.context().waitForEvent("page");
    await loginButton(page).click();
    await (await viewer).close();
    expect(await sent(request, "POST /api/youtube/studio/accounts/*/login")).toBe(2);
  });
});

test("Library: Upload pressed in two windows of the same clip makes one upload, followed in both", async ({ page, context, request }) => {
  await page.goto("/");
  await openDemoClip(page);
  const other = await context.newPage();
  await other.goto("/");
  await openDemoClip(other);

  await pressUpload(page);
  await expect(page.getByTestId("publish-progress")).toBeVisible();
  await expect.poll(async () => (await requests(request)).filter(matching("POST /api/youtube/studio/publish")).map((entry) => entry.status)).toEqual([200]);
  await pressUpload(other);
  await expect(other.getByTestId("publish-progress")).toBeVisible();
  await expect(uploadButton(other)).toBeDisabled();
  await advance(request, 6_500);
  for (const window of [page, other]) await expect(window.getByTestId("library-message")).toHaveText(/^Verified publish: private · qv001Short$/);
  expect(await sent(request, "POST /api/youtube/studio/publish")).toBe(1);
});

test("Home: the backend stops after it made the job and comes back: the page says the job was cancelled", async ({ page, request }) => {
  await page.clock.install();
  await openHome(page, request);
  await control(request, { lose: { "POST /api/highlights/find": { as: "cut", then: { down: true } } } });
  await homeButton(page).click();
  await expect(page.locator(".home-start-pane [role=alert]").filter({ hasText: UNREACHABLE })).toBeVisible();
  await control(request, { down: false, restart: true });
  await page.clock.fastForward(3_000);
  const said = page.locator(".home-start-pane [role=alert]");
  await expect(said).toContainText("Job cancelled.");
  await expect(said.filter({ hasText: UNREACHABLE })).toHaveCount(0);
  await expect(homeButton(page)).toBeEnabled();
  expect(await sent(request, "POST /api/highlights/find")).toBe(1);
});
