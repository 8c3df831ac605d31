import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { advance, loadWithUpdateState, pretendShell, rail, releaseRestart, requests, shellCalls, startFresh, type ShellScript } from "./support";

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/update/", import.meta.url));

test.beforeAll(() => mkdirSync(SCREENSHOT_DIR, { recursive: true }));

test.beforeEach(startFresh);

const control = (request: APIRequestContext, update: Record<string, unknown>) => request.post("/__control", { data: { update } });
const section = (page: Page) => page.getByTestId("software-update");

async function openUpdateTab(page: Page) {
  await page.goto("/");
  await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: "Settings" }).click();
  await page.getByRole("tab", { name: "Software update" }).click();
  await expect(section(page)).toBeVisible();
}
const button = (page: Page, name: string) => section(page).getByRole("button", { name, exact: true });

async function updateRequests(request: APIRequestContext) {
  const all = (await (await request.get("/__control/requests")).json()) as Array<{ method: string; path: string; body?: unknown }>;
  return all.filter((entry) => entry.path.startsWith("/api/update/") && entry.method === "POST");
}

test("the update tab checks, downloads with progress, cancels, downloads again and steps aside", async ({ page, request }) => {
  await openUpdateTab(page);
  await expect(section(page).getByTestId("installed-version")).toHaveText("0.2.2");
  await expect(section(page)).toContainText("Up to date");
  await expect(section(page)).toContainText("You are running the latest version of Quorvel.");

  await button(page, "Check for updates").click();
  await expect(section(page)).toContainText("Quorvel 0.2.2 to 0.3.0");
  await expect(section(page).getByRole("listitem")).toHaveText([
    "Faster highlight search on long videos.",
    "Caption styles keep their fonts after a restart.",
  ]);
  await expect(section(page)).toContainText("Includes an FFmpeg update.");
  await expect(section(page)).toContainText("Download: 48.0 MB");
  await page.screenshot({ path: `${SCREENSHOT_DIR}available.png`, fullPage: true });

  await button(page, "Update now").click();
  await expect(section(page)).toContainText("Downloading update...");
  await expect(button(page, "Checking...")).toBeDisabled();
  await advance(request, 3000);
  await expect(section(page)).toContainText("24.0 MB / 48.0 MB");
  await expect(section(page).getByRole("progressbar", { name: "Progress" })).toHaveAttribute("aria-valuenow", "50");
  await page.screenshot({ path: `${SCREENSHOT_DIR}downloading.png`, fullPage: true });

  await button(page, "Cancel").click();
  await expect(button(page, "Update now")).toBeEnabled();
  await expect(button(page, "Check for updates")).toBeEnabled();
  await expect(section(page)).not.toContainText("Downloading update...");

  await button(page, "Update now").click();
  await expect(section(page)).toContainText("Downloading update...");
  await advance(request, 6000);
  await expect(section(page)).toContainText("Checking the download...");
  await advance(request, 1000);
  await expect(section(page)).toContainText("48.0 MB downloaded. Restart to install.");
  await expect(section(page)).toContainText("Update ready");
  await expect(button(page, "Check for updates")).toBeEnabled();
  // A plain browser cannot restart into the new version.
  await expect(button(page, "Restart now")).toBeDisabled();
  await expect(section(page)).toContainText("Restarting only works in the Quorvel desktop app.");

  await button(page, "Later").click();
  await expect(button(page, "Restart now")).toHaveCount(0);
  await openUpdateTab(page);
  await expect(button(page, "Restart now")).toBeVisible();

  const posts = await updateRequests(request);
  expect(posts.map((entry) => entry.path)).toEqual([
    "/api/update/check",
    "/api/update/download",
    "/api/update/cancel",
    "/api/update/download",
  ]);
  expect(posts.every((entry) => entry.body === undefined)).toBe(true);
});

test("a failed request shows the backend's text and keeps the offer", async ({ page, request }) => {
  await control(request, { state: "AVAILABLE" });
  await request.post("/__control", { data: { fail: { "POST /api/update/download": { status: 507, error: "The disk is full." } } } });
  await openUpdateTab(page);
  await button(page, "Update now").click();
  await expect(section(page).getByRole("alert")).toHaveText("The disk is full.");
  await expect(button(page, "Update now")).toBeEnabled();
});

const startFailed = "Quorvel could not start the install from here. Close Quorvel, open it again, then retry.";
const alert = (page: Page) => section(page).getByRole("alert");

