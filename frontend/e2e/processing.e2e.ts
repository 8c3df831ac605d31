import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { advance, analyzeFromHome, firstLongFrame, startFresh, watchLogPanel } from "./support";

test.beforeEach(startFresh);

// A running highlight job whose log is `logs`, and numbered log lines.
const job = (logs: string[]) => ({ id: "job-logs", kind: "find_highlights", status: "running", stage: "analysis", progress: 0.5, logs });
const lines = (from: number, count: number) => Array.from({ length: count }, (_, i) => `✓ Step ${from + i}`);
const stage = (page: Page, label: string) => page.locator(".processing-stage-card", { hasText: label });
const facts = (page: Page) => page.locator(".queue-preview");

async function startJob(request: APIRequestContext, path: string, data: unknown): Promise<string> {
  const answer = await request.post(path, { data });
  expect(answer.ok()).toBe(true);
  return (await answer.json()).job.id;
}

// The frame picks the running job up and its tracker opens the board.
async function openBoard(page: Page) {
  await page.goto("/");
  await page.locator(".global-job-tracker").click();
  await expect(page.getByRole("heading", { name: "Processing board" })).toBeVisible();
}

const THREE_CLIPS = ["A", "B", "C"].map((title, i) => ({
  start_time: `00:00:0${i * 4},000`,
  end_time: `00:00:0${i * 4 + 3},500`,
  title,
}));

