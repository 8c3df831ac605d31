import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { manySessions } from "./stand-in/sessionRecords.mjs";
import { fileURLToPath } from "node:url";
import { firstLongFrame, rail, startFresh, watchLogPanel } from "./support";

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/sessions/", import.meta.url));

test.beforeEach(startFresh);

const row = (page: Page, title: string) => page.locator(".status-row", { hasText: title });

async function makeSession(request: APIRequestContext) {
  await request.post("/api/highlights/find", { data: { url: "https://youtu.be/dQw4w9WgXcQ", num_clips: 2, subtitle_lang: "en", clip_duration: "30-60" } });
  await request.post("/__control/advance", { data: { ms: 4000 } });
}

async function openSessions(page: Page) {
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Sessions" }).click();
  await expect(page.getByRole("heading", { name: "Recent sessions" })).toBeVisible();
}

const sessionListLoads = async (request: APIRequestContext) =>
  ((await (await request.get("/__control/requests")).json()) as Array<{ method: string; path: string }>).filter(
    (entry) => entry.method === "GET" && entry.path === "/api/sessions",
  ).length;

test.describe("sessions page", () => {
  // A render of five clips done again and stopped after its second: the row
  // counts what that render made, beside the three Resume remaining renders.
  test("a render stopped after clip 2 of 5 reads partial 2/5, and Resume remaining renders the other three", async ({ page, request }) => {
    const advance = (ms: number) => request.post("/__control/advance", { data: { ms } });
    const found = await (await request.post("/api/highlights/find", { data: { url: "https://youtu.be/dQw4w9WgXcQ", num_clips: 5, subtitle_lang: "en", clip_duration: "off" } })).json();
    await advance(10_000);
    const detail = (await (await request.get(`/api/jobs/${found.job.id}`)).json()).result;
    const renderAll = async () =>
      (await (await request.post("/api/clips/process", { data: { url: detail.url, session_dir: detail.session_dir, highlights: detail.highlights, reframe_mode: "centered", centered_background: "black" } })).json()).job.id as string;
    await renderAll();
    await advance(20_000);
    // Two seconds of preparing and three a clip: the third is under way.
    const again = await renderAll();
    await advance(2_000 + 2 * 3_000 + 2_000);
    await request.post(`/api/jobs/${again}/cancel`, { data: {} });
    const id = detail.session_dir.split("/").pop() as string;
    const summary = ((await (await request.get("/api/sessions")).json()).sessions as Array<{ id: string; title: string }>).find((entry) => entry.id === id)!;

    await openSessions(page);
    const stopped = row(page, summary.title);
    await expect(stopped).toContainText("partial · 2/5");
    await expect(stopped.getByRole("button", { name: "Resume remaining" })).toBeVisible();
    await page.screenshot({ path: `${SCREENSHOT_DIR}partial-render-counts.png`, fullPage: true });

    await stopped.getByRole("button", { name: "Resume remaining" }).click();
    await expect(page.getByRole("heading", { level: 1 })).toHaveText("Processing");
    await advance(2_500);
    const resumed = ((await (await request.get("/api/jobs/active")).json()).jobs as Array<{ id: string; detail?: { clips?: Array<{ clip_index: number }> } }>).find(
      (job) => job.id !== again,
    );
    expect(resumed?.detail?.clips?.map((clip) => clip.clip_index)).toEqual([3, 4, 5]);
  });

  test("a deleted session disappears without reloading the page", async ({ page, request }) => {
    await makeSession(request);
    await openSessions(page);
    await expect(row(page, "AI highlights")).toContainText("highlights_ready");
    await expect(row(page, "Demo session")).toContainText("complete · 2/3");
    const listed = async () => ((await (await request.get("/api/sessions")).json()).sessions as Array<{ id: string; title?: string }>);
    const before = await listed();
    const deleted = before.find((s) => s.title?.includes("AI highlights"))?.id;
    const loads = await sessionListLoads(request);

    await row(page, "AI highlights").getByRole("button", { name: "Delete" }).click();
    const dialog = page.getByRole("alertdialog");
    await expect(dialog).toContainText("AI highlights and all rendered clips");
    await dialog.getByRole("button", { name: "Delete session" }).click();
    await expect(row(page, "AI highlights")).toHaveCount(0);
    await expect(row(page, "Demo session")).toBeVisible();
    await expect(dialog).toHaveCount(0);
    // The row went with the answer; the list was read once after it, as
    // after every command.
    await expect.poll(() => sessionListLoads(request)).toBe(loads + 1);
    // Only that session went; the others the stand-in holds stay.
    expect((await listed()).map((s) => s.id)).toEqual(before.map((s) => s.id).filter((id) => id !== deleted));
    expect(deleted).toBeTruthy();
  });

  test("a failed delete keeps the session and shows why", async ({ page, request }) => {
    await request.post("/__control", { data: { fail: { "DELETE /api/sessions/2024-05-01_demo": { status: 409, error: "Session is busy elsewhere" } } } });
    await openSessions(page);
    await row(page, "Demo session").getByRole("button", { name: "Delete" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Delete session" }).click();
    await expect(page.getByTitle("Session is busy elsewhere")).toBeVisible();
    await expect(page.getByRole("alertdialog")).toHaveCount(0);
    await expect(row(page, "Demo session")).toBeVisible();
  });

  test("gives up on a session whose detail never comes, and opens it at the next try", async ({ page }) => {
    // The first ask for the detail is never answered; the page's clock runs
    // its wait out at once.
    let asks = 0;
    await page.route(/\/api\/sessions\/2024-05-01_demo$/, (route) => (++asks === 1 ? undefined : route.fallback()));
    await page.clock.install();
    await openSessions(page);
    const view = row(page, "Demo session").getByRole("button", { name: /View|Opening/ });
    await view.click();
    await expect(view).toHaveText("Opening...");
    await expect.poll(() => asks).toBe(1);
    await page.clock.runFor(60_000);
    await expect(page.getByTitle("Request timed out. Try again.")).toBeVisible();
    await expect(view).toHaveText("View");
    await expect(view).toBeEnabled();

    await view.click();
    await expect(page.getByRole("heading", { level: 1 })).toHaveText("Select highlights");
    expect(asks).toBe(2);
  });

  for (const count of [1_000, 10_000]) {
    test(`opens the diagnostics of a ${count}-line log at its newest line`, async ({ page, request }) => {
      const [session] = manySessions(1, { prefix: "long", title: () => "Long log", summary: () => ({ last_job_status: "error" }) });
      const logs = Array.from({ length: count }, (_, i) => `Line ${i + 1}`);
      Object.assign(session.detail, { last_job: { status: "error", error: "Render failed", logs } });
      await request.post("/__control", { data: { sessions: [session] } });
      await page.addInitScript(watchLogPanel, { panel: '[data-testid="session-log"]', newest: `Line ${count}` });
      await openSessions(page);
      await row(page, "Long log").getByRole("button", { name: "Logs" }).click();
      // At the first frame that draws the log, not after a glide through it.
      expect(await firstLongFrame(page)).toMatchObject({ newestInView: true, fromBottom: 0 });
      await expect(page.getByRole("dialog", { name: "Session diagnostics" }).getByText(`Line ${count}`, { exact: true })).toBeInViewport();
    });
  }

  test("shows the last job's log and resumes a stopped render on the board", async ({ page, request }) => {
    await makeSession(request);
    // The session's two highlights, sent as the review sends them.
    const { highlights } = (await (await request.get("/api/sessions/session-001")).json()).session;
    const started = await request.post("/api/clips/process", {
      data: { url: "https://youtu.be/dQw4w9WgXcQ", session_dir: "/data/sessions/session-001", highlights },
    });
    const job = (await started.json()).job.id;
    await request.post("/__control/advance", { data: { ms: 5000 } });
    await request.post(`/api/jobs/${job}/cancel`);
    await openSessions(page);
    await expect(row(page, "AI highlights")).toContainText("partial · 1/2");

    await row(page, "AI highlights").getByRole("button", { name: "Logs" }).click();
    const diagnostics = page.getByRole("dialog", { name: "Session diagnostics" });
    await expect(diagnostics.locator(".log-line-text", { hasText: "✓ Clip 1 rendered" })).toBeVisible();
    await expect(diagnostics.locator(".is-detail")).toHaveCount(0);
    await diagnostics.getByRole("button", { name: "Close", exact: true }).click();
    await expect(diagnostics).toHaveCount(0);

    await row(page, "AI highlights").getByRole("button", { name: "Resume remaining" }).click();
    await expect(page.getByRole("heading", { name: "Processing board" })).toBeVisible();
    await request.post("/__control/advance", { data: { ms: 5000 } });
    await expect(page.locator(".processing-clip-row.is-completed")).toHaveCount(1);
    await expect(page.getByRole("button", { name: "Open library" })).toBeVisible();
  });
});
