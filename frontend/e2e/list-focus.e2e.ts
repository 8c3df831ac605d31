import { expect, test, type APIRequestContext, type Locator, type Page } from "@playwright/test";
import { readFileSync } from "node:fs";
import { rail, startFresh } from "./support";

// An entry removed from a list with the keyboard takes its control with it;
// the focus goes to the entry that took its place (or the list's add button,
// or the entry before), never to the page's body, where the next Tab would
// start again from the top of the page.

const reviewSession = JSON.parse(readFileSync(new URL("./fixtures/review-session.json", import.meta.url), "utf8"));

test.beforeEach(startFresh);

// Presses a control as a keyboard user does.
async function press(page: Page, control: Locator) {
  await control.focus();
  await expect(control).toBeFocused();
  await page.keyboard.press("Enter");
}

// A confirmation answered with the keyboard.
async function confirm(page: Page, label: string) {
  await press(page, page.getByRole("alertdialog").getByRole("button", { name: label, exact: true }));
}

async function jobsRunning(request: APIRequestContext) {
  await expect
    .poll(async () => ((await (await request.get("/api/jobs/active")).json()) as { jobs: unknown[] }).jobs.length)
    .toBeGreaterThan(0);
}

interface Removal {
  name: string;
  // Opens the list and removes the entry with the keyboard.
  remove: (page: Page, request: APIRequestContext) => Promise<unknown>;
  // The removed entry, gone once the removal is done.
  gone: (page: Page) => Locator;
  // Where the focus is then.
  focus: (page: Page) => Locator;
}

const openHomeMoments = async (page: Page, count: number) => {
  await page.goto("/");
  await page.getByRole("combobox", { name: "Selection" }).click();
  await page.getByRole("option", { name: "Manual gaming compilation (16:9)" }).click();
  for (let added = 1; added < count; added += 1) await page.getByRole("button", { name: "Add moment" }).click();
  await expect(page.locator(".gaming-range-row")).toHaveCount(count);
};

const REMOVALS: Removal[] = [
  {
    name: "Home: the last of three moments",
    remove: async (page) => {
      await openHomeMoments(page, 3);
      await press(page, page.getByRole("button", { name: "Remove moment 3" }));
    },
    gone: (page) => page.getByRole("button", { name: "Remove moment 3" }),
    focus: (page) => page.getByRole("button", { name: "Add moment" }),
  },
  {
    name: "Home: the first of two moments, leaving one that cannot be removed",
    remove: async (page) => {
      await openHomeMoments(page, 2);
      await press(page, page.getByRole("button", { name: "Remove moment 1" }));
    },
    gone: (page) => page.getByRole("button", { name: "Remove moment 2" }),
    focus: (page) => page.getByRole("button", { name: "Duplicate moment 1" }),
  },
  {
    name: "the review: its last clip, after the confirmation",
    remove: async (page, request) => {
      await request.post("/__control", { data: { sessions: reviewSession } });
      await page.goto("/");
      await rail(page).getByRole("button", { name: "Sessions" }).click();
      await page.getByRole("button", { name: "View" }).first().click();
      await expect(page.getByRole("heading", { name: "Select clips" })).toBeVisible();
      await press(page, page.getByRole("button", { name: /^Remove clip: / }).last());
      await confirm(page, "Remove clip");
    },
    gone: (page) => page.getByRole("button", { name: "Remove clip: Render and check" }),
    focus: (page) => page.getByRole("button", { name: "Add manual clip" }),
  },
  {
    name: "Sessions: a session, after the confirmation and the backend's answer",
    remove: async (page) => {
      await page.goto("/");
      await rail(page).getByRole("button", { name: "Sessions" }).click();
      await press(page, page.locator(".status-row", { hasText: "Demo session" }).getByRole("button", { name: "Delete" }));
      await confirm(page, "Delete session");
    },
    gone: (page) => page.locator(".status-row", { hasText: "Demo session" }),
    focus: (page) => page.locator(".status-row").getByRole("button", { name: "Delete" }).first(),
  },
  {
    name: "Settings: a creator profile, after the confirmation and the save",
    remove: async (page, request) => {
      const stored = (await (await request.get("/__control/config")).json()) as Record<string, unknown>;
      const profiles = [1, 2].map((n) => ({ id: `p${n}`, name: `Main ${n}`, updated_at: "2026-01-02T03:04:05.000Z", settings: { caption_template: "bold" } }));
      await request.post("/__control", { data: { config: { ...stored, creator_profiles: profiles } } });
      await page.goto("/");
      await rail(page).getByRole("button", { name: "Settings" }).click();
      await page.getByRole("button", { name: /^Creator profiles/ }).click();
      await press(page, page.getByRole("button", { name: "Delete profile Main 1" }));
      await confirm(page, "Delete profile");
    },
    gone: (page) => page.getByRole("button", { name: "Delete profile Main 1" }),
    focus: (page) => page.getByRole("button", { name: "Delete profile Main 2" }),
  },
  {
    name: "Settings, YouTube: an account, after the confirmation and the backend's answer",
    remove: async (page, request) => {
      await request.post("/api/youtube/studio/accounts", { data: { account_id: "second", label: "Second channel", make_default: false } });
      await page.goto("/");
      await rail(page).getByRole("button", { name: "Settings" }).click();
      await page.getByRole("tab", { name: "YouTube", exact: true }).click();
      await press(page, page.getByTestId("youtube-account-second").getByRole("button", { name: "Delete profile" }));
      await confirm(page, "Delete profile");
    },
    gone: (page) => page.getByTestId("youtube-account-second"),
    focus: (page) => page.getByTestId("youtube-account-main").locator(":focus"),
  },
  {
    name: "the speaker boxes: the middle one of three",
    remove: async (page, request) => {
      await page.goto("/__gallery/framing.html?theme=light&mode=centered");
      await page.getByRole("group", { name: "Frame style" }).getByRole("button", { name: /Podcast \/ Interview/ }).click();
      await page.getByRole("group", { name: "Speaker tracking" }).getByRole("button", { name: /Manual/ }).click();
      await page.getByRole("button", { name: "Load video frame" }).click();
      await jobsRunning(request);
      await request.post("/__control/advance", { data: { ms: 3000 } });
      await expect(page.locator(".speaker-select-pill")).toHaveText(["Speaker A", "Speaker B"]);
      await page.getByRole("button", { name: "Add speaker" }).click();
      await press(page, page.locator('[data-speaker="B"] .speaker-box-remove'));
    },
    gone: (page) => page.locator('[data-speaker="B"]'),
    focus: (page) => page.locator('[data-speaker="C"] .speaker-box-remove'),
  },
];

test.describe("a keyboard removal", () => {
  for (const removal of REMOVALS) {
    test(`keeps the focus in its list: ${removal.name}`, async ({ page, request }) => {
      await removal.remove(page, request);
      await expect(removal.gone(page)).toHaveCount(0);
      await expect(removal.focus(page)).toBeFocused();
    });
  }
});