test.describe("processing board", () => {
  test("follows an AI job started on Home through its stages and log, then hands over to the review", async ({ page, request }) => {
    await analyzeFromHome(page, request);
    await expect(stage(page, "Prepare source")).toHaveClass(/active/);
    await expect(page.getByTestId("job-log")).toHaveText(/Loading backend logs/);

    await advance(request, 1000);
    await expect(facts(page)).toContainText("prepare");
    const source = page.locator(".log-line", { hasText: "Source ready" });
    await expect(source).toHaveClass(/is-step/);
    await expect(source.locator(".log-line-mark")).toHaveText("✓");
    await expect(page.locator(".log-line", { hasText: "--retries 3" })).toHaveClass(/is-detail/);
    await expect(page.locator(".log-line", { hasText: "--merge-output-format" })).toHaveClass(/is-detail/);

    await advance(request, 1000);
    await expect(stage(page, "Subtitle extraction")).toHaveClass(/active/);
    await expect(stage(page, "Prepare source")).toHaveClass(/done/);
    await advance(request, 1000);
    await expect(stage(page, "AI highlight analysis")).toHaveClass(/active/);
    await expect(facts(page)).toContainText("1/3");
    await expect(page.locator(".log-line.is-warn .log-line-mark")).toHaveText("!");

    await advance(request, 1000);
    await expect(facts(page)).toContainText("Finished.");
    await expect(page.locator(".processing-stage-card.done")).toHaveCount(3);
    await expect(page.getByRole("button", { name: "Cancel" })).toHaveCount(0);
    await page.getByRole("button", { name: "Review clips" }).click();
    await expect(page.getByRole("heading", { level: 1 })).not.toHaveText("Processing");
    const sessions = await (await request.get("/api/sessions")).json();
    expect(sessions.sessions[0]).toMatchObject({ id: "session-001", status: "highlights_ready" });
  });

  test("a cancelled render offers Resume remaining, and the resumed render finishes", async ({ page, request }) => {
    await startJob(request, "/api/highlights/find", { url: "https://youtu.be/dQw4w9WgXcQ", num_clips: 3, subtitle_lang: "en", clip_duration: "30-60" });
    await advance(request, 4000);
    const first = await startJob(request, "/api/clips/process", {
      url: "https://youtu.be/dQw4w9WgXcQ",
      session_dir: "/data/sessions/session-001",
      highlights: THREE_CLIPS,
      reframe_mode: "face_tracking",
    });
    await openBoard(page);
    await advance(request, 5000);
    const rows = page.locator(".processing-clip-row");
    await expect(rows).toHaveCount(3);
    await expect(rows.nth(0)).toHaveClass(/is-completed/);
    await expect(rows.nth(1)).toHaveClass(/is-pending/);

    await expect(stage(page, "Render clips")).toHaveClass(/active/);
    await expect(stage(page, "Prepare source")).toHaveClass(/done/);
    await expect(stage(page, "AI highlight analysis")).toHaveCount(0);

    await rows.nth(0).getByRole("button", { name: "Preview" }).click();
    const dialog = page.getByRole("dialog", { name: "A" });
    // The clip's own video: the sample cut to its span.
    await expect(dialog.locator("video")).toHaveAttribute("src", /\/api\/library\/media\/session-001\/clip_04\.mp4\?start=0&end=3\.5$/);
    // The open preview leaves the log card across the board's full width
    // (behind the modal, the board is hidden from assistive technology).
    const board = await page.locator(".processing-board").boundingBox();
    const notes = page.getByRole("heading", { name: "Live backend notes", includeHidden: true });
    const logCard = await page.locator(".processing-board > *", { has: notes }).boundingBox();
    expect(Math.abs(logCard!.width - board!.width)).toBeLessThan(2);
    await dialog.getByRole("button", { name: "Close preview" }).click();
    await expect(dialog).toHaveCount(0);

    await page.getByRole("button", { name: "Cancel" }).click();
    await expect(page.getByRole("alert").filter({ hasText: "Job cancelled." })).toBeVisible();
    const resumed = page.waitForResponse((answer) => answer.url().endsWith("/api/sessions/session-001/resume"));
    await page.getByRole("button", { name: "Resume remaining" }).click();
    const resumedId: string = (await (await resumed).json()).job.id;
    await expect(page.getByRole("alert").filter({ hasText: "Job cancelled." })).toHaveCount(0);
    const resumeCalls = (await (await request.get("/__control/requests")).json()).filter(
      (entry: { method: string; path: string }) => entry.method === "POST" && entry.path === "/api/sessions/session-001/resume",
    );
    expect(resumeCalls).toHaveLength(1);

    await advance(request, 2000 + 4 * 1500);
    await expect(page.locator(".processing-clip-row")).toHaveCount(2);
    await expect(page.locator(".processing-clip-row.is-completed")).toHaveCount(2);
    await expect(page.getByTestId("job-notices")).toContainText("centre crop");
    await expect(page.getByRole("button", { name: "Open library" })).toBeVisible();
    await expect(page.getByRole("button", { name: "Resume remaining" })).toHaveCount(0);
    const clips = await (await request.get("/api/sessions/session-001/clips")).json();
    // Not the session's own three highlights: clips of their own after those.
    expect(clips.clips.map((clip: { index: number }) => clip.index)).toEqual([4, 5, 6]);
    // The board follows the resumed render, a job of its own.
    expect(resumedId).not.toBe(first);
    const asked = ((await (await request.get("/__control/requests")).json()) as Array<{ path: string }>).map((entry) => entry.path);
    expect(asked).toContain(`/api/jobs/${resumedId}`);

    // The library opens on this render's session, not just on its list.
    await page.getByRole("button", { name: "Open library" }).click();
    await expect(page.getByRole("heading", { level: 1, includeHidden: true })).toHaveText("Clip library");
    const shown = page.getByRole("dialog", { name: "Clip preview" });
    await expect(shown.getByRole("heading", { level: 2 })).toHaveText(clips.clips[0].title);
    await expect(shown).toContainText(`Clip 1/${clips.clips.length}`);
  });

  test("stops following when scrolled up and jumps back to the latest line", async ({ page, request }) => {
    await request.post("/__control", { data: { jobs: [job(lines(1, 80))] } });
    await page.goto("/");
    await page.locator(".global-job-tracker").click();
    const panel = page.getByTestId("job-log");
    await expect(panel).toContainText("Step 80");
    await expect(page.getByText("Following")).toBeVisible();
    // The panel glides to its bottom first; a reader's scroll comes after.
    const distance = () => panel.evaluate((element) => element.scrollHeight - element.scrollTop - element.clientHeight);
    await expect.poll(distance).toBeLessThan(1);
    await panel.evaluate((element) => (element.scrollTop = element.scrollHeight - element.clientHeight - 49));
    await expect(page.getByRole("button", { name: "Jump to latest" })).toBeVisible();
    await panel.evaluate((element) => (element.scrollTop = element.scrollHeight - element.clientHeight - 48));
    await expect(page.getByText("Following")).toBeVisible();
    await panel.evaluate((element) => (element.scrollTop = 0));
    await page.getByRole("button", { name: "Jump to latest" }).click();
    await expect(page.getByText("Following")).toBeVisible();
    await expect.poll(distance).toBeLessThan(1);
  });

  for (const count of [1_000, 10_000]) {
    test(`opens on a ${count}-line log at its newest line, and glides only to lines that come while it is shown`, async ({ page, request }) => {
      await page.emulateMedia({ reducedMotion: "no-preference" });
      await page.addInitScript(watchLogPanel, { panel: '[data-testid="job-log"]', newest: `Step ${count}` });
      await request.post("/__control", { data: { jobs: [job(lines(1, count))] } });
      await page.goto("/");
      await page.locator(".global-job-tracker").click();
      const first = await firstLongFrame(page);
      // At the first frame that draws the log, not after a glide through it.
      expect(first).toMatchObject({ newestInView: true, fromBottom: 0 });
      expect(first.scrolls).not.toContain("smooth");
      await expect(page.getByText("Following")).toBeVisible();

      const before = await page.evaluate(() => (window as unknown as { __logScrolls: string[] }).__logScrolls.length);
      await request.post("/__control", { data: { jobs: [job(lines(1, count + 40))] } });
      const panel = page.getByTestId("job-log");
      await expect(panel.getByText(`Step ${count + 40}`, { exact: true })).toHaveCount(1);
      await expect.poll(() => panel.evaluate((element) => element.scrollHeight - element.scrollTop - element.clientHeight)).toBeLessThan(1);
      const later = await page.evaluate((from) => (window as unknown as { __logScrolls: string[] }).__logScrolls.slice(from), before);
      // Until lines come the panel keeps to its bottom as lines are measured;
      // from the first new line on it glides.
      expect(later).toContain("smooth");
      expect(later.slice(later.indexOf("smooth"))).not.toContain("instant");
      await expect(page.getByText("Following")).toBeVisible();
    });
  }

  test("keeps following while the panel glides down to new lines", async ({ page, request }) => {
    await page.emulateMedia({ reducedMotion: "no-preference" });
    await request.post("/__control", { data: { jobs: [job(lines(1, 40))] } });
    await page.goto("/");
    await page.locator(".global-job-tracker").click();
    const panel = page.getByTestId("job-log");
    await expect(panel).toContainText("Step 40");
    const distance = () => panel.evaluate((element) => element.scrollHeight - element.scrollTop - element.clientHeight);
    await expect.poll(distance).toBeLessThan(1);
    // Notes whether the board ever gave up following during the glide.
    await page.evaluate(() => {
      const seen = { left: false };
      Object.defineProperty(window, "__leftBottom", { value: seen });
      new MutationObserver(() => {
        if ([...document.querySelectorAll("button")].some((button) => button.textContent?.includes("Jump to latest"))) seen.left = true;
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await request.post("/__control", { data: { jobs: [job(lines(1, 200))] } });
    await expect(panel).toContainText("Step 200");
    await expect.poll(distance).toBeLessThan(1);
    await expect(page.getByText("Following")).toBeVisible();
    expect(await page.evaluate(() => (window as unknown as { __leftBottom: { left: boolean } }).__leftBottom.left)).toBe(false);
  });

  test("reads job answers off the page and hands each log line over once", async ({ page, request }) => {
    // Notes how many log lines each answer from the page's workers brings.
    await page.addInitScript(() => {
      const crossed: number[] = [];
      Object.defineProperty(window, "__crossed", { value: crossed });
      const Original = window.Worker;
      window.Worker = class extends Original {
        constructor(...args: ConstructorParameters<typeof Worker>) {
          super(...args);
          this.addEventListener("message", (event: MessageEvent) => {
            const parts = (event.data as { logs?: Array<{ lines: unknown[] }> }).logs;
            if (Array.isArray(parts)) crossed.push(parts.reduce((sum, part) => sum + part.lines.length, 0));
          });
        }
      };
    });
    const crossed = () => page.evaluate(() => (window as unknown as { __crossed: number[] }).__crossed.slice());
    await request.post("/__control", { data: { jobs: [job(lines(1, 40))] } });
    await page.goto("/");
    await page.locator(".global-job-tracker").click();
    const panel = page.getByTestId("job-log");
    await expect(panel).toContainText("Step 40");
    // The list keeps coming once a second; the log it holds crossed once.
    await expect.poll(async () => (await crossed()).length, { timeout: 60_000 }).toBeGreaterThanOrEqual(3);
    expect((await crossed()).reduce((sum, count) => sum + count, 0)).toBe(40);

    // A grown log brings only its new lines; a restarted one comes whole.
    await request.post("/__control", { data: { jobs: [job(lines(1, 55))] } });
    await expect(panel).toContainText("Step 55");
    expect((await crossed()).reduce((sum, count) => sum + count, 0)).toBe(55);
    await request.post("/__control", { data: { jobs: [job(["✓ Started again"])] } });
    await expect(panel).toContainText("Started again");
    await expect(panel).not.toContainText("Step 55");
    expect((await crossed()).reduce((sum, count) => sum + count, 0)).toBe(56);

    // Ended, the job leaves the list and the board asks for it on its own,
    // every second: its log crosses once more, whole, and then not again.
    await request.post("/__control", { data: { jobs: [{ ...job(["✓ Started again", "✓ All done"]), status: "complete" }] } });
    await expect(panel).toContainText("All done");
    const ended = (await crossed()).length;
    await expect.poll(async () => (await crossed()).length, { timeout: 60_000 }).toBeGreaterThanOrEqual(ended + 3);
    expect((await crossed()).reduce((sum, count) => sum + count, 0)).toBe(58);
    // None of them was read on the page: not the start's first read of the
    // list, nor the board's first read of the job as its code came.
    const readOnPage = await page.evaluate(() =>
      performance
        .getEntriesByType("resource")
        .map((entry) => new URL(entry.name).pathname)
        .filter((path) => path.startsWith("/api/jobs/")),
    );
    expect(readOnPage).toEqual([]);
  });

  test("asks for a running job once a second, through the active list", async ({ page, request }) => {
    await startJob(request, "/api/highlights/find", { url: "https://youtu.be/dQw4w9WgXcQ", num_clips: 2, subtitle_lang: "en", clip_duration: "30-60" });
    await openBoard(page);
    const asked = async () => {
      const log = (await (await request.get("/__control/requests")).json()) as Array<{ method: string; path: string }>;
      return {
        list: log.filter((entry) => entry.path === "/api/jobs/active").length,
        job: log.filter((entry) => entry.path === "/api/jobs/job-1").length,
      };
    };
    // The frame asks for the active list once a second: a clock for the count.
    // The running job comes with that list; asking for it as well would bring
    // its log two or three times a second.
    const before = await asked();
    await expect.poll(async () => (await asked()).list, { timeout: 60_000 }).toBeGreaterThanOrEqual(before.list + 5);
    const after = await asked();
    expect(after.job - before.job).toBeLessThanOrEqual(1);
  });

  test("drops a failed poll's error once the job answers again", async ({ page, request }) => {
    await startJob(request, "/api/highlights/find", { url: "https://youtu.be/dQw4w9WgXcQ", num_clips: 2, subtitle_lang: "en", clip_duration: "30-60" });
    await openBoard(page);
    // The board asks for the job itself once the frame's list stops bringing it.
    await request.post("/__control", {
      data: { fail: { "GET /api/jobs/active": { status: 503, error: "Database is locked" }, "GET /api/jobs/job-1": { status: 503, error: "Database is locked" } } },
    });
    await expect(page.getByTitle("Database is locked")).toBeVisible();
    await request.post("/__control/reset");
    await startJob(request, "/api/highlights/find", { url: "https://youtu.be/dQw4w9WgXcQ", num_clips: 2, subtitle_lang: "en", clip_duration: "30-60" });
    await advance(request, 1000);
    await expect(facts(page)).toContainText("prepare");
    await expect(page.getByTitle("Database is locked")).toHaveCount(0);
  });
});