test("Restart now hands the prepared install to the shell", async ({ page, request }) => {
  await pretendShell(page);
  await control(request, { state: "READY" });
  await openUpdateTab(page);
  await button(page, "Restart now").click();
  // The pretend shell knows no install command: the section says the install
  // did not start, and only that (not the shell's refusal), and
  // leaves the backend alone, which still answers.
  await expect(alert(page)).toHaveText(startFailed);
  const calls = await shellCalls(page);
  expect(calls.filter(([name]) => name === "restart_backend")).toEqual([]);
  const [install] = calls.filter(([name]) => name === "install_update");
  expect(install[1]).toEqual({ mode: "helper", installer: null, installerSha256: null, updateId: expect.stringMatching(/^stand-in-0\.3\.0-/) });
});

// An update ready to install, which the shell refuses after it stopped the
// backend; the tab open on it.
async function readyForARefusedInstall(page: Page, request: APIRequestContext, script: ShellScript) {
  await pretendShell(page, { installRefusal: "the downloaded installer is missing: /nonexistent/setup.sh", ...script });
  await control(request, { state: "READY" });
  await request.post("/__control", {
    data: { answers: { "POST /api/update/prepare-install": { mode: "shell", installer: "/nonexistent/setup.sh", update_id: "zz1" } } },
  });
  await openUpdateTab(page);
}

// The shell stops the backend before it refuses an install; the section
// restarts it, and says that the install did not start whatever that gave,
// in its own sentence alone.
for (const [outcome, restart, answers] of [
  ["comes back", { ok: true, state: "healthy", detail: "", waited_ms: 900 }, true],
  ["cannot be started", { ok: false, state: "child_exited", detail: "the sidecar exited with code 3", waited_ms: 700 }, false],
] as const) {
  test(`a refused install stops the backend, which the section restarts and which ${outcome}`, async ({ page, request }) => {
    await readyForARefusedInstall(page, request, { restarts: [restart] });
    await button(page, "Restart now").click();
    await expect(alert(page)).toHaveText(startFailed);
    await expect(button(page, "Restart now")).toBeEnabled();
    if (answers) await page.screenshot({ path: `${SCREENSHOT_DIR}restart-refused.png`, fullPage: true });
    const calls = await shellCalls(page);
    expect(calls.map(([name]) => name).filter((name) => name !== "set_download_dir")).toEqual(["install_update", "restart_backend"]);
    const health = await page.evaluate(() =>
      fetch("/api/health").then(
        (response) => response.ok,
        () => false,
      ),
    );
    expect(health).toBe(answers);
  });
}

// The update commands under the rule for commands whose answer is lost:
// the state is read again when they settle, and what it shows is followed.
for (const loss of ["cut", 503] as const) {
  test(`Update now whose answer is lost (${loss}) follows the download the backend started`, async ({ page, request }) => {
    await control(request, { state: "AVAILABLE" });
    await openUpdateTab(page);
    await request.post("/__control", { data: { lose: { "POST /api/update/download": loss } } });
    await button(page, "Update now").click();
    await expect(section(page)).toContainText("Downloading update...");
    await expect(alert(page)).toHaveCount(0);
    await advance(request, 3000);
    await expect(section(page)).toContainText("24.0 MB / 48.0 MB");
    await advance(request, 3000);
    await expect(section(page)).toContainText("Checking the download...");
    await advance(request, 1000);
    await expect(section(page)).toContainText("48.0 MB downloaded. Restart to install.");
    expect((await updateRequests(request)).map((entry) => entry.path)).toEqual(["/api/update/download"]);
  });

  test(`Cancel whose answer is lost (${loss}) shows the offer the backend is back to`, async ({ page, request }) => {
    await control(request, { state: "AVAILABLE" });
    await openUpdateTab(page);
    await button(page, "Update now").click();
    await expect(section(page)).toContainText("Downloading update...");
    await request.post("/__control", { data: { lose: { "POST /api/update/cancel": loss } } });
    await button(page, "Cancel").click();
    await expect(button(page, "Update now")).toBeEnabled();
    await expect(section(page)).not.toContainText("Downloading update...");
    await expect(alert(page)).toHaveCount(0);
  });
}

test("Update now whose answer is lost while the state cannot be read: the section keeps asking, a second press sends nothing, and the download shows once a read lands", async ({ page, request }) => {
  await control(request, { state: "AVAILABLE" });
  await openUpdateTab(page);
  // Every read of the state fails from the moment the download is asked for.
  let failing = false;
  page.on("request", (sent) => {
    if (sent.method() === "POST" && sent.url().endsWith("/api/update/download")) failing = true;
  });
  await page.route("**/api/update/state", (route) =>
    failing ? route.fulfill({ status: 503, contentType: "application/json", body: '{"error":"Service unavailable"}' }) : route.fallback(),
  );
  await request.post("/__control", { data: { lose: { "POST /api/update/download": "cut" } } });
  await button(page, "Update now").click();
  // No read can tell how it ended: one line says so, and no error claims it failed.
  const untold = section(page).getByTestId("update-outcome-untold");
  await expect(untold).toBeVisible();
  await expect(alert(page)).toHaveCount(0);
  // The backend downloads meanwhile; the offer on screen is the last state read.
  await button(page, "Update now").click();
  await expect(untold).toBeVisible();
  await expect(alert(page)).toHaveCount(0);
  await expect(section(page)).not.toContainText("There is no update to download.");
  failing = false;
  await expect(section(page)).toContainText("Downloading update...");
  await expect(alert(page)).toHaveCount(0);
  expect((await updateRequests(request)).map((entry) => entry.path)).toEqual(["/api/update/download"]);
});

