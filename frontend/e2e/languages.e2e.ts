import { expect, test, type Page } from "@playwright/test";
import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { en } from "../src/i18n/en";
import { id } from "../src/i18n/id";
import { ms } from "../src/i18n/ms";
import { zhCN } from "../src/i18n/zhCN";
import { blockOutside } from "./support";

const DIST = fileURLToPath(new URL("../dist/", import.meta.url));
const LANGUAGE_KEY = "quorvel.ui_language.v1";

// A text is found in built code whether the bundler kept it as it is or
// wrote its non-ASCII letters as \u escapes.
function holds(code: string, text: string): boolean {
  const escaped = JSON.stringify(text)
    .slice(1, -1)
    .replace(/[\u0080-\uffff]/g, (letter) => `\\u${letter.charCodeAt(0).toString(16).padStart(4, "0")}`);
  return code.includes(text) || code.toLowerCase().includes(escaped.toLowerCase());
}

test.describe("translation tables in the build", () => {
  const entryName = /<script type="module"[^>]*src="\/([^"]+)"/.exec(readFileSync(`${DIST}index.html`, "utf8"))?.[1];
  const assets = readdirSync(`${DIST}assets`).filter((name) => name.endsWith(".js"));
  const read = (file: string) => readFileSync(`${DIST}${file}`, "utf8");

  test("the start chunk holds English only; each other language is a chunk of its own", () => {
    expect(entryName).toBeTruthy();
    const entry = read(entryName!);
    const sample = "ui.createShortsOrManuallyCombineExactGameplay" as const;
    expect(holds(entry, en[sample])).toBe(true);
    // A text only pages show comes with the pages, in a chunk of its own.
    const pageText = en["dialog.deleteSessionBody"];
    expect(holds(entry, pageText)).toBe(false);
    expect(assets.filter((name) => holds(read(`assets/${name}`), pageText))).toHaveLength(1);
    for (const [code, table] of [["id", id], ["ms", ms], ["zh-CN", zhCN]] as const) {
      expect(holds(entry, table[sample]), `${code} in the start chunk`).toBe(false);
      const homes = assets.filter((name) => holds(read(`assets/${name}`), table[sample]));
      expect(homes, `${code} chunks`).toHaveLength(1);
      expect(`assets/${homes[0]}`).not.toBe(entryName);
    }
  });
});

// Every heading text the page shows, from its first paint on, in order.
async function recordHeadings(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const seen: string[] = [];
    (window as unknown as { __headings: string[] }).__headings = seen;
    new MutationObserver(() => {
      const text = document.querySelector("h1")?.textContent ?? "";
      if (text !== "" && seen[seen.length - 1] !== text) seen.push(text);
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
}
const headings = (page: Page) => page.evaluate(() => (window as unknown as { __headings: string[] }).__headings);

test.describe("the interface language", () => {
  test.beforeEach(async ({ context, request, page }) => {
    await blockOutside(context);
    await request.post("/__control/reset");
    await page.addInitScript((key) => window.localStorage.setItem(key, "zh-CN"), LANGUAGE_KEY);
    await recordHeadings(page);
  });

  test("a stored Chinese paints Chinese from the first frame", async ({ page, request }) => {
    await request.post("/__control", { data: { config: { theme: "system", ui_language: "zh-CN" } } });
    await page.goto("/");
    await expect(page.getByRole("heading", { level: 1 })).toHaveText(zhCN["ui.clipWorkflow"]);
    await expect(page.getByRole("navigation").getByRole("button", { name: zhCN["nav.home"] })).toBeVisible();
    expect(await headings(page)).toEqual([zhCN["ui.clipWorkflow"]]);
    await expect(page.locator("html")).toHaveAttribute("lang", "zh-CN");
  });

  test("a switch keeps the old language until the new table has arrived", async ({ page, request }) => {
    // The configured language differs from the stored one, so the page
    // switches once the settings have loaded; the Malay table comes late.
    await request.post("/__control", { data: { config: { theme: "system", ui_language: "ms" } } });
    // The Malay table is held until the test has seen the page ask for it
    // and still show Chinese meanwhile.
    let malayAsked = false;
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route(/\/assets\/ms-[^/]*\.js$/, async (route) => {
      malayAsked = true;
      await held;
      await route.continue();
    });
    await page.goto("/");
    await expect.poll(() => malayAsked).toBe(true);
    await expect(page.getByRole("heading", { level: 1 })).toHaveText(zhCN["ui.clipWorkflow"]);
    release();
    await expect(page.getByRole("heading", { level: 1 })).toHaveText(ms["ui.clipWorkflow"]);
    expect(await headings(page)).toEqual([zhCN["ui.clipWorkflow"], ms["ui.clipWorkflow"]]);
    await expect(page.getByRole("navigation").getByRole("button", { name: ms["nav.home"] })).toBeVisible();
    await expect(page.locator("html")).toHaveAttribute("lang", "ms");
    expect(await page.evaluate((key) => window.localStorage.getItem(key), LANGUAGE_KEY)).toBe("ms");
  });
});
