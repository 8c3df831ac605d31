import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { rail, startFresh } from "./support";
import { manySessions } from "./stand-in/sessionRecords.mjs";

// The two pages that list the user's sessions: what they say when the list
// could not be read, and how they draw a very long list or a very long title.

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/", import.meta.url));

test.beforeEach(startFresh);

interface ListPage {
  item: string;
  heading: string;
  empty: string;
  // One drawn entry of the list, and the text that carries its title.
  entry: string;
  title: string;
  screenshots: string;
}

const SESSIONS: ListPage = {
  item: "Sessions",
  heading: "Sessions",
  empty: "No sessions yet",
  entry: ".status-row",
  title: ".status-row .status-copy strong",
  screenshots: "sessions",
};
const LIBRARY: ListPage = {
  item: "Library",
  heading: "Clip library",
  empty: "No rendered clips yet",
  entry: ".library-card",
  title: ".library-card .library-card-info strong",
  screenshots: "library",
};

const sessions = (count: number, title = (i: number) => `Listed session ${i}`) => manySessions(count, { prefix: "listed", title });

const openPage = async (page: Page, list: ListPage) => {
  await page.goto("/");
  await rail(page).getByRole("button", { name: list.item }).click();
  await expect(page.getByRole("heading", { level: 1 })).toHaveText(list.heading);
};

const networkTitle = "Couldn't reach Quorvel's backend.";

interface Read {
  name: string;
  // Sets the stand-in up, and may visit the page once before.
  arrange: (request: APIRequestContext, page: Page, list: ListPage) => Promise<unknown>;
  visitedBefore?: boolean;
  shows: (list: ListPage) => string;
  hides: (list: ListPage) => string;
}

// How the list read goes, what the page must show for it, and what it must not.
const READS: Read[] = [
  {
    name: "the backend is down",
    arrange: (request) => request.post("/__control", { data: { down: true } }),
    shows: () => networkTitle,
    hides: (list) => list.empty,
  },
  {
    name: "the list answers an error",
    arrange: (request) => request.post("/__control", { data: { fail: { "GET /api/sessions": { status: 502, error: "The session store is locked" } } } }),
    shows: () => "The session store is locked",
    hides: (list) => list.empty,
  },
  {
    name: "the backend went down after an empty list",
    visitedBefore: true,
    arrange: async (request, page, list) => {
      await request.post("/__control", { data: { sessions: [] } });
      await openPage(page, list);
      await expect(page.getByText(list.empty)).toBeVisible();
      await rail(page).getByRole("button", { name: "Home" }).click();
      await request.post("/__control", { data: { down: true } });
    },
    shows: () => networkTitle,
    hides: (list) => list.empty,
  },
  {
    name: "the list comes back empty",
    arrange: (request) => request.post("/__control", { data: { sessions: [] } }),
    shows: (list) => list.empty,
    hides: () => networkTitle,
  },
];

test.describe("a list page whose list could not be read", () => {
  for (const list of [SESSIONS, LIBRARY]) {
    for (const read of READS) {
      test(`${list.item} when ${read.name} shows ${read.shows(list)} and not ${read.hides(list)}`, async ({ page, request }) => {
        await read.arrange(request, page, list);
        if (read.visitedBefore) await rail(page).getByRole("button", { name: list.item }).click();
        else await openPage(page, list);
        await expect(page.getByRole("heading", { level: 1 })).toHaveText(list.heading);
        const shown = read.shows(list);
        await expect(page.getByText(shown, { exact: false }).first()).toBeVisible();
        await expect(page.getByText(read.hides(list), { exact: false })).toHaveCount(0);
        if (read.name === "the backend is down") {
          await page.screenshot({ path: `${SCREENSHOT_DIR}${list.screenshots}/${list.screenshots}-backend-down.png`, animations: "disabled" });
        }
      });
    }
  }
});

test.describe("a long history", () => {
  test.beforeAll(() => {
    for (const list of [SESSIONS, LIBRARY]) mkdirSync(`${SCREENSHOT_DIR}${list.screenshots}`, { recursive: true });
  });

  for (const list of [SESSIONS, LIBRARY]) {
    test(`${list.item} draws only the entries near the view of 10,000, and scrolling brings the last`, async ({ page, request }) => {
      await request.post("/__control", { data: { sessions: sessions(10_000) } });
      await openPage(page, list);
      const titles = page.locator(list.title);
      await expect(titles.first()).toHaveText("Listed session 0");
      const drawn = () => page.locator(list.entry).count();
      expect(await drawn()).toBeLessThanOrEqual(60);

      // The list's height is estimated until the rows are measured: scroll to
      // the bottom until the last entry is there.
      await expect
        .poll(async () => {
          await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
          return titles.filter({ hasText: "Listed session 9999" }).count();
        })
        .toBe(1);
      await expect(titles.filter({ hasText: "Listed session 9999" })).toBeInViewport();
      await expect(titles.filter({ hasText: "Listed session 0" })).toHaveCount(0);
      expect(await drawn()).toBeLessThanOrEqual(60);
      await page.screenshot({ path: `${SCREENSHOT_DIR}${list.screenshots}/${list.screenshots}-long-history-end.png`, animations: "disabled" });
    });

    test(`${list.item} draws a ten-megabyte title cut`, async ({ page, request }) => {
      const long = `A very long title ${"x".repeat(10 * 1024 * 1024)}`;
      await request.post("/__control", { data: { sessions: sessions(3, (i) => (i === 1 ? long : `Listed session ${i}`)) } });
      await openPage(page, list);
      const titles = page.locator(list.title);
      await expect(titles).toHaveCount(3);
      const shown = (await titles.nth(1).textContent()) ?? "";
      expect(shown.startsWith("A very long title xxx")).toBe(true);
      expect(shown.endsWith("…")).toBe(true);
      expect(shown.length).toBeLessThanOrEqual(201);
      // Nothing else on the page carries the whole text either.
      expect(await page.evaluate(() => document.body.textContent?.length ?? 0)).toBeLessThan(100_000);
      await expect(titles.nth(2)).toHaveText("Listed session 2");
      await page.screenshot({ path: `${SCREENSHOT_DIR}${list.screenshots}/${list.screenshots}-long-title.png`, animations: "disabled", fullPage: true });
    });
  }
});
