import { expect, test, type Page } from "@playwright/test";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { blockOutside, loadWithUpdateState, nextHelperPhase, pretendShell, rail, shellCalls } from "./support";

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/ui-frame/", import.meta.url));

test.beforeAll(() => mkdirSync(SCREENSHOT_DIR, { recursive: true }));

test.beforeEach(async ({ context, request, page }) => {
  await blockOutside(context);
  await request.post("/__control/reset");
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.emulateMedia({ reducedMotion: "reduce" });
});

const heading = (page: Page) => page.getByRole("heading", { level: 1 });

test.describe("the frame in a plain browser", () => {
  test("starts on Home with an idle queue and moves between pages", async ({ page }) => {
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto("/");
    await expect(heading(page)).toHaveText("Clip workflow");
    await expect(page.getByRole("status", { name: "Status indicators" })).toContainText("Queue idle");
    await expect(page.getByRole("button", { name: "Collapse sidebar" })).toHaveAttribute("aria-expanded", "true");
    await expect(rail(page).getByRole("button", { name: "Home" })).toHaveAttribute("aria-current", "page");

    for (const [item, title] of [
      ["Sessions", "Sessions"],
      ["Library", "Clip library"],
      ["Caption Studio", "Caption Studio"],
      ["Settings", "Settings"],
      ["Home", "Clip workflow"],
    ]) {
      await rail(page).getByRole("button", { name: item }).click();
      await expect(heading(page)).toHaveText(title);
      await expect(rail(page).getByRole("button", { name: item })).toHaveAttribute("aria-current", "page");
    }
    await rail(page).getByRole("button", { name: "Caption Studio" }).click();
    await expect(page.locator(".page")).toHaveClass(/editor-page/);
    await page.screenshot({ path: `${SCREENSHOT_DIR}frame-light.png`, animations: "disabled" });
    expect(errors).toEqual([]);
  });

  test("keeps the rail collapsed across a reload", async ({ page }) => {
    await page.goto("/");
    await page.getByRole("button", { name: "Collapse sidebar" }).click();
    await expect(page.getByTestId("app-root")).toHaveClass(/rail-collapsed/);
    await page.reload();
    const toggle = page.getByRole("button", { name: "Expand sidebar" });
    await expect(toggle).toHaveAttribute("aria-expanded", "false");
    await expect(page.getByTestId("app-root")).toHaveClass(/rail-collapsed/);
    expect(await page.evaluate(() => localStorage.getItem("quorvel.sidebarCollapsed"))).toBe("1");
    await toggle.click();
    await expect(page.getByTestId("app-root")).not.toHaveClass(/rail-collapsed/);
    expect(await page.evaluate(() => localStorage.getItem("quorvel.sidebarCollapsed"))).toBe("0");
  });

  test("the collapsed rail shows a label on hover that goes with the page, also when the page changes under a resting pointer", async ({ page }) => {
    await page.setViewportSize({ width: 1180, height: 760 });
    await page.goto("/");
    await page.getByRole("button", { name: "Collapse sidebar" }).click();
    await expect(page.getByTestId("app-root")).toHaveClass(/rail-collapsed/);
    const home = rail(page).getByRole("button", { name: "Home" });
    const tip = page.locator(".rail-tooltip");
    // No label of the host toolkit's own, which would outlive the page.
    await expect(rail(page).locator(".rail-item[title], .rail-toggle[title]")).toHaveCount(0);
    await expect(tip).toHaveCount(0);

    await home.hover();
    await expect(tip).toHaveText("Home");
    // Beside the rail, over no other item.
    const [tipBox, railBox, sessionsBox] = await Promise.all([tip.boundingBox(), rail(page).boundingBox(), rail(page).getByRole("button", { name: "Sessions" }).boundingBox()]);
    expect(tipBox!.x).toBeGreaterThanOrEqual(railBox!.x + railBox!.width);
    expect(tipBox!.y + tipBox!.height).toBeLessThanOrEqual(sessionsBox!.y + 2);

    // Another page comes with no pointer or key event (as an action of
    // assistive technology does): the pointer still rests on Home, the label goes.
    await page.evaluate(() => {
      const library = [...document.querySelectorAll<HTMLButtonElement>(".rail-item")].find((item) => item.textContent?.trim() === "Library");
      library!.click();
    });
    await expect(heading(page)).toHaveText("Clip library");
    expect(await home.evaluate((item) => item.matches(":hover"))).toBe(true);
    await expect(tip).toHaveCount(0);
    // The next movement on Home shows it again; leaving takes it away.
    const box = (await home.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2 + 3, box.y + box.height / 2);
    await expect(tip).toHaveText("Home");
    await page.mouse.move(railBox!.x + railBox!.width + 300, 400);
    await expect(tip).toHaveCount(0);

    // By keyboard: the focused item shows its label; a key press puts it away.
    await home.focus();
    await page.keyboard.press("Tab");
    await expect(tip).toHaveText("Sessions");
    await page.keyboard.press("Enter");
    await expect(heading(page)).toHaveText("Sessions");
    await expect(tip).toHaveCount(0);
  });

  test("takes language and theme from the settings and keeps them across a reload", async ({ page, request }) => {
    await request.post("/__control", { data: { config: { theme: "midnight", ui_language: "zh" } } });
    await page.goto("/");
    await expect(heading(page)).toHaveText("片段工作流");
    await expect(page.locator("html")).toHaveClass("dark theme-midnight");
    await expect(page.locator("html")).toHaveAttribute("lang", "zh-CN");

    // With the settings not answering, the stored choices still paint the page.
    await request.post("/__control", { data: { hang: ["/api/config"] } });
    await page.reload();
    await expect(heading(page)).toHaveText("片段工作流");
    await expect(page.locator("html")).toHaveClass("dark theme-midnight");

    await request.post("/__control/reset");
    await request.post("/__control", { data: { config: { theme: "sakura", ui_language: "id" } } });
    await page.reload();
    await expect(heading(page)).toHaveText("Alur kerja klip");
    await expect(page.locator("html")).toHaveClass("theme-sakura");
    await page.getByRole("button", { name: "Ciutkan bilah samping" }).click();
    await page.screenshot({ path: `${SCREENSHOT_DIR}frame-sakura-id-collapsed.png`, animations: "disabled" });
  });

  test("a warm page opens without the loading placeholder, and every page opens at its top", async ({ page }) => {
    await page.setViewportSize({ width: 1280, height: 560 });
    await page.goto("/");
    await expect(heading(page)).toHaveText("Clip workflow");
    await page.waitForFunction(
      (names) => names.every((name) => performance.getEntriesByType("resource").some((entry) => entry.name.includes(`/${name}-`))),
      ["CaptionStudio", "Library", "Sessions", "Settings"],
    );
    await page.evaluate(() => {
      const seen = { placeholder: false };
      (window as unknown as { seen: typeof seen }).seen = seen;
      new MutationObserver(() => {
        if (document.querySelector(".page-loading-placeholder")) seen.placeholder = true;
      }).observe(document.body, { childList: true, subtree: true });
    });
    for (const [item, title] of [
      ["Settings", "Settings"],
      ["Sessions", "Sessions"],
      ["Library", "Clip library"],
      ["Caption Studio", "Caption Studio"],
      ["Home", "Clip workflow"],
    ]) {
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      await rail(page).getByRole("button", { name: item }).click();
      await expect(heading(page)).toHaveText(title);
      // What the page's first frame shows: the frame resets the scroll just
      // before it paints, after the commit that draws the heading.
      const shown = await page.evaluate(
        () => new Promise<number[]>((resolve) => requestAnimationFrame(() => resolve([window.scrollY, document.querySelector(".page")!.scrollTop]))),
      );
      expect(shown, item).toEqual([0, 0]);
    }
    expect(await page.evaluate(() => (window as unknown as { seen: { placeholder: boolean } }).seen.placeholder)).toBe(false);
  });

  test("fetches every page module after the first render without showing it", async ({ page }) => {
    const fetched = new Set<string>();
    page.on("request", (request) => {
      const match = /\/assets\/([A-Za-z]+)-[^/]*\.js$/.exec(request.url());
      if (match) fetched.add(match[1]);
    });
    await page.goto("/");
    // Pages that share controls Home does not use bring shared chunks too.
    await expect
      .poll(() => [...fetched])
      .toEqual(expect.arrayContaining(["CaptionStudio", "Highlights", "Library", "Processing", "Sessions", "Settings"]));
    await expect(heading(page)).toHaveText("Clip workflow");
  });

  test("the error panel opens Settings on the tab that helps, the rail on its default tab", async ({ page, request }) => {
    await request.post("/__control", {
      data: { fail: { "GET /api/dependencies": { status: 500, error: "[Errno 28] No space left on device" } } },
    });
    await page.goto("/");
    await page.getByRole("button", { name: "Open Settings" }).click();
    await expect(heading(page)).toHaveText("Settings");
    await expect(page.getByRole("tab", { selected: true })).toHaveText("Output");
    await rail(page).getByRole("button", { name: "Home" }).click();
    await rail(page).getByRole("button", { name: "Settings" }).click();
    await expect(heading(page)).toHaveText("Settings");
    await expect(page.getByRole("tab", { selected: true })).toHaveText("General");
  });

  test("the update banner opens the update tab and can ignore a version", async ({ page, request }) => {
    const ready = { state: "READY", current_version: "0.2.2", target_version: "0.3.0", changelog: [], progress: { downloaded: 0 } };
    await request.post("/__control", { data: { answers: { "GET /api/update/state": ready } } });
    await page.goto("/");
    const banner = page.getByRole("button", { name: "Version 0.3.0 is ready to install. You are on 0.2.2." });
    await banner.click();
    await expect(page.getByRole("tab", { selected: true })).toHaveText("Software update");
    await page.getByRole("button", { name: "Ignore this version" }).click();
    await expect(banner).toHaveCount(0);
    await loadWithUpdateState(page, () => page.reload());
    await expect(heading(page)).toHaveText("Clip workflow");
    await expect(banner).toHaveCount(0);
  });

  test("follows the running job, counts the queue and opens it", async ({ page, request }) => {
    await request.post("/__control", {
      data: {
        jobs: [
          { id: "r1", kind: "process_clips", status: "running", progress: 0.42, message: "Rendering clip 2 of 3" },
          { id: "h1", kind: "find_highlights", status: "queued", progress: 0 },
          { id: "p1", kind: "facecam_preview", status: "running" },
        ],
      },
    });
    await page.addInitScript(() => localStorage.setItem("quorvel.activeJobId", "r1"));
    await page.goto("/");
    const tracker = page.getByRole("button", { name: "Open Rendering clips progress, 42 percent" });
    await expect(tracker).toContainText("Rendering clip 2 of 3");
    await expect(page.locator(".global-job-queued")).toHaveText("+1 queued");
    await tracker.click();
    await expect(heading(page)).toHaveText("Processing");

    await request.post("/__control", {
      data: {
        jobs: [
          { id: "r1", kind: "process_clips", status: "complete", progress: 1 },
          { id: "h1", kind: "find_highlights", status: "running", progress: 0.1 },
        ],
      },
    });
    await expect(page.getByRole("button", { name: "Open AI analysis progress, 10 percent" })).toBeVisible();
    expect(await page.evaluate(() => localStorage.getItem("quorvel.activeJobId"))).toBe("h1");
  });
});

