import { expect, test, type APIRequestContext, type APIResponse, type Page, type Request } from "@playwright/test";
import { fileURLToPath } from "node:url";
import { manySessions } from "./stand-in/sessionRecords.mjs";
import { rail, startFresh } from "./support";

// A list read on its way while the user deletes one of its entries, answered
// after the deletion with the list as the backend held it when it was asked:
// the deleted entry stays gone, and what is left can still be used.

test.beforeEach(startFresh);

const DEMO = "2024-06-12_library-demo";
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
      finished = page.waitForEvent("requestfinished", (done) => done === route.request());
      arrived();
      await released;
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
  ask: (page: Page) => Promise<void>;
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
    name: "the Library's clip list, read again after a thumbnail was made",
    path: `/api/sessions/${DEMO}/clips`,
    screenshot: "library/late-clip-list-after-deletion",
    prepare: async (page) => {
      await page.goto("/");
      await openLibrary(page);
      await openDemoPreview(page);
      await expect(clipTabs(page)).toHaveCount(3);
    },
    ask: (page) => preview(page).getByRole("button", { name: "Regenerate" }).click(),
    deleteMeanwhile: async (page) => {
      await clipTabs(page).nth(2).click();
      await expect(preview(page).getByRole("heading", { name: "Audience question: the editing setup" })).toBeVisible();
      await deleteShownClip(page);
      await expect(clipTabs(page)).toHaveCount(2);
    },
    staysGone: async (page, request) => {
      expect(await clipTabs(page).allInnerTexts()).toEqual(["1. The hook that started it all", "2. Why the second take worked"]);
      await deleteShownClip(page);
      await expect(clipTabs(page)).toHaveCount(0);
      await expect(preview(page).getByRole("heading", { name: "The hook that started it all" })).toBeVisible();
      expect(await standInClips(request)).toEqual(["The hook that started it all"]);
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
      await row.prepare(page, request);
      const held = await holdAnswer(page, row.path);
      await row.ask(page);
      await held.asked;
      await row.deleteMeanwhile(page);
      await held.landed();
      await page.screenshot({ path: fileURLToPath(new URL(`../../docs/screenshots/${row.screenshot}.png`, import.meta.url)) });
      await row.staysGone(page, request);
    });
  }
});
