import { expect, test, type Page } from "@playwright/test";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { blockOutside } from "./support";

const THEMES = ["system", "light", "dark", "sakura", "lavender", "mint", "sky", "midnight", "slate"];
const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/ui-controls/", import.meta.url));

let blocked: string[] = [];
test.beforeEach(async ({ context, request }) => {
  blocked = await blockOutside(context);
  await request.post("/__control/reset");
});

test.describe("shared controls in every theme", () => {
  test.beforeAll(() => mkdirSync(SCREENSHOT_DIR, { recursive: true }));

  for (const theme of THEMES) {
    test(`controls render in ${theme}`, async ({ page }) => {
      await page.setViewportSize({ width: 820, height: 900 });
      await page.emulateMedia({ colorScheme: "dark", reducedMotion: "reduce" });
      await page.goto(`/__gallery/?theme=${theme}`);
      await expect(page.getByTestId("health")).toHaveText("backend: fake");
      const classes = await page.evaluate(() => document.documentElement.className);
      const expected: Record<string, string> = {
        system: "dark",
        light: "",
        dark: "dark",
        midnight: "dark theme-midnight",
        slate: "dark theme-slate",
      };
      expect(classes).toBe(expected[theme] ?? `theme-${theme}`);
      const shadow = await page.getByRole("button", { name: "primary" }).evaluate((el) => getComputedStyle(el).boxShadow);
      expect(shadow).toMatch(/-2px 2px 0px 0px/);
      await page.getByTestId("gallery").screenshot({ path: `${SCREENSHOT_DIR}${theme}.png`, animations: "disabled" });
    });
  }

  test("the select opens below its trigger without moving the page", async ({ page }) => {
    await page.setViewportSize({ width: 820, height: 500 });
    await page.goto("/__gallery/?theme=light");
    await page.evaluate(() => window.scrollTo(0, 200));
    const trigger = page.getByRole("combobox", { name: "Theme" });
    await trigger.scrollIntoViewIfNeeded();
    const before = await page.evaluate(() => window.scrollY);
    // While the list is open the kit hides the rest of the page from the
    // accessibility tree, so measure the trigger first.
    const triggerBox = (await trigger.boundingBox())!;
    await trigger.click();
    await expect(page.getByRole("option", { name: "Dark" })).toBeVisible();
    await page.waitForTimeout(100);
    expect(await page.evaluate(() => window.scrollY)).toBe(before);
    const listBox = (await page.getByRole("listbox").boundingBox())!;
    expect(listBox.y).toBeGreaterThanOrEqual(triggerBox.y + triggerBox.height);
    await page.getByRole("option", { name: "Dark" }).click();
    await expect(page.getByRole("combobox", { name: "Theme" })).toHaveText("Dark");
  });
});

test.describe("the built page", () => {
  test("shows the frame and asks nothing outside the machine but the web font", async ({ page, context }) => {
    const outside: string[] = [];
    page.on("requestfailed", (req) => {
      if (!new URL(req.url()).hostname.match(/^(127\.0\.0\.1|localhost)$/)) outside.push(new URL(req.url()).hostname);
    });
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto("/");
    await expect(page.getByTestId("app-root")).toContainText("Quorvel");
    expect(errors).toEqual([]);
    expect(new Set(outside)).toEqual(new Set(outside.filter((host) => host.startsWith("fonts."))));
    void context;
  });

  for (const [stored, classes] of [
    ["midnight", "dark theme-midnight"],
    ["dark mode", ""],
    ["blue", "theme-blue"],
  ]) {
    test(`boot script applies a stored ${JSON.stringify(stored)} before the app runs`, async ({ page, request }) => {
      // The settings never arrive, so only the stored theme can paint the page.
      await request.post("/__control", { data: { hang: ["/api/config"] } });
      await page.addInitScript((value) => window.localStorage.setItem("quorvel.theme", value), stored);
      const errors: string[] = [];
      page.on("pageerror", (error) => errors.push(error.message));
      await page.goto("/");
      await expect(page.getByTestId("app-root")).toBeVisible();
      expect(await page.evaluate(() => document.documentElement.className)).toBe(classes);
      expect(errors).toEqual([]);
    });
  }

  test("serves the caption fonts and their licences", async ({ request }) => {
    for (const path of ["/fonts/DejaVuSans.ttf", "/fonts/CrimsonPro-BoldItalic.ttf"]) {
      const answer = await request.get(path);
      expect(answer.status()).toBe(200);
      expect(answer.headers()["content-type"]).toBe("font/ttf");
    }
    const readme = await (await request.get("/fonts/README.md")).text();
    expect(readme).toMatch(/YesevaOne-Regular\.ttf .*\| `[0-9a-f]{64}` \|/);
    expect((await request.get("/fonts/licenses/DejaVu-BITSTREAM.txt")).status()).toBe(200);
  });
});

