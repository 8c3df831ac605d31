import { expect, test } from "@playwright/test";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { startRfbServer } from "./rfb-server.mjs";
import { blockOutside } from "./support";

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/library/", import.meta.url));

let rfb: Awaited<ReturnType<typeof startRfbServer>>;

// The contrast ratio of two opaque CSS colours in rgb() form.
function contrast(first: string, second: string): number {
  const luminance = (colour: string) => {
    const [r, g, b] = (colour.match(/[\d.]+/g) ?? []).slice(0, 3).map((part) => {
      const value = Number(part) / 255;
      return value <= 0.03928 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(first), luminance(second)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}

test.beforeAll(async () => {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  rfb = await startRfbServer();
});
test.afterAll(() => rfb?.close());

test.beforeEach(async ({ context, request, page }) => {
  await blockOutside(context);
  await request.post("/__control/reset");
  await request.post("/__control", { data: { library: { vncPort: rfb.port } } });
  rfb.events.length = 0;
  await page.setViewportSize({ width: 1440, height: 900 });
});

test.describe("studio accounts and their login viewer", () => {
  test("adds an account and finishes its login on the remote screen", async ({ page, context, request }) => {
    await page.goto("/");
    await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: "Settings" }).click();
    await page.getByRole("tab", { name: "YouTube", exact: true }).click();
    await expect(page.getByTestId("youtube-account-main")).toContainText("Authenticated");

    await page.getByRole("textbox", { name: "Account ID" }).fill("second");
    await page.getByRole("textbox", { name: "Label" }).fill("Second channel");
    const popup = context.waitForEvent("page");
    await page.getByRole("button", { name: "Add & login manually" }).click();
    const viewer = await popup;
    await expect(viewer).toHaveURL(/\/youtube-login\?token=login-1-second$/);
    await expect(viewer.getByTestId("login-status")).toHaveText("Starting Chrome for Google sign-in...");
    await expect(page.getByTestId("youtube-account-second")).toContainText("Second channel");

    await request.post("/__control/advance", { data: { ms: 1_000 } });
    await expect(viewer.getByText(/^Connected to Chrome on /)).toBeVisible();
    await expect(viewer.getByText("second", { exact: true })).toBeVisible();
    await expect.poll(() => rfb.events.some((event) => event.type === "updateRequest" && event.incremental === 0)).toBe(true);
    expect(rfb.events.slice(0, 3)).toEqual([
      { type: "version", version: "RFB 003.008" },
      { type: "security", chosen: 1 },
      { type: "clientInit", shared: 0 },
    ]);
    // The remote picture arrived: the blue bar at its top is drawn.
    const canvas = viewer.getByTestId("login-screen").locator("canvas");
    await expect
      .poll(() =>
        canvas.evaluate((element: HTMLCanvasElement) => Array.from(element.getContext("2d")!.getImageData(10, 10, 1, 1).data.slice(0, 3))),
      )
      .toEqual([66, 133, 244]);
    await canvas.click();
    await viewer.keyboard.press("a");
    await expect.poll(() => rfb.events.some((event) => event.type === "key" && event.keysym === 0x61 && event.down === 1)).toBe(true);
    expect(rfb.events.some((event) => event.type === "pointer")).toBe(true);
    // The page fills the window to its right edge: no scrollbar gutter.
    expect(
      await viewer.getByTestId("page-youtube-login").evaluate((main) => window.innerWidth - main.getBoundingClientRect().right),
    ).toBe(0);
    await viewer.screenshot({ path: `${SCREENSHOT_DIR}login-viewer.png` });
    // The finish button stands out from the dark header as a button, and its
    // text from the button.
    const finish = viewer.getByRole("button", { name: "Finish and verify login" });
    const colours = await finish.evaluate((button) => {
      const style = getComputedStyle(button);
      return { fill: style.backgroundColor, text: style.color, header: getComputedStyle(button.closest("header")!).backgroundColor };
    });
    expect(colours.fill).not.toMatch(/^rgba\(.*, 0\)$/);
    expect(contrast(colours.fill, colours.header)).toBeGreaterThanOrEqual(3);
    expect(contrast(colours.fill, colours.text)).toBeGreaterThanOrEqual(4.5);

    const closed = viewer.waitForEvent("close");
    await viewer.getByRole("button", { name: "Finish and verify login" }).click();
    await expect(viewer.getByRole("heading", { name: "Login successful" })).toBeVisible();
    await closed;
    await expect(page.getByTestId("youtube-account-second")).toContainText("Authenticated");
    await page.screenshot({ path: `${SCREENSHOT_DIR}youtube-accounts.png`, fullPage: true });
  });

  test("ends at once without a token and when the session is unknown", async ({ page }) => {
    await page.goto("/youtube-login");
    await expect(page.getByRole("heading", { name: "Login session ended" })).toBeVisible();
    await expect(page.getByText("Missing login session token").first()).toBeVisible();
    await page.goto("/youtube-login?token=nope");
    await expect(page.getByRole("heading", { name: "Login session ended" })).toBeVisible();
    await expect(page.getByTestId("login-status")).toHaveText("Login session not found");
  });

  // A failed poll says nothing about the login: the viewer goes on as it
  // was, and only the backend saying it does not know the login ends it,
  // with every part of the view agreeing.
  test("goes on through failed polls and ends, all of it, when the backend no longer knows the login", async ({ page, request }) => {
    const started = await (await request.post("/api/youtube/studio/accounts/main/login", { data: {} })).json();
    await page.goto(started.login_session.viewer_path);
    await request.post("/__control/advance", { data: { ms: 1_000 } });
    const finish = page.getByRole("button", { name: "Finish and verify login" });
    await expect(finish).toBeVisible();
    await expect(page.getByText(/^Connected to Chrome on /)).toBeVisible();

    let failed = 0;
    const sessionRead = /\/api\/youtube\/studio\/login-sessions\/[^/]+$/;
    await page.route(sessionRead, async (route) => {
      failed += 1;
      if (failed % 2 === 1) await route.fulfill({ status: 500, body: "" });
      else await route.abort("connectionreset");
    });
    await expect.poll(() => failed, { timeout: 20_000 }).toBeGreaterThanOrEqual(3);
    await expect(finish).toBeVisible();
    await expect(page.getByText("Login session ended")).toHaveCount(0);
    await expect(page.getByTestId("login-screen")).toBeVisible();

    // A handler still answering a read when it is taken away would leave that
    // read to the next handler as well: it is waited for.
    await page.unrouteAll({ behavior: "wait" });
    await page.route(sessionRead, (route) =>
      route.fulfill({ status: 404, contentType: "application/json", body: JSON.stringify({ error: "Login session not found" }) }),
    );
    await expect(page.getByRole("heading", { name: "Login session ended" })).toBeVisible({ timeout: 15_000 });
    await expect(page.getByTestId("login-status")).toHaveText("Login session not found");
    await expect(finish).toHaveCount(0);
    await expect(page.getByText(/^Connected to Chrome on /)).toHaveCount(0);
  });
});
