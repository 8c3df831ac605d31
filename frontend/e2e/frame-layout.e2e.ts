import { expect, test, type Page } from "@playwright/test";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { blockOutside } from "./support";

// The frame at each width step, in a language with short labels and one with
// long ones, with a running job and one queued behind it in the top bar and an
// update in the rail, the things that crowd it most. Each run refreshes the screenshot set.
const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/frame/", import.meta.url));
const WIDTHS = [1440, 1180, 1100, 920, 760, 600];
const LANGUAGES = [
  { code: "en", title: "Clip workflow" },
  { code: "ms", title: "Aliran kerja klip" },
];

test.beforeAll(() => mkdirSync(SCREENSHOT_DIR, { recursive: true }));

test.beforeEach(async ({ context, request, page }) => {
  await blockOutside(context);
  await request.post("/__control/reset");
  await page.emulateMedia({ reducedMotion: "reduce" });
});

async function openFrame(page: Page, request: import("@playwright/test").APIRequestContext, language: string, width: number) {
  await request.post("/__control", {
    data: {
      config: { ui_language: language },
      jobs: [
        { id: "r1", kind: "process_clips", status: "running", progress: 0.42, message: "Rendering clip 2 of 3" },
        { id: "h1", kind: "find_highlights", status: "queued", progress: 0 },
      ],
      answers: {
        "GET /api/update/state": { state: "AVAILABLE", current_version: "0.2.2", target_version: "0.3.0", changelog: [], progress: { downloaded: 0 } },
      },
    },
  });
  await page.addInitScript(() => localStorage.setItem("quorvel.activeJobId", "r1"));
  await page.setViewportSize({ width, height: 800 });
  await page.goto("/");
  await expect(page.locator(".global-job-tracker")).toBeVisible();
  await expect(page.locator(".update-banner")).toBeVisible();
  await page.evaluate(() => document.fonts.ready);
}

// Every fault of the frame that shows at this width, as readable lines.
function frameFaults(page: Page, collapsed: boolean) {
  return page.evaluate((collapsed) => {
    const faults: string[] = [];
    const box = (element: Element) => element.getBoundingClientRect();
    const one = (selector: string) => {
      const element = document.querySelector(selector);
      if (!element) throw new Error(`no ${selector}`);
      return element as HTMLElement;
    };
    const shown = (element: HTMLElement) => element.getClientRects().length > 0 && getComputedStyle(element).clip === "auto";
    const width = window.innerWidth;

    for (const label of document.querySelectorAll<HTMLElement>(".rail-item-label, .rail-brand-text, .update-banner-copy strong")) {
      if (shown(label) && label.scrollWidth > label.clientWidth) {
        faults.push(`"${label.textContent}" is cut: ${label.scrollWidth} px in ${label.clientWidth} px`);
      }
    }

    const rail = box(one(".rail"));
    for (const part of document.querySelectorAll<HTMLElement>(".update-banner, .update-banner-main, .update-banner-ignore")) {
      const inner = box(part);
      if (inner.left < rail.left - 0.5 || inner.right > rail.right + 0.5) {
        faults.push(`${part.className} spans ${inner.left}-${inner.right} outside the rail ${rail.left}-${rail.right}`);
      }
      if (part.scrollWidth > part.clientWidth) faults.push(`${part.className} overflows: ${part.scrollWidth} px in ${part.clientWidth} px`);
    }

    const topbar = one(".topbar");
    if (width <= 860) {
      const band = box(topbar).top - rail.bottom;
      const gap = parseFloat(getComputedStyle(one(".app-shell")).rowGap);
      if (band > gap + 0.5) faults.push(`${band} px between the rail strip and the top bar (gap ${gap} px)`);
    }

    const tracker = box(one(".global-job-tracker"));
    if (width <= 960) {
      // Its row: the tracker, after the queued badge when that shares the row.
      const style = getComputedStyle(topbar);
      const inside = topbar.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      const badge = document.querySelector(".global-job-queued");
      const badgeBox = badge ? box(badge) : null;
      const start = badgeBox && badgeBox.top < tracker.bottom && tracker.top < badgeBox.bottom ? badgeBox.left : tracker.left;
      if (tracker.right - start < inside - 0.5) faults.push(`the tracker's row is ${tracker.right - start} px wide in a ${inside} px top bar`);
    } else if (tracker.width < 309.5 || tracker.width > 460.5) {
      faults.push(`the tracker is ${tracker.width} px wide`);
    }

    const heading = one("h1");
    const headingStyle = getComputedStyle(heading);
    if (headingStyle.fontSize !== "30px" || headingStyle.lineHeight !== "40px") {
      faults.push(`h1 is ${headingStyle.fontSize} on ${headingStyle.lineHeight}`);
    }
    const title = box(heading);
    const icon = box(one(".topbar-title svg"));
    if (title.height > 40.5) faults.push(`the title takes ${title.height} px: more than one line`);
    if (icon.bottom <= title.top || title.bottom <= icon.top) faults.push("the top-bar icon and the title are on different lines");
    if (heading.scrollWidth > heading.clientWidth) faults.push(`the title is cut: ${heading.scrollWidth} px in ${heading.clientWidth} px`);

    const ignore = one(".update-banner-ignore");
    const cross = box(one(".update-banner-ignore svg"));
    const button = box(ignore);
    const crossX = cross.left + cross.width / 2 - (button.left + button.width / 2);
    const crossY = cross.top + cross.height / 2 - (button.top + button.height / 2);
    if (collapsed) {
      if (Math.abs(crossX) > 1 || Math.abs(crossY) > 1) faults.push(`the ignore × is ${crossX}, ${crossY} px off the button's centre`);
    } else if (width >= 861 && width <= 979) {
      // The narrow rail stacks the × above its label, like the items' icons.
      if (Math.abs(crossX) > 1) faults.push(`the ignore × is ${crossX} px off the button's middle`);
    } else {
      const label = box(one(".update-banner-ignore-label"));
      if (cross.bottom <= label.top || label.bottom <= cross.top) faults.push("the ignore × is not beside its label");
    }
    return faults;
  }, collapsed);
}

for (const { code, title } of LANGUAGES) {
  test.describe(`the frame in ${code}`, () => {
    for (const width of WIDTHS) {
      test(`at ${width} px keeps every part whole and in place`, async ({ page, request }) => {
        await openFrame(page, request, code, width);
        await expect(page.getByRole("heading", { level: 1 })).toHaveText(title);
        await page.screenshot({ path: `${SCREENSHOT_DIR}frame-${code}-${width}.png`, fullPage: true, animations: "disabled" });
        expect(await frameFaults(page, false)).toEqual([]);
      });
    }

    test("with the rail collapsed centres the update banner's parts", async ({ page, request }) => {
      await page.addInitScript(() => localStorage.setItem("quorvel.sidebarCollapsed", "1"));
      await openFrame(page, request, code, 1180);
      await expect(page.getByTestId("app-root")).toHaveClass(/rail-collapsed/);
      await page.screenshot({ path: `${SCREENSHOT_DIR}frame-${code}-1180-collapsed.png`, fullPage: true, animations: "disabled" });
      expect(await frameFaults(page, true)).toEqual([]);
    });
  });
}
