import { expect, test, type APIRequestContext, type Locator, type Page } from "@playwright/test";
import { rail, startFresh } from "./support";

// A text from the backend stands among the page's own words: a title in a
// confirmation, a status before a count, a version in a sentence. Whatever
// it holds (here an override, U+202E, that mirrors everything after it up to
// the end of its paragraph, and right-to-left letters), the page's words
// beside it keep their order: those after it are drawn after it, to its
// right, or on a later line.

const RLO = "\u202e";

test.beforeEach(startFresh);

interface Place {
  name: string;
  arrange: (request: APIRequestContext) => Promise<unknown>;
  open: (page: Page) => Promise<unknown>;
  // What holds the backend's text and the page's words.
  holder: (page: Page) => Locator;
  // Some of the backend's text, and the page's words that follow it.
  backend: string;
  after: string;
}

const control = (request: APIRequestContext, data: Record<string, unknown>) => request.post("/__control", { data });
const storeSettings = async (request: APIRequestContext, changes: Record<string, unknown>) => {
  const config = await (await request.get("/__control/config")).json();
  return control(request, { config: { ...config, ...changes } });
};
const openSettingsTab = async (page: Page, tab: string) => {
  await rail(page).getByRole("button", { name: "Settings" }).click();
  await page.getByRole("tab", { name: tab }).click();
};
const openSessions = (page: Page) => rail(page).getByRole("button", { name: "Sessions" }).click();
// The title also closes an isolate it never opened, as if to get out of one.
const SESSIONS = { "GET /api/sessions": { sessions: [{ id: "s1", title: `\u2069${RLO}Trip`, status: `${RLO}done`, clips_processed: 1, clips_total: 2 }] } };

const PLACES: Place[] = [
  {
    name: "Sessions: a row's status before its clip count",
    arrange: (request) => control(request, { answers: SESSIONS }),
    open: openSessions,
    holder: (page) => page.locator(".status-row .status-copy small"),
    backend: "done",
    after: "1/2",
  },
  {
    name: "Sessions: the title in the delete confirmation",
    arrange: (request) => control(request, { answers: SESSIONS }),
    open: async (page) => {
      await openSessions(page);
      await page.getByRole("button", { name: "Delete" }).click();
    },
    holder: (page) => page.getByRole("alertdialog"),
    backend: "Trip",
    after: "and all rendered clips",
  },
  {
    name: "Settings, Output: the output folder in its warning",
    arrange: (request) =>
      control(request, { answers: { "GET /api/output-folder": { current: `${RLO}/clips`, default: "/t/default", exists: false, writable: false } } }),
    open: (page) => openSettingsTab(page, "Output"),
    holder: (page) => page.getByRole("alert").filter({ hasText: "is not on this computer" }),
    backend: "/clips",
    after: "is not on this computer",
  },
  {
    name: "The update banner: the version in its title",
    arrange: (request) =>
      control(request, {
        answers: { "GET /api/update/state": { state: "AVAILABLE", current_version: "0.2.2", target_version: `${RLO}3.0`, changelog: [], progress: { downloaded: 0 } } },
      }),
    open: (page) => expect(page.locator(".update-banner")).toBeVisible(),
    holder: (page) => page.locator(".update-banner-copy strong"),
    backend: "3.0",
    after: "is available",
  },
  {
    name: "Settings, YouTube: the label and id in the delete confirmation",
    arrange: (request) =>
      control(request, {
        answers: {
          "GET /api/youtube/studio/accounts": {
            accounts: [
              { account_id: "main", label: `${RLO}Main`, is_default: true, profile_exists: true },
              { account_id: `${RLO}alt`, label: "Alt", profile_exists: true },
            ],
          },
        },
      }),
    open: async (page) => {
      await openSettingsTab(page, "YouTube");
      await page.getByRole("button", { name: "Delete profile" }).first().click();
    },
    holder: (page) => page.getByRole("alertdialog"),
    backend: "Main",
    after: "This permanently removes",
  },
  {
    name: "Settings, General: the profile's name in the delete confirmation",
    arrange: (request) =>
      storeSettings(request, { creator_profiles: [{ id: "p1", name: `${RLO}Podcast`, updated_at: "2026-12-14T10:00:00Z", settings: { caption_template: "blazer" } }] }),
    open: async (page) => {
      await openSettingsTab(page, "General");
      await page.getByRole("button", { name: /^Creator profiles/ }).click();
      await page.getByRole("button", { name: /^Delete profile/ }).click();
    },
    holder: (page) => page.getByRole("alertdialog"),
    backend: "Podcast",
    after: "will be removed",
  },
  {
    name: "Settings, AI Providers: the browser session's status before the saved state",
    arrange: (request) =>
      control(request, {
        answers: {
          "GET /api/gemini-web/status": { enabled: true, available: true, detail: `${RLO}Signed in`, has_cookie: true, cookie_hint: "SID=…", model_options: [] },
        },
      }),
    open: async (page) => {
      await openSettingsTab(page, "AI Providers");
      await page.getByRole("button", { name: "Gemini web backup" }).click();
    },
    holder: (page) => page.locator("p.muted", { hasText: "Cookies saved" }),
    backend: "Signed in",
    after: "Cookies saved",
  },
];

// Where the first occurrence of each text is drawn: the box of the glyphs it
// stands for, wherever the text's direction put them; of the page's words,
// their first character (they may wrap onto the next line).
function drawnBoxes(holder: Locator, texts: string[]) {
  return holder.evaluate((root, wanted) => {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    const found: Record<string, { left: number; right: number; top: number; bottom: number }> = {};
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const data = (node as Text).data;
      for (const text of wanted) {
        const at = data.indexOf(text);
        if (at < 0 || found[text]) continue;
        const range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + (text === wanted[0] ? text.length : 1));
        const { left, right, top, bottom } = range.getBoundingClientRect();
        found[text] = { left, right, top, bottom };
      }
    }
    return found;
  }, texts);
}

for (const place of PLACES) {
  test(`${place.name}: the page's words after it stay after it`, async ({ page, request }) => {
    await place.arrange(request);
    await page.goto("/");
    await place.open(page);
    const holder = place.holder(page);
    await expect(holder).toContainText(place.after);
    const boxes = await drawnBoxes(holder, [place.backend, place.after]);
    const [theirs, ours] = [boxes[place.backend], boxes[place.after]];
    expect(theirs, `"${place.backend}" is drawn`).toBeDefined();
    expect(ours, `"${place.after}" is drawn`).toBeDefined();
    const onLaterLine = ours.top >= theirs.bottom - 1;
    expect(onLaterLine || ours.left >= theirs.right - 1, `"${place.after}" (${ours.left}-${ours.right}) follows "${place.backend}" (${theirs.left}-${theirs.right})`).toBe(true);
  });
}
