import { expect, test, type APIRequestContext, type APIResponse, type Page, type Request } from "@playwright/test";
import { fileURLToPath } from "node:url";
import { manySessions } from "./stand-in/sessionRecords.mjs";
import { advance, heldClock, rail, startFresh } from "./support";

// A list read on its way while the user deletes one of its entries, answered
// after the deletion with the list as the backend held it when it was asked:
// the deleted entry stays gone, and what is left can still be used.

test.beforeEach(startFresh);

const DEMO = "2024-06-12_library-demo";
// The session the stand-in makes of a first highlight search, and a render of three of its clips.
const RENDERED = "session-001";
const RENDERED_TITLE = "AI highlights";
const RENDER_CLIPS = ["One", "Two", "Three"].map((title, i) => ({ start_time: `00:00:0${i * 4},000`, end_time: `00:00:0${i * 4 + 3},000`, title }));
const ACCOUNTS_PATH = "/api/youtube/studio/accounts";
const ACCOUNTS_KEY = "quorvel.youtube.accounts.v1";

// Holds the next answer to GET `path`, read from the stand-in when the page
// asked, until the test lets it go. `landed` ends once the page has it.
async function holdAnswer(page: Page, path: string) {
  let release!: () => void;
  const released = new Promise<void>((done) => (release = done));
  let arrived!: () => void;
  const asked = new Promise<void>((done) => (arrived = done));
  let finished: Promise<Request> | null = null;
  await page.route(
    (url) => url.pathname === path,
    async (route) => {
      if (route.request().method() !== "GET") return route.fallback();
      const response: APIResponse = await route.fetch();
      // A request the page gave up on never finishes: it fails instead.
      const ended = (event: "requestfinished" | "requestfailed") => page.waitForEvent(event, { predicate: (done) => done === route.request(), timeout: 0 });
      finished = Promise.race([ended("requestfinished"), ended("requestfailed")]);
      arrived();
      await heldClock(page, released);
      await route.fulfill({ response });
    },
    { times: 1 },
  );
  return {
    asked,
    // Lets the answer through and waits until the page has drawn what it made of it.
    landed: async () => {
      release();
      await finished;
      await settled(page);
    },
  };
}

// Two frames and a task: what an answer sets in motion has been drawn.
const settled = (page: Page) =>
  page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 0)))));

const sessionRow = (page: Page, title: string) => page.locator(".status-row", { hasText: title });
const preview = (page: Page) => page.getByRole("dialog", { name: "Clip preview" });
const clipTabs = (page: Page) => preview(page).locator(".library-clip-tabs button");

async function listed<T>(request: APIRequestContext, path: string, member: string, name: (entry: T) => string): Promise<string[]> {
  return ((await (await request.get(path)).json())[member] as T[]).map(name);
}
const standInSessions = (request: APIRequestContext) => listed<{ title: string }>(request, "/api/sessions", "sessions", (entry) => entry.title);
const standInClips = (request: APIRequestContext) => listed<{ title: string }>(request, `/api/sessions/${DEMO}/clips`, "clips", (entry) => entry.title);
const standInAccounts = (request: APIRequestContext) => listed<{ label: string }>(request, ACCOUNTS_PATH, "accounts", (entry) => entry.label);

// The accounts the upload panel offers.
async function accountChoices(page: Page): Promise<string[]> {
  await preview(page).getByRole("combobox", { name: "Upload account" }).click();
  const choices = await page.getByRole("option").allInnerTexts();
  await page.keyboard.press("Escape");
  await expect(page.getByRole("option")).toHaveCount(0);
  return choices;
}

async function openLibrary(page: Page) {
  await rail(page).getByRole("button", { name: "Library" }).click();
  await expect(page.getByRole("heading", { level: 1 })).toHaveText("Clip library");
}

async function openDemoPreview(page: Page) {
  await page.getByRole("button", { name: /Creator podcast: best moments/ }).click();
  await expect(preview(page).getByRole("heading", { name: "The hook that started it all" })).toBeVisible();
}

async function deleteShownClip(page: Page) {
  await preview(page).getByRole("button", { name: "Delete clip" }).click();
  await page.getByRole("alertdialog").getByRole("button", { name: "Delete clip" }).click();
}

async function deleteSession(page: Page, title: string) {
  await sessionRow(page, title).getByRole("button", { name: "Delete" }).click();
  await page.getByRole("alertdialog").getByRole("button", { name: "Delete session" }).click();
  await expect(sessionRow(page, title)).toHaveCount(0);
}

interface LateList {
  name: string;
  // The read whose answer is held.
  path: string;
  // Brings the page to where the read is asked for.
  prepare: (page: Page, request: APIRequestContext) => Promise<void>;
  // Asks for the list.
  ask: (page: Page, request: APIRequestContext) => Promise<void>;
  // Deletes one entry of the list while its read is held.
  deleteMeanwhile: (page: Page) => Promise<void>;
  // Where the page stands when the answer has landed, drawn for the issue note.
  screenshot: string;
  // After the answer landed: the deleted entry is not drawn (checked once,
  // the answer has been drawn), and the entries left can still be used.
  staysGone: (page: Page, request: APIRequestContext) => Promise<void>;
}