// Until the backend has been silent for about a minute the client keeps
// retrying; the page clock runs those waits at once.
async function waitOutRetries(page: Page, until: () => Promise<boolean>) {
  await expect
    .poll(
      async () => {
        await page.clock.fastForward(1_000);
        return until();
      },
      { timeout: 90_000, intervals: [20] },
    )
    .toBe(true);
}

test.describe("a backend that is down", () => {
  const networkTitle = "Couldn't reach Quorvel's backend.";

  // Once the backend answers again (the frame's poll hears it first), the
  // page reads again by itself and the panel goes.
  test("shows the network error panel, which goes by itself once the backend answers again", async ({ page, request }) => {
    await request.post("/__control", { data: { down: true } });
    await page.clock.install();
    await page.goto("/");
    await expect(heading(page)).toHaveText("Clip workflow");
    await waitOutRetries(page, () => page.getByText(networkTitle).isVisible());
    const panel = page.getByRole("alert").filter({ hasText: networkTitle });
    await expect(panel).toContainText("Quorvel's background service is not answering.");
    await expect(panel.getByRole("button", { name: "Restart backend" })).toHaveCount(0);
    await page.screenshot({ path: `${SCREENSHOT_DIR}network-error-browser.png`, animations: "disabled" });

    await expect(panel.getByRole("button", { name: "Retry" })).toBeVisible();

    await request.post("/__control", { data: { down: false } });
    await expect(page.getByText(networkTitle)).toHaveCount(0);
    await expect(page.getByRole("alert")).toHaveCount(0);
  });

  test("inside the shell, Restart backend brings it back and the panel clears", async ({ page, request, context }) => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    await pretendShell(page, {
      restarts: [
        { ok: false, state: "child_exited", detail: "exit code 3", waited_ms: 700 },
        { ok: true, state: "healthy", detail: "", waited_ms: 850 },
      ],
    });
    await request.post("/__control", { data: { down: true } });
    await page.clock.install();
    await page.goto("/");
    await waitOutRetries(page, () => page.getByText(networkTitle).isVisible());
    const panel = page.getByRole("alert").filter({ hasText: networkTitle });
    const restart = panel.getByRole("button", { name: "Restart backend" });

    // A backend that exits at once: the panel asks for the startup log, which
    // the shell cannot save here, and with the backend away there is no
    // support log to copy either.
    await restart.click();
    await expect(panel.getByText(/^The backend stopped right after it started\./)).toHaveAttribute("title", "exit code 3");
    await panel.getByRole("button", { name: "Save startup log to Desktop" }).click();
    await expect(panel.getByText("Could not save the file. Use “Copy startup log” instead.")).toBeVisible();
    await page.screenshot({ path: `${SCREENSHOT_DIR}network-error-restart-failed.png`, animations: "disabled" });

    // The next restart brings it back: Home reads again by itself, and the
    // panel goes with what it said.
    await restart.click();
    await expect(page.getByText(networkTitle)).toHaveCount(0);
    await expect(page.getByRole("alert")).toHaveCount(0);

    // With the backend answering, the support log is copied where the shell
    // cannot save it.
    await rail(page).getByRole("button", { name: "Settings" }).click();
    await page.getByRole("tab", { name: "Runtime", exact: true }).click();
    await page.getByRole("button", { name: "Save startup log to Desktop" }).click();
    await expect(page.getByText("Copied. Paste it into your message to support.")).toBeVisible();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toContain("[shell] backend started");
    const calls = await shellCalls(page);
    expect(calls.filter(([name]) => name === "restart_backend")).toHaveLength(2);
    expect(calls.filter(([name]) => name === "scrape_startup_logs")).toHaveLength(2);
    expect(calls.filter(([name]) => name === "set_download_dir")[0]).toEqual(["set_download_dir", { path: null }]);
  });
});

