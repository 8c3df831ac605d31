import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { CHROMIUM_ARGS, CHROMIUM_PATH } from "./chromium";
import { demoSessionRow } from "./commandViews";
import { matching, pretendShell, rail, requests, type Recorded } from "./support";

// A backend that is busy, not gone, met by the browser as it is: nothing
// here intercepts a request (Playwright's routing turns the browser's HTTP
// cache off), so the browser's own cache and connection rules apply. Names
// other than this machine's find no address, so nothing leaves it.

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/sessions/", import.meta.url));

test.use({
  launchOptions: { executablePath: CHROMIUM_PATH, args: [...CHROMIUM_ARGS, "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"] },
});

test.beforeAll(() => mkdirSync(SCREENSHOT_DIR, { recursive: true }));

test.beforeEach(async ({ request, page }) => {
  await request.post("/__control/reset");
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.emulateMedia({ reducedMotion: "reduce" });
});

const slow = (request: APIRequestContext, rules: Record<string, number>) => request.post("/__control", { data: { slow: rules } });
const sent = async (request: APIRequestContext, rule: string) => (await requests(request)).filter(matching(rule));

// Whether a request of these came while an earlier one was still unanswered.
function overlapping(entries: Array<Recorded & { at: number }>): boolean {
  const sorted = [...entries].sort((a, b) => a.at - b.at);
  return sorted.some((entry, at) => at > 0 && sorted.slice(0, at).some((earlier) => earlier.answeredAt === undefined || entry.at < earlier.answeredAt));
}
const timed = (entries: Recorded[]) => entries as Array<Recorded & { at: number }>;

// Words that say the backend is not answering, caught whenever they show,
// from the page's start.
const AWAY_WORDS = ["Couldn't reach Quorvel's backend", "is not answering", "not responding on this PC"];
async function watchAwayWords(page: Page) {
  await page.addInitScript((words: string[]) => {
    const seen: string[] = [];
    Object.defineProperty(window, "__awayWords", { value: seen });
    const look = () => {
      const text = document.body?.innerText ?? "";
      for (const word of words) if (text.includes(word) && !seen.includes(word)) seen.push(word);
    };
    new MutationObserver(look).observe(document, { subtree: true, childList: true, characterData: true });
  }, AWAY_WORDS);
}
const awayWordsSeen = (page: Page) => page.evaluate(() => (window as unknown as { __awayWords: string[] }).__awayWords);

test("a list read again while the backend is still answering the first read: both are sent at once, and the rows show", async ({ page, request }) => {
  await watchAwayWords(page);
  await slow(request, { "GET /api/sessions": 12_000 });
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Sessions" }).click();
  await expect.poll(async () => (await sent(request, "GET /api/sessions")).length).toBe(1);
  await rail(page).getByRole("button", { name: "Home" }).click();
  await expect(page.getByRole("heading", { level: 1 })).toHaveText("Clip workflow");
  await rail(page).getByRole("button", { name: "Sessions" }).click();

  // The second read reaches the backend while it is still busy with the
  // first: the browser does not hold it back behind the first one's answer.
  await expect.poll(async () => (await sent(request, "GET /api/sessions")).length).toBe(2);
  const [first, second] = timed(await sent(request, "GET /api/sessions"));
  expect(second.at).toBeLessThan(first.answeredAt ?? Number.POSITIVE_INFINITY);

  await expect(demoSessionRow(page)).toBeVisible();
  await page.screenshot({ path: `${SCREENSHOT_DIR}slow-backend-rows.png`, animations: "disabled" });
  expect(await awayWordsSeen(page)).toEqual([]);
  expect((await sent(request, "GET /api/sessions")).map((entry) => entry.status)).toEqual([200, 200]);
});

test("the frame's polls overlap while the running jobs take a while to answer", async ({ page, request }) => {
  await slow(request, { "GET /api/jobs/active": 1_500 });
  await page.goto("/");
  await expect
    .poll(async () => overlapping(timed(await sent(request, "GET /api/jobs/active"))), {
      message: "a poll sent while the one before it is still unanswered",
      timeout: 30_000,
    })
    .toBe(true);
  await expect(page.getByText("Queue idle")).toBeVisible();
});

// The clip list has a bound of its own (8 s); answered after 12 s it times
// out. The backend answers its health read, so the page says the request
// timed out, and offers no restart, which would stop a backend that works.
test("a read that times out while the backend answers its health read says so, with no restart", async ({ page, request }) => {
  await pretendShell(page);
  await watchAwayWords(page);
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Library" }).click();
  await expect(page.getByRole("button", { name: /Creator podcast: best moments/ })).toBeVisible();
  await slow(request, { "GET /api/sessions/*/clips": 12_000 });
  await page.getByRole("button", { name: /Creator podcast: best moments/ }).click();
  const preview = page.getByRole("dialog", { name: "Clip preview" });
  await expect(preview.getByRole("alert")).toContainText("Request timed out. Try again.");
  await expect.poll(async () => (await sent(request, "GET /api/health")).some((entry) => entry.status === 200)).toBe(true);
  await expect(preview.getByRole("alert")).toContainText("did not answer this request in time");
  await expect(preview.getByRole("button", { name: "Restart backend" })).toHaveCount(0);
  await expect(preview.getByRole("button", { name: "Retry" })).toBeVisible();
  await page.screenshot({ path: fileURLToPath(new URL("../../docs/screenshots/library/clip-list-timed-out.png", import.meta.url)), animations: "disabled" });
  expect(await awayWordsSeen(page)).toEqual([]);
});