// No read can tell how the check ended: the section says so in one line and
// leaves the button free, rather than "Checking..." for as long as the
// reads fail; it reads on, and shows the state once a read lands.
test("Check for updates whose answer is lost while every state read fails: the button is free, with one line saying so", async ({ page, request }) => {
  await openUpdateTab(page);
  await expect(section(page)).toContainText("Up to date");
  await request.post("/__control", {
    data: { lose: { "POST /api/update/check": "cut" }, fail: { "GET /api/update/state": { status: 500, error: "Update state unavailable" } } },
  });
  await button(page, "Check for updates").click();
  // Free once the check's own answer is known to be lost.
  await expect.poll(async () => (await requests(request)).some((entry) => entry.path === "/api/update/check" && entry.lost === "cut")).toBe(true);
  await expect(button(page, "Check for updates")).toBeEnabled();
  await expect(section(page).getByRole("button", { name: "Checking..." })).toHaveCount(0);
  const untold = section(page).getByTestId("update-outcome-untold");
  await expect(untold).toHaveText("Quorvel cannot tell yet how this ended: the answer was lost and the update state could not be read. What is shown is the last state read; try again in a moment.");
  await expect(alert(page)).toHaveCount(0);
  // The reads go on meanwhile, and fail.
  const reads = async () => (await requests(request)).filter((entry) => entry.method === "GET" && entry.path === "/api/update/state" && entry.status === 500).length;
  const failedSoFar = await reads();
  await expect.poll(reads).toBeGreaterThan(failedSoFar);
  await expect(button(page, "Check for updates")).toBeEnabled();
  await page.screenshot({ path: `${SCREENSHOT_DIR}check-outcome-untold.png`, fullPage: true });
  // The stand-in as it started: its state reads answer again.
  await request.post("/__control/reset");
  await expect(untold).toHaveCount(0);
  await expect(section(page)).toContainText("You are running the latest version of Quorvel.");
});

// The shell stops the backend and refuses the install; its restart takes a
// while. The section says so while it happens and keeps the refusal where
// it is found again; a restart the user asks for elsewhere meanwhile fails,
// and what it said goes once the backend answers.
test("a refused install whose backend restart is slow: said while it happens, kept for the tab, and the other restart's failure goes once the backend is back", async ({ page, request }) => {
  await readyForARefusedInstall(page, request, {
    holdFirstRestart: true,
    restarts: [
      { ok: true, state: "healthy", detail: "", waited_ms: 20_000 },
      { ok: false, state: "failed", detail: "another restart is already running", waited_ms: 0 },
    ],
  });
  await button(page, "Restart now").click();
  await expect(alert(page)).toHaveText(startFailed);
  await expect(section(page).getByRole("status")).toHaveText("Starting Quorvel's backend again...");
  await expect(button(page, "Restart now")).toBeDisabled();
  await page.screenshot({ path: `${SCREENSHOT_DIR}restart-refused-restoring.png`, fullPage: true });

  await rail(page).getByRole("button", { name: "Sessions" }).click();
  await page.getByRole("button", { name: "Restart backend" }).click();
  const notRestarted = page.getByText("Could not restart the backend. Close Quorvel completely and open it again.");
  await expect(notRestarted).toBeVisible();
  await releaseRestart(page);
  await expect(notRestarted).toHaveCount(0);

  await rail(page).getByRole("button", { name: "Settings" }).click();
  await page.getByRole("tab", { name: "Software update" }).click();
  await expect(alert(page)).toHaveText(startFailed);
  await expect(section(page).getByRole("status")).toHaveCount(0);
  await expect(button(page, "Restart now")).toBeEnabled();
  await page.screenshot({ path: `${SCREENSHOT_DIR}restart-refused-found-again.png`, fullPage: true });
  // The next action ends it.
  await button(page, "Check for updates").click();
  await expect(alert(page)).toHaveCount(0);
});