test.describe("a portrait touch tablet", () => {
  test.use({ hasTouch: true, isMobile: true });

  test("shows the desktop layout scaled inside a frame", async ({ page }) => {
    await page.setViewportSize({ width: 1000, height: 1800 });
    await page.goto("/");
    const frame = page.locator("iframe.desktop-preview-frame");
    await expect(frame).toHaveAttribute("title", "Quorvel desktop window");
    await expect(page.getByTestId("app-root")).toHaveCount(0);
    await expect(page.frameLocator("iframe.desktop-preview-frame").getByTestId("app-root")).toBeVisible();
    // Turned to landscape, the same tablet gets the normal layout.
    await page.setViewportSize({ width: 1100, height: 800 });
    await expect(page.getByTestId("app-root")).toBeVisible();
    await expect(frame).toHaveCount(0);
  });
});

test.describe("the update-helper fragment", () => {
  test("shows the update view without loading the settings, and the app when the fragment goes", async ({ page, request }) => {
    await page.goto("/#update-helper");
    await expect(page.getByText("Quorvel Update")).toBeVisible();
    await expect(page.getByRole("progressbar")).toHaveAttribute("aria-valuetext", "Applying update...");
    await expect(page.getByText("Applying update...")).toBeVisible();
    const asked = (await (await request.get("/__control/requests")).json()) as Array<{ path: string }>;
    expect(asked.filter((entry) => entry.path.startsWith("/api/config"))).toEqual([]);
    await page.evaluate(() => (window.location.hash = ""));
    await expect(page.getByTestId("app-root")).toBeVisible();
    await expect(heading(page)).toHaveText("Clip workflow");
  });

  test("follows the helper inside the shell until it has finished", async ({ page }) => {
    await pretendShell(page, {
      helperPhases: [
        { phase: "applying", message: "Replacing files" },
        { phase: "checking", message: "Waiting for the backend" },
        { phase: "installed", message: "Version 0.3.0 is running" },
      ],
    });
    await page.goto("/#update-helper");
    await expect(page.getByText("Applying update...")).toBeVisible();
    await nextHelperPhase(page);
    await expect(page.getByText("Checking the new version...")).toBeVisible();
    await page.screenshot({ path: `${SCREENSHOT_DIR}update-helper.png`, animations: "disabled" });
    await nextHelperPhase(page);
    const done = page.getByText("Update installed. Opening Quorvel...");
    await expect(done).toHaveAttribute("title", "Version 0.3.0 is running");
    await expect(page.getByRole("progressbar")).toHaveCount(0);
  });
});
