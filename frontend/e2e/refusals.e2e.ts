import { expect, test, type APIRequestContext, type Browser, type Page } from "@playwright/test";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { blockOutside, matching, rail, requests, startFresh } from "./support";

// Two windows on one backend: what one window asks for, the other has done
// first. The backend refuses, or answers that it no longer knows the
// session; the page reads what the backend holds after it, and an error
// goes with the first read that shows what the command asked for.

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/sessions/", import.meta.url));
test.beforeAll(() => mkdirSync(SCREENSHOT_DIR, { recursive: true }));
test.beforeEach(startFresh);

const TITLE = "AI highlights";
const row = (page: Page) => page.locator(".status-row", { hasText: TITLE });

// A session whose render of two clips was stopped after the first: it
// offers "Resume remaining" and "Logs".
async function stoppedRender(request: APIRequestContext) {
  await request.post("/api/highlights/find", { data: { url: "https://youtu.be/dQw4w9WgXcQ", num_clips: 2, subtitle_lang: "en", clip_duration: "30-60" } });
  await request.post("/__control/advance", { data: { ms: 4000 } });
  const { highlights } = (await (await request.get("/api/sessions/session-001")).json()).session;
  const started = await request.post("/api/clips/process", { data: { url: "https://youtu.be/dQw4w9WgXcQ", session_dir: "/data/sessions/session-001", highlights } });
  await request.post("/__control/advance", { data: { ms: 5000 } });
  await request.post(`/api/jobs/${(await started.json()).job.id}/cancel`);
}

async function openSessions(page: Page) {
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Sessions" }).click();
  await expect(row(page)).toContainText("partial · 1/2");
}

// The other window, in a browser context of its own.
async function otherWindow(browser: Browser): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, reducedMotion: "reduce" });
  await blockOutside(context);
  const page = await context.newPage();
  await openSessions(page);
  return page;
}

// Notes, from now on, every error the page shows, however briefly.
async function watchAlerts(page: Page): Promise<() => Promise<string[]>> {
  await page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { __alerts: string[] }).__alerts = seen;
    const note = () => {
      for (const alert of document.querySelectorAll('[role="alert"]')) {
        const text = alert.textContent ?? "";
        if (!seen.includes(text)) seen.push(text);
      }
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
    note();
  });
  return () => page.evaluate(() => [...(window as unknown as { __alerts: string[] }).__alerts]);
}

test.describe("a command the other window got to first", () => {
  test("Resume remaining in both windows: the second is refused while the render runs, and shows no error", async ({ page, request, browser }) => {
    await stoppedRender(request);
    await openSessions(page);
    const other = await otherWindow(browser);
    const alerts = await watchAlerts(other);

    await row(page).getByRole("button", { name: "Resume remaining" }).click();
    await expect(page.getByRole("heading", { name: "Processing board" })).toBeVisible();
    await row(other).getByRole("button", { name: "Resume remaining" }).click();

    // Refused: the render of that session runs. The reads after it show so,
    // and the row tells what the backend holds.
    await expect.poll(async () => (await requests(request)).filter((entry) => matching("POST /api/sessions/*/resume")(entry) && entry.status === 409)).toHaveLength(1);
    await expect(row(other)).toContainText("rendering");
    await expect(row(other).getByRole("button", { name: "Resume remaining" })).toHaveCount(0);
    await expect(other.getByRole("heading", { name: "Recent sessions" })).toBeVisible();
    expect(await alerts()).toEqual([]);
    await other.screenshot({ path: `${SCREENSHOT_DIR}resume-refused-while-rendering.png`, animations: "disabled" });
    await other.context().close();
  });

  // The session was deleted in the first window; the second still lists it.
  for (const press of ["View", "Logs", "Resume remaining", "Delete"] as const) {
    test(`${press} on a session deleted in the other window: the row leaves, and no error stays`, async ({ page, request, browser }) => {
      await stoppedRender(request);
      await openSessions(page);
      const other = await otherWindow(browser);

      await row(page).getByRole("button", { name: "Delete" }).click();
      await page.getByRole("alertdialog").getByRole("button", { name: "Delete session" }).click();
      await expect(row(page)).toHaveCount(0);

      const alerts = await watchAlerts(other);
      const before = (await requests(request)).length;
      await row(other).getByRole("button", { name: press, exact: true }).click();
      if (press === "Delete") await other.getByRole("alertdialog").getByRole("button", { name: "Delete session" }).click();

      // The backend no longer knows it: the row leaves at once, and the
      // list read after it shows it gone, which ends "Session not found".
      await expect(row(other)).toHaveCount(0);
      await expect
        .poll(async () => {
          const since = (await requests(request)).slice(before);
          const gone = since.findIndex((entry) => entry.status === 404 && entry.path.includes("session-001"));
          return gone >= 0 && since.slice(gone + 1).some(matching("GET /api/sessions"));
        })
        .toBe(true);
      await expect(other.getByRole("alert")).toHaveCount(0);
      // Nothing it showed told of a render that did not finish.
      expect((await alerts()).filter((text) => text !== "Session not found")).toEqual([]);
      await expect(other.locator(".status-row", { hasText: "Creator podcast: best moments" })).toBeVisible();
      if (press === "View") await other.screenshot({ path: `${SCREENSHOT_DIR}deleted-elsewhere.png`, animations: "disabled" });
      await other.context().close();
    });
  }
});
