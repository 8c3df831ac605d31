import { expect, test, type APIRequestContext, type Locator, type Page } from "@playwright/test";
import { mkdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { manySessions } from "./stand-in/sessionRecords.mjs";
import { advance, rail, startFresh, stillBox } from "./support";

// Every modal of the interface, held to the same rules: the keyboard stays
// inside while it is open and goes back to the control that opened it, Escape
// closes it, a press that closes it never reaches what it covered, and a long
// unbroken title keeps the confirmation's buttons inside the panel and the
// window.

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/", import.meta.url));
const PLAYER_STAND_IN = fileURLToPath(new URL("./player-stand-in.js", import.meta.url));
const reviewSession = JSON.parse(readFileSync(new URL("./fixtures/review-session.json", import.meta.url), "utf8"));

test.beforeEach(async ({ context, request, page }) => {
  await startFresh({ context, request, page });
  await page.addInitScript({ path: PLAYER_STAND_IN });
  // Every press the page's own code could see: what reaches the document
  // and does not start inside the modal under test.
  await page.addInitScript(() => {
    const reached: string[] = [];
    (window as unknown as { __reachedBehind: string[] }).__reachedBehind = reached;
    for (const type of ["pointerdown", "mousedown", "pointerup", "mouseup", "click", "dblclick"]) {
      document.addEventListener(
        type,
        (event) => {
          const target = event.target as Element | null;
          if (!target?.closest?.("[data-under-test]")) reached.push(`${type} on ${target?.tagName ?? "?"}.${(target as HTMLElement | null)?.className ?? ""}`);
        },
        true,
      );
    }
  });
});

interface ModalCase {
  name: string;
  role: "dialog" | "alertdialog";
  label: string | RegExp;
  // Brings the page to where the modal opens, and gives the control that
  // opens it.
  opener: (page: Page, request: APIRequestContext) => Promise<Locator>;
  // Controls that close it (by their accessible names), the backdrop last.
  closers: string[];
  // The control that has focus first, when a Part names one.
  firstFocus?: string;
  // It shows a video with the browser's own controls.
  player?: true;
}

const sessionRow = (page: Page, title: string) => page.locator(".status-row", { hasText: title });
const clipCard = (page: Page, title: string) =>
  page.getByRole("checkbox").filter({ has: page.getByRole("heading", { name: title, exact: true }) });

async function openSessions(page: Page) {
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Sessions" }).click();
  await expect(page.getByRole("heading", { name: "Recent sessions" })).toBeVisible();
}

async function openReview(page: Page, request: APIRequestContext) {
  await request.post("/__control", { data: { sessions: reviewSession } });
  await openSessions(page);
  await page.getByRole("button", { name: "View" }).first().click();
  await expect(page.getByRole("heading", { name: "Select clips" })).toBeVisible();
}

const onReviewCard = (title: string, button: string | RegExp) => async (page: Page, request: APIRequestContext) => {
  await openReview(page, request);
  return clipCard(page, title).getByRole("button", { name: button });
};

async function openLibraryPreview(page: Page) {
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Library" }).click();
  const card = page.getByRole("button", { name: /Creator podcast: best moments/ });
  await expect(card).toBeVisible();
  return card;
}

async function inLibraryPreview(page: Page) {
  await (await openLibraryPreview(page)).click();
  const preview = page.getByRole("dialog", { name: "Clip preview" });
  await expect(preview).toBeVisible();
  return preview;
}

const MODALS: ModalCase[] = [
  {
    name: "the session deletion",
    role: "alertdialog",
    label: "Delete session?",
    opener: async (page) => {
      await openSessions(page);
      return sessionRow(page, "Demo session").getByRole("button", { name: "Delete" });
    },
    closers: ["Cancel", "Close confirmation", "backdrop"],
    firstFocus: "Cancel",
  },
  {
    name: "the session diagnostics",
    role: "dialog",
    label: "Session diagnostics",
    opener: async (page, request) => {
      const summary = () => ({ created_at: "2026-12-14 10:00", clips_processed: 1, clips_total: 2, last_job_status: "error" });
      await request.post("/__control", { data: { sessions: manySessions(2, { prefix: "logged", title: (i: number) => `Logged session ${i}`, summary }) } });
      await openSessions(page);
      return sessionRow(page, "Logged session 1").getByRole("button", { name: "Logs" });
    },
    closers: ["Close", "backdrop"],
  },
  {
    name: "the board's clip preview",
    role: "dialog",
    label: "A",
    opener: async (page, request) => {
      await request.post("/api/highlights/find", { data: { url: "https://youtu.be/dQw4w9WgXcQ", num_clips: 2, subtitle_lang: "en", clip_duration: "30-60" } });
      await advance(request, 4000);
      await request.post("/api/clips/process", {
        data: {
          url: "https://youtu.be/dQw4w9WgXcQ",
          session_dir: "/data/sessions/session-001",
          highlights: [{ start_time: "00:00:00,000", end_time: "00:00:03,500", title: "A" }, { start_time: "00:00:04,000", end_time: "00:00:07,500", title: "B" }],
        },
      });
      await page.goto("/");
      await page.locator(".global-job-tracker").click();
      await advance(request, 5000);
      const row = page.locator(".processing-clip-row").first();
      await expect(row).toHaveClass(/is-completed/);
      return row.getByRole("button", { name: "Preview" });
    },
    closers: ["Close preview", "backdrop"],
    player: true,
  },
  {
    name: "the segment player",
    role: "dialog",
    label: "Preview clip",
    opener: onReviewCard("Captions stay aligned", "Preview clip"),
    closers: ["Close preview", "backdrop"],
  },
  {
    name: "the transcript editor",
    role: "dialog",
    label: "Edit clip captions",
    opener: onReviewCard("Testing the new editor", "Transcript"),
    closers: ["Apply text", "Cancel", "Close", "backdrop"],
  },
  {
    name: "the clip removal",
    role: "alertdialog",
    label: "Remove clip?",
    opener: onReviewCard("Testing the new editor", /^Remove/),
    closers: ["Cancel", "backdrop"],
    firstFocus: "Cancel",
  },
  {
    name: "the library's clip preview",
    role: "dialog",
    label: "Clip preview",
    opener: openLibraryPreview,
    closers: ["Close preview", "backdrop"],
    player: true,
  },
  {
    name: "the library's clip deletion",
    role: "alertdialog",
    label: "Delete clip?",
    opener: async (page) => (await inLibraryPreview(page)).getByRole("button", { name: "Delete clip" }),
    closers: ["Cancel", "Close confirmation", "backdrop"],
    firstFocus: "Cancel",
  },
  {
    name: "the thumbnail preview",
    role: "dialog",
    label: "Automatic thumbnail preview",
    opener: async (page) => (await inLibraryPreview(page)).getByRole("button", { name: "Preview thumbnail" }),
    closers: ["Close thumbnail preview", "backdrop"],
  },
  {
    name: "the experimental upload notice",
    role: "alertdialog",
    label: "YouTube upload is experimental",
    opener: async (page) => {
      await inLibraryPreview(page);
      return page.locator(".library-youtube-footer button").last();
    },
    closers: ["Cancel", "backdrop"],
    firstFocus: "Cancel",
  },
  {
    name: "the creator profile deletion",
    role: "alertdialog",
    label: "Delete creator profile?",
    opener: async (page, request) => {
      const stored = (await (await request.get("/__control/config")).json()) as Record<string, unknown>;
      const profiles = [{ id: "main-1", name: "Main", updated_at: "2026-01-02T03:04:05.000Z", settings: { caption_template: "bold" } }];
      await request.post("/__control", { data: { config: { ...stored, creator_profiles: profiles } } });
      await page.goto("/");
      await rail(page).getByRole("button", { name: "Settings" }).click();
      await page.getByRole("button", { name: /^Creator profiles/ }).click();
      return page.getByRole("button", { name: "Delete profile Main" });
    },
    closers: ["Cancel", "backdrop"],
    firstFocus: "Cancel",
  },
];

// The whole name: the library's preview is named "Loading clip preview"
// until its clip is there.
const modalOf = (page: Page, modal: ModalCase) => page.getByRole(modal.role, { name: modal.label, exact: true });

async function openModal(page: Page, request: APIRequestContext, modal: ModalCase) {
  const opener = await modal.opener(page, request);
  await opener.click();
  const shown = modalOf(page, modal);
  await expect(shown).toBeVisible();
  return { opener, shown };
}

const focusInside = (dialog: Locator) => dialog.evaluate((element) => element.contains(document.activeElement));

// The full-window layer the modal sits on (the dialog itself, where it is
// its own backdrop), marked for the probe and for presses on it.
async function backdropOf(page: Page, dialog: Locator) {
  await dialog.evaluate((element) => {
    for (const marked of document.querySelectorAll("[data-under-test]")) marked.removeAttribute("data-under-test");
    let layer: Element | null = element;
    while (layer && getComputedStyle(layer).position !== "fixed") layer = layer.parentElement;
    (layer ?? element).setAttribute("data-under-test", "");
  });
  return page.locator("[data-under-test]");
}

async function close(page: Page, dialog: Locator, closer: string, clicks: 1 | 2) {
  if (closer === "backdrop") {
    // A corner of the backdrop, away from the panel.
    const overlay = await backdropOf(page, dialog);
    if (clicks === 2) await overlay.dblclick({ position: { x: 4, y: 4 } });
    else await overlay.click({ position: { x: 4, y: 4 } });
    return;
  }
  const control = dialog.getByRole("button", { name: closer, exact: true });
  if (clicks === 2) await control.dblclick();
  else await control.click();
}

test.describe("every modal", () => {
  for (const modal of MODALS) {
    test(`${modal.name}: Tab and Shift+Tab stay inside, Escape and every close hand focus back`, async ({ page, request }) => {
      const { opener, shown } = await openModal(page, request, modal);
      if (modal.firstFocus) await expect(shown.getByRole("button", { name: modal.firstFocus, exact: true })).toBeFocused();
      await expect.poll(() => focusInside(shown)).toBe(true);
      const stops = await shown.evaluate((element) => element.querySelectorAll("button, input, select, textarea, a[href], [tabindex]").length);
      for (const key of ["Tab", "Shift+Tab"]) {
        for (let step = 0; step < stops + 2; step += 1) {
          await page.keyboard.press(key);
          expect(await focusInside(shown), `${key} ${step + 1}`).toBe(true);
        }
      }
      await page.keyboard.press("Escape");
      await expect(shown).toHaveCount(0);
      await expect(opener).toBeFocused();

      for (const closer of modal.closers) {
        await opener.click();
        await expect(shown).toBeVisible();
        await close(page, shown, closer, 1);
        await expect(shown, closer).toHaveCount(0);
        if (closer !== "Apply text") await expect(opener, closer).toBeFocused();
      }
    });

    test(`${modal.name}: a double click on what closes it lands nothing behind`, async ({ page, request }) => {
      const { opener } = await openModal(page, request, modal);
      for (const [index, closer] of modal.closers.entries()) {
        if (index > 0) await opener.click();
        const shown = modalOf(page, modal);
        await expect(shown).toBeVisible();
        await backdropOf(page, shown);
        await page.evaluate(() => ((window as unknown as { __reachedBehind: string[] }).__reachedBehind.length = 0));
        await close(page, shown, closer, 2);
        await expect(shown).toHaveCount(0);
        expect(await page.evaluate(() => (window as unknown as { __reachedBehind: string[] }).__reachedBehind), closer).toEqual([]);
      }
    });
  }
});

// Keys pressed inside a video's own controls never reach the page, so Escape
// could not close the modal from there. Each way a user can put focus into
// the player leaves it where keys are heard.
async function paused(video: Locator) {
  await video.evaluate(async (element: HTMLVideoElement) => {
    if (element.readyState < 1) await new Promise((loaded) => element.addEventListener("loadedmetadata", loaded, { once: true }));
    element.pause();
  });
}

// A press on the player's play button, at the left end of its control bar:
// the press still plays or pauses the video (a short one may have ended).
async function pressPlayButton(page: Page, video: Locator) {
  await video.evaluate((element) => {
    const heard = window as unknown as { __heard: boolean; __stopHearing?: AbortController };
    heard.__stopHearing?.abort();
    heard.__stopHearing = new AbortController();
    heard.__heard = false;
    for (const name of ["play", "pause"]) element.addEventListener(name, () => (heard.__heard = true), { signal: heard.__stopHearing.signal });
  });
  // The panel's other parts may still be coming in and moving the player.
  const box = await stillBox(video);
  await page.mouse.click(box.x + 20, box.y + box.height - 30);
  await expect.poll(() => page.evaluate(() => (window as unknown as { __heard: boolean }).__heard)).toBe(true);
}

// The panel's tab stops next to the video, marked: the one before it and the
// one after it (the panel's first when the video is its last).
const markStopsAround = (video: Locator) =>
  video.evaluate((element) => {
    const panel = element.closest(".modal-panel")!;
    const stops = [...panel.querySelectorAll<HTMLElement>("button, input, select, textarea, a[href], video, [tabindex]")].filter(
      (stop) => stop.tabIndex >= 0 && !(stop as HTMLButtonElement).disabled && stop.checkVisibility(),
    );
    const at = stops.indexOf(element);
    stops[(at - 1 + stops.length) % stops.length].setAttribute("data-stop-before", "");
    stops[(at + 1) % stops.length].setAttribute("data-stop-after", "");
  });

const WAYS_INTO_THE_PLAYER: Array<{ way: string; enter: (page: Page, video: Locator) => Promise<void> }> = [
  {
    way: "a press on its play button",
    enter: async (page, video) => {
      await paused(video);
      await pressPlayButton(page, video);
    },
  },
  {
    // The first press must not leave focus on the video itself either: from
    // there the second would take it into the controls unannounced.
    way: "a press on its play button, then another",
    enter: async (page, video) => {
      await paused(video);
      await pressPlayButton(page, video);
      await pressPlayButton(page, video);
    },
  },
  {
    way: "Tab onto it and on",
    enter: async (page, video) => {
      await markStopsAround(video);
      await page.locator("[data-stop-before]").focus();
      await page.keyboard.press("Tab");
      // The video itself: its keys play and pause, and the page hears them.
      await expect(video).toBeFocused();
      await page.keyboard.press("Tab");
      // On to the next stop of the panel, past the video's own controls.
      await expect(page.locator("[data-stop-after]")).toBeFocused();
    },
  },
  {
    way: "Shift+Tab back onto it",
    enter: async (page, video) => {
      await markStopsAround(video);
      await page.locator("[data-stop-after]").focus();
      await page.keyboard.press("Shift+Tab");
      await expect(video).toBeFocused();
    },
  },
];

test.describe("every modal with a player", () => {
  for (const modal of MODALS.filter((entry) => entry.player)) {
    test(`${modal.name}: wherever focus goes in the player, Escape still closes and hands focus back`, async ({ page, request }) => {
      const { opener } = await openModal(page, request, modal);
      for (const [index, { way, enter }] of WAYS_INTO_THE_PLAYER.entries()) {
        if (index > 0) await opener.click();
        const shown = modalOf(page, modal);
        await expect(shown, way).toBeVisible();
        const video = shown.locator("video");
        await enter(page, video);
        await page.keyboard.press("Escape");
        await expect(shown, way).toHaveCount(0);
        await expect(opener, way).toBeFocused();
      }
    });
  }
});

// A modal lets a long unbroken title break anywhere, but an ordinary word
// (a button's, a badge's, a field's label, a line of text) stays whole at the
// window sizes the program opens with: its box takes the word's width rather
// than splitting it. The words each modal shows, at the smallest window, the
// first one and a large one.
const WINDOW_SIZES = [
  { width: 1100, height: 720 },
  { width: 1180, height: 760 },
  { width: 1440, height: 900 },
];

// Every ordinary word of the panel drawn on more than one line.
const splitWords = (dialog: Locator) =>
  dialog.evaluate((panel) => {
    const found: string[] = [];
    const walker = document.createTreeWalker(panel, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent ?? "";
      for (const token of text.matchAll(/\S+/g)) {
        const word = /^\P{L}*([\p{L}\p{N}]{2,20})[^\p{L}\p{N}]*$/u.exec(token[0]);
        if (!word) continue;
        const range = document.createRange();
        const start = token.index! + token[0].indexOf(word[1]);
        range.setStart(node, start);
        range.setEnd(node, start + word[1].length);
        const lines = new Set([...range.getClientRects()].filter((rect) => rect.width > 0).map((rect) => Math.round(rect.top)));
        if (lines.size > 1) found.push(`${node.parentElement?.tagName.toLowerCase()} "${word[1]}" on ${lines.size} lines`);
      }
    }
    return found;
  });

test.describe("every modal's words", () => {
  for (const modal of MODALS) {
    test(`${modal.name}: no ordinary word is split across lines at any window size`, async ({ page, request }) => {
      const { shown } = await openModal(page, request, modal);
      for (const size of WINDOW_SIZES) {
        await page.setViewportSize(size);
        await expect.poll(() => splitWords(shown), `${size.width}×${size.height}`).toEqual([]);
      }
    });
  }
});

// A title with no place to break: a run of hashtags, and a long word cut to
// what the page shows of it.
const LONG_TITLES = [
  { name: "an 80-character hashtag run", title: "#quorvel#shorts#podcast#viral#clips#creator#highlights#moments#trend#fyp#wow#yay", width: 1000, height: 700 },
  { name: "a 500-character title", title: "Unbroken".repeat(63).slice(0, 500), width: 1280, height: 800 },
];

test.describe("the confirmation with a long unbroken title", () => {
  for (const { name, title, width, height } of LONG_TITLES) {
    test(`${name} at ${width}×${height}: text and buttons stay inside the panel and the window`, async ({ page, request }) => {
      await request.post("/__control", { data: { sessions: manySessions(2, { prefix: "long", title: (i: number) => (i === 0 ? title : "Short one") }) } });
      await page.setViewportSize({ width, height });
      await openSessions(page);
      await sessionRow(page, title.slice(0, 40)).getByRole("button", { name: "Delete" }).click();
      const dialog = page.getByRole("alertdialog", { name: "Delete session?" });
      await expect(dialog).toBeVisible();
      const faults = await dialog.evaluate((panel, size) => {
        const box = (element: Element) => element.getBoundingClientRect();
        const frame = box(panel);
        const found: string[] = [];
        if (frame.left < 0 || frame.top < 0 || frame.right > size.width || frame.bottom > size.height) found.push(`panel ${frame.left},${frame.top}-${frame.right},${frame.bottom}`);
        for (const element of panel.querySelectorAll("button, h2, strong")) {
          const inner = box(element);
          const outside =
            inner.left < frame.left - 0.5 || inner.right > frame.right + 0.5 || inner.top < frame.top - 0.5 || inner.bottom > frame.bottom + 0.5;
          if (outside) {
            found.push(`${element.tagName} "${element.textContent?.slice(0, 20)}" ${inner.left},${inner.top}-${inner.right},${inner.bottom}`);
          }
          if (element.scrollWidth > element.clientWidth + 1) found.push(`${element.tagName} "${element.textContent?.slice(0, 20)}" overflows its box`);
        }
        return found;
      }, { width, height });
      expect(faults).toEqual([]);
      for (const label of ["Cancel", "Delete session"]) await expect(dialog.getByRole("button", { name: label, exact: true })).toBeInViewport({ ratio: 1 });
      mkdirSync(`${SCREENSHOT_DIR}sessions`, { recursive: true });
      await page.screenshot({ path: `${SCREENSHOT_DIR}sessions/confirm-long-title-${width}x${height}.png`, animations: "disabled" });
    });
  }
});