// Answers once with `body` in place of the backend's, then lets the backend
// answer again; `served` resolves when the odd answer has been given.
async function answerOnceWith(page: Page, method: string, path: string, body: string): Promise<{ served: Promise<void> }> {
  let given: () => void = () => {};
  const served = new Promise<void>((done) => (given = done));
  let first = true;
  await page.route(`**${path}`, async (route) => {
    if (route.request().method() !== method || !first) return route.fallback();
    first = false;
    await route.fulfill({ status: 200, contentType: "application/json", body });
    given();
  });
  return { served };
}

test("a poll answered with no update state during a download keeps the download shown and follows it on", async ({ page, request }) => {
  await control(request, { state: "AVAILABLE" });
  await openUpdateTab(page);
  await button(page, "Update now").click();
  await expect(section(page)).toContainText("Downloading update...");
  const { served } = await answerOnceWith(page, "GET", "/api/update/state", '{"ok":true}');
  await served;
  // The next read comes as before, and lands.
  await page.waitForResponse((answer) => answer.url().endsWith("/api/update/state") && answer.status() === 200);
  await expect(section(page).getByTestId("installed-version")).toHaveText("0.2.2");
  await expect(section(page)).toContainText("Downloading update...");
  await expect(section(page)).not.toContainText("Could not read the installed version");
  await expect(alert(page)).toHaveCount(0);
  await advance(request, 6000);
  await expect(section(page)).toContainText("Checking the download...");
  await advance(request, 1000);
  await expect(section(page)).toContainText("48.0 MB downloaded. Restart to install.");
});

for (const [name, body] of [
  ["{ok: true}", '{"ok":true}'],
  ["null", "null"],
] as const) {
  test(`Check for updates answered with ${name} says so and keeps the version shown`, async ({ page }) => {
    await openUpdateTab(page);
    await expect(section(page)).toContainText("Up to date");
    const { served } = await answerOnceWith(page, "POST", "/api/update/check", body);
    await button(page, "Check for updates").click();
    await served;
    await expect(alert(page)).toHaveText("Quorvel's backend sent an unexpected response.");
    await expect(section(page).getByTestId("installed-version")).toHaveText("0.2.2");
    await expect(section(page)).toContainText("Up to date");
    await expect(section(page)).toContainText("You are running the latest version of Quorvel.");
    await expect(button(page, "Check for updates")).toBeEnabled();
    if (body === "null") await page.screenshot({ path: `${SCREENSHOT_DIR}check-unreadable.png`, fullPage: true });
  });
}

test("the rail banner follows the update state and the ignored version", async ({ page, request }) => {
  const banner = page.locator(".update-banner");
  await loadWithUpdateState(page, () => page.goto("/"));
  await expect(page.getByRole("heading", { level: 1 })).toHaveText("Clip workflow");
  await expect(banner).toHaveCount(0);

  await control(request, { state: "AVAILABLE" });
  await page.reload();
  await expect(banner.getByRole("button", { name: "Version 0.3.0 is available. You are on 0.2.2." })).toBeVisible();

  await control(request, { state: "READY" });
  await page.reload();
  const main = banner.getByRole("button", { name: "Version 0.3.0 is ready to install. You are on 0.2.2." });
  await expect(main).toBeVisible();
  await page.screenshot({ path: `${SCREENSHOT_DIR}banner.png` });
  await main.click();
  await expect(page.getByRole("heading", { level: 1 })).toHaveText("Settings");
  await expect(page.getByRole("tab", { name: "Software update" })).toHaveAttribute("aria-selected", "true");
  await expect(section(page)).toContainText("48.0 MB downloaded. Restart to install.");

  await banner.getByRole("button", { name: "Ignore this version" }).click();
  await expect(banner).toHaveCount(0);
  await loadWithUpdateState(page, () => page.reload());
  await expect(page.getByRole("heading", { level: 1 })).toBeVisible();
  await expect(banner).toHaveCount(0);

  await control(request, { offer: { version: "0.4.0" }, state: "AVAILABLE" });
  await page.reload();
  await expect(banner.getByRole("button", { name: "Version 0.4.0 is available. You are on 0.2.2." })).toBeVisible();
});

test("a banner click while Settings is open switches to the update tab, every time", async ({ page, request }) => {
  await control(request, { state: "READY" });
  await page.goto("/");
  await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: "Settings" }).click();
  const main = page.locator(".update-banner").getByRole("button", { name: /^Version 0\.3\.0 is ready to install/ });
  for (const from of ["Runtime", "Advanced"]) {
    await page.getByRole("tab", { name: from }).click();
    await expect(page.getByRole("tab", { name: from })).toHaveAttribute("aria-selected", "true");
    await main.click();
    await expect(page.getByRole("tab", { name: "Software update" })).toHaveAttribute("aria-selected", "true");
    await expect(section(page)).toContainText("48.0 MB downloaded. Restart to install.");
  }
});