const LATE_LISTS: LateList[] = [
  {
    name: "the Sessions page's list, read again after a View that failed",
    path: "/api/sessions",
    screenshot: "sessions/late-list-after-deletion",
    prepare: async (page, request) => {
      await request.post("/__control", {
        data: { sessions: manySessions(3, { prefix: "late", title: (i: number) => `Session ${["one", "two", "three"][i]}` }) },
      });
      // The first View gets no answer: the page offers to read its list again.
      await page.route((url) => url.pathname === "/api/sessions/late-00000", (route) => route.abort("connectionreset"), { times: 1 });
      await page.goto("/");
      await rail(page).getByRole("button", { name: "Sessions" }).click();
      await sessionRow(page, "Session one").getByRole("button", { name: "View" }).click();
      await expect(page.getByRole("button", { name: "Retry" })).toBeVisible();
    },
    ask: (page) => page.getByRole("button", { name: "Retry" }).click(),
    deleteMeanwhile: (page) => deleteSession(page, "Session two"),
    staysGone: async (page, request) => {
      await expect(page.getByTestId("sessions-loading")).toHaveCount(0);
      expect(await page.locator(".status-row").allInnerTexts()).toEqual([expect.stringContaining("Session one"), expect.stringContaining("Session three")]);
      await deleteSession(page, "Session three");
      expect(await standInSessions(request)).toEqual(["Session one"]);
      await sessionRow(page, "Session one").getByRole("button", { name: "View" }).click();
      await expect(page.getByRole("heading", { level: 1 })).toHaveText("Select highlights");
    },
  },
  {
    // A render the frame follows brings every view of its session's clips up
    // to date as each clip is made; that read is no command's, and nothing
    // waits for it.
    name: "the Library's clip list, read again as a render finished a clip",
    path: `/api/sessions/${RENDERED}/clips`,
    screenshot: "library/late-clip-list-after-deletion",
    prepare: async (page, request) => {
      await request.post("/api/highlights/find", { data: { url: "https://youtu.be/dQw4w9WgXcQ", num_clips: 3, subtitle_lang: "en", clip_duration: "30-60" } });
      await advance(request, 4_000);
      await request.post("/api/clips/process", {
        data: { url: "https://youtu.be/dQw4w9WgXcQ", session_dir: `/data/sessions/${RENDERED}`, highlights: RENDER_CLIPS, reframe_mode: "centered" },
      });
      // The first clip made, the second on its way.
      await advance(request, 5_000);
      await page.goto("/");
      await openLibrary(page);
      await page.locator(".library-card", { hasText: RENDERED_TITLE }).click();
      await expect(preview(page).getByRole("heading", { name: "One" })).toBeVisible();
    },
    // The second clip made: the frame hears it on its next poll.
    ask: async (_page, request) => {
      await advance(request, 3_000);
    },
    // The list shown still ends at the first clip; the deletion reads the
    // backend's own first, the second clip with it.
    deleteMeanwhile: async (page) => {
      await deleteShownClip(page);
      await expect(clipTabs(page)).toHaveCount(0);
      await expect(preview(page).getByRole("heading", { name: "Two" })).toBeVisible();
    },
    staysGone: async (page, request) => {
      await expect(clipTabs(page)).toHaveCount(0);
      await expect(preview(page).getByRole("heading", { name: "Two" })).toBeVisible();
      expect(await listed<{ title: string }>(request, `/api/sessions/${RENDERED}/clips`, "clips", (entry) => entry.title)).toEqual(["Two"]);
      // The next clip the render makes joins the one left.
      await advance(request, 3_000);
      await expect(clipTabs(page)).toHaveText(["1. Two", "2. Three"]);
    },
  },
  {
    name: "the Library's YouTube Studio accounts, deleted in Settings",
    path: ACCOUNTS_PATH,
    screenshot: "settings/late-accounts-read-after-deletion",
    prepare: async (page, request) => {
      await request.post(ACCOUNTS_PATH, { data: { account_id: "second", label: "Second channel" } });
      await page.goto("/");
      await openLibrary(page);
    },
    ask: async (page) => {
      await openDemoPreview(page);
      await preview(page).getByRole("button", { name: "Close preview" }).click();
    },
    deleteMeanwhile: async (page) => {
      await rail(page).getByRole("button", { name: "Settings" }).click();
      await page.getByRole("tab", { name: "YouTube", exact: true }).click();
      await page.getByTestId("youtube-account-second").getByRole("button", { name: "Delete profile" }).click();
      await page.getByRole("alertdialog").getByRole("button", { name: "Delete profile" }).click();
      await expect(page.getByTestId("youtube-account-second")).toHaveCount(0);
    },
    staysGone: async (page, request) => {
      // The Library's next preview, its own accounts read not yet answered:
      // only what the page kept can be drawn.
      const next = await holdAnswer(page, ACCOUNTS_PATH);
      await openLibrary(page);
      await openDemoPreview(page);
      await next.asked;
      expect(await accountChoices(page)).toEqual(["Main channel (default)"]);
      await next.landed();
      expect(await accountChoices(page)).toEqual(["Main channel (default)"]);
      expect(await standInAccounts(request)).toEqual(["Main channel"]);
      // What the next start shows first.
      expect(await page.evaluate((key) => localStorage.getItem(key), ACCOUNTS_KEY)).not.toContain("Second channel");
    },
  },
];

test.describe("a list read answered after a deletion", () => {
  for (const row of LATE_LISTS) {
    test(`${row.name} never brings the deleted entry back`, async ({ page, request }) => {
      await page.clock.install();
      await row.prepare(page, request);
      const held = await holdAnswer(page, row.path);
      await row.ask(page, request);
      await held.asked;
      await row.deleteMeanwhile(page);
      await held.landed();
      await page.screenshot({ path: fileURLToPath(new URL(`../../docs/screenshots/${row.screenshot}.png`, import.meta.url)) });
      await row.staysGone(page, request);
    });
  }
});