test.describe("fake backend contract", () => {
  test("answers the shell origin's preflight and marks its answers", async ({ request }) => {
    const preflight = await request.fetch("/api/config", {
      method: "OPTIONS",
      headers: { Origin: "quorvel://app", "Access-Control-Request-Method": "POST", "Access-Control-Request-Headers": "content-type" },
    });
    expect(preflight.status()).toBe(204);
    expect(preflight.headers()["access-control-allow-origin"]).toBe("quorvel://app");
    expect(preflight.headers()["access-control-allow-methods"]).toContain("DELETE");
    const health = await request.get("/api/health", { headers: { Origin: "quorvel://app" } });
    expect(await health.text()).toContain('"runtime_kind"');
    expect(health.headers()["access-control-allow-origin"]).toBe("quorvel://app");
    const foreign = await request.get("/api/health", { headers: { Origin: "http://elsewhere.test" } });
    expect(foreign.headers()["access-control-allow-origin"]).toBeUndefined();
  });

  test("can be told to fail and to hang", async ({ page, request }) => {
    await request.post("/__control", { data: { fail: { "/api/health": 503 }, hang: ["/api/sessions"] } });
    await page.goto("/__gallery/?theme=light");
    await expect(page.getByTestId("health")).toHaveText("Fake backend failure for GET /api/health");
    const hung = await page.evaluate(async () => {
      const controller = new AbortController();
      setTimeout(() => controller.abort(), 300);
      try {
        await fetch("/api/sessions", { signal: controller.signal });
        return "answered";
      } catch {
        return "hung";
      }
    });
    expect(hung).toBe("hung");
  });
});

// A test's own page route that ends (its `times` spent, or all removed) while
// the page's other requests are being routed: Playwright then passes those on
// by itself, and none may fail the test, go unanswered or leave the machine.
test.describe("the tests' own routing", () => {
  const ENDINGS = [
    { name: "a page route spent by its times", end: async () => {}, times: 1 },
    { name: "page routes all removed", end: (page: Page) => page.unrouteAll({ behavior: "wait" }), times: undefined },
  ];
  for (const ending of ENDINGS) {
    test(`${ending.name} while other requests are routed`, async ({ page }) => {
      await page.goto("/api/health");
      // Six lanes of reads, as many as the browser keeps connections, for as long as the routes come and go.
      const lanes = page.evaluate(() => {
        const flow = window as unknown as { stopLanes: boolean };
        flow.stopLanes = false;
        const lane = async (n: number) => {
          const statuses = new Set<number>();
          while (!flow.stopLanes) statuses.add((await fetch(`/api/jobs/active?lane=${n}`)).status);
          return [...statuses];
        };
        return Promise.all([0, 1, 2, 3, 4, 5].map(lane));
      });
      for (let round = 0; round < 40; round++) {
        await page.route((url) => url.pathname === "/api/health", (route) => route.fulfill({ json: { round } }), { times: ending.times });
        expect(await page.evaluate(() => fetch("/api/health").then((answer) => answer.json()))).toEqual({ round });
        await ending.end(page);
      }
      expect(await page.evaluate(() => fetch("https://outside.test/").then(() => "reached", () => "refused"))).toBe("refused");
      await page.evaluate(() => ((window as unknown as { stopLanes: boolean }).stopLanes = true));
      expect((await lanes).flat()).toEqual([200, 200, 200, 200, 200, 200]);
      expect(blocked).toEqual(["https://outside.test"]);
    });
  }
});
