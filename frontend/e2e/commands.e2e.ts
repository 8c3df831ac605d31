import { fileURLToPath } from "node:url";
import { expect, test, type APIRequestContext, type Page, type Route } from "@playwright/test";
import { foundHighlights, renderedClip } from "./stand-in/pipeline.mjs";
import { rail, startFresh } from "./support";

test.beforeEach(startFresh);

const screenshot = (page: Page, pageName: string, name: string) =>
  page.screenshot({ path: fileURLToPath(new URL(`../../docs/screenshots/${pageName}/${name}.png`, import.meta.url)) });

// Holds every `method` request to one of `paths` (a path with its query)
// until the test lets it go, and counts them: what a press sent is read
// here, not guessed. The first `passing` requests go through unheld.
async function hold(page: Page, method: string, paths: string[], passing = 0) {
  const held = new Map<string, Route[]>();
  const counts = new Map<string, number>();
  let passed = 0;
  await page.route(
    (url) => paths.includes(url.pathname + url.search),
    (route) => {
      if (route.request().method() !== method) return route.fallback();
      if (passed < passing) {
        passed += 1;
        return route.fallback();
      }
      const url = new URL(route.request().url());
      const at = url.pathname + url.search;
      counts.set(at, (counts.get(at) ?? 0) + 1);
      held.set(at, [...(held.get(at) ?? []), route]);
    },
  );
  const count = (at: string) => counts.get(at) ?? 0;
  return {
    count,
    arrived: (at: string) => expect.poll(() => count(at)).toBeGreaterThan(0),
    // Lets the held requests through to the stand-in, or answers them.
    release: async (at: string, answer?: { status: number; json: unknown }) => {
      const routes = held.get(at) ?? [];
      held.delete(at);
      for (const route of routes) await (answer ? route.fulfill(answer) : route.fallback());
    },
  };
}

// Two finished sessions, each with two rendered clips and one left to render.
function session(id: string, title: string) {
  const highlights = foundHighlights(3).map((highlight: Record<string, unknown>, i: number) => ({ ...highlight, clip_index: i + 1 }));
  const clips = highlights.slice(0, 2).map((highlight: Record<string, unknown>, i: number) => renderedClip(highlight, i + 1, id));
  const session_dir = `/data/sessions/${id}`;
  return {
    summary: {
      id,
      session_dir,
      title,
      status: "complete",
      created_at: "2026-12-14 10:00",
      clips_processed: 2,
      clips_total: 3,
      preview_available: true,
      resumable: true,
      resumable_clips: 1,
    },
    detail: { url: "https://www.youtube.com/watch?v=dQw4w9WgXcQ", session_dir, highlights },
    clips,
  };
}
const TWO_SESSIONS = [session("alpha", "Alpha talk"), session("beta", "Beta talk")];

const seedSessions = (request: APIRequestContext) => request.post("/__control", { data: { sessions: TWO_SESSIONS } });

async function openSessions(page: Page, request: APIRequestContext) {
  await seedSessions(request);
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Sessions" }).click();
  await expect(page.getByRole("heading", { name: "Recent sessions" })).toBeVisible();
}

const sessionRow = (page: Page, title: string) => page.locator(".status-row", { hasText: title });

async function openYoutubeTab(page: Page, request: APIRequestContext) {
  await request.post("/api/youtube/studio/accounts", { data: { account_id: "second", label: "Second channel" } });
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Settings" }).click();
  await page.getByRole("tab", { name: "YouTube", exact: true }).click();
  await expect(page.getByTestId("youtube-account-second")).toBeVisible();
}

// A row's command: the page and rows it acts on, the button pressed, and the
// request that button sends for a row.
interface RowCommand {
  name: string;
  open: (page: Page, request: APIRequestContext) => Promise<void>;
  rows: [string, string];
  row: (page: Page, key: string) => ReturnType<Page["locator"]>;
  // The button by the words it shows, busy or not.
  button: string | RegExp;
  method: string;
  path: (key: string) => string;
  // What the held request is finally answered.
  answer?: { status: number; json: unknown };
  endsWithout?: boolean;
}

const ROW_COMMANDS: RowCommand[] = [
  {
    name: "Sessions: View",
    open: openSessions,
    rows: ["Alpha talk", "Beta talk"],
    row: sessionRow,
    button: /^(View|Opening\.\.\.)$/,
    method: "GET",
    path: (title) => `/api/sessions/${title.startsWith("Alpha") ? "alpha" : "beta"}`,
    answer: { status: 500, json: { error: "held and refused" } },
  },
  {
    name: "Sessions: Resume render",
    open: openSessions,
    rows: ["Alpha talk", "Beta talk"],
    row: sessionRow,
    button: "Resume remaining",
    method: "POST",
    path: (title) => `/api/sessions/${title.startsWith("Alpha") ? "alpha" : "beta"}/resume`,
    answer: { status: 409, json: { error: "held and refused" } },
  },
  {
    name: "YouTube accounts: Check login",
    open: openYoutubeTab,
    rows: ["main", "second"],
    row: (page, id) => page.getByTestId(`youtube-account-${id}`),
    button: "Check login",
    method: "GET",
    path: (id) => `/api/youtube/studio/status?account_id=${id}`,
  },
  {
    name: "YouTube accounts: Restore profile",
    open: openYoutubeTab,
    rows: ["main", "second"],
    row: (page, id) => page.getByTestId(`youtube-account-${id}`),
    button: "Restore profile",
    method: "POST",
    path: (id) => `/api/youtube/studio/accounts/${id}/restore`,
  },
  {
    name: "YouTube accounts: Make default",
    open: openYoutubeTab,
    rows: ["second", "second"],
    row: (page, id) => page.getByTestId(`youtube-account-${id}`),
    button: "Make default",
    method: "POST",
    path: (id) => `/api/youtube/studio/accounts/${id}/configure`,
    // The default shows a badge in place of the button.
    endsWithout: true,
  },
];

test.describe("one press sends one command, and each row stays busy until its own answer", () => {
  for (const command of ROW_COMMANDS) {
    test(command.name, async ({ page, request }) => {
      await command.open(page, request);
      const [first, second] = command.rows;
      const sent = await hold(page, command.method, [command.path(first), command.path(second)]);
      const press = (key: string) => command.row(page, key).getByRole("button", { name: command.button });

      await press(first).dblclick();
      await sent.arrived(command.path(first));
      await expect(press(first)).toBeDisabled();
      if (second !== first) {
        await press(second).click();
        await sent.arrived(command.path(second));
        // The other row's answer does not end the first row's command.
        await sent.release(command.path(second), command.answer);
        await expect(press(second)).toBeEnabled();
        await expect(press(first)).toBeDisabled();
      }
      await press(first).click({ force: true });
      expect(sent.count(command.path(first))).toBe(1);
      await sent.release(command.path(first), command.answer);
      if (command.endsWithout) await expect(press(first)).toHaveCount(0);
      else await expect(press(first)).toBeEnabled();
      expect(sent.count(command.path(first))).toBe(1);
      if (second !== first) expect(sent.count(command.path(second))).toBe(1);
    });
  }

  test("Sessions: the View pressed last opens, and a row being opened offers no Delete", async ({ page, request }) => {
    await openSessions(page, request);
    const sent = await hold(page, "GET", ["/api/sessions/alpha", "/api/sessions/beta"]);
    await sessionRow(page, "Alpha talk").getByRole("button", { name: "View" }).click();
    await sent.arrived("/api/sessions/alpha");
    await sessionRow(page, "Beta talk").getByRole("button", { name: "View" }).click();
    await sent.arrived("/api/sessions/beta");
    await expect(sessionRow(page, "Alpha talk").getByRole("button", { name: "Delete" })).toBeDisabled();
    await expect(sessionRow(page, "Beta talk").getByRole("button", { name: "Delete" })).toBeDisabled();
    await screenshot(page, "sessions", "two-rows-opening");

    // The first View's answer comes first: it opens nothing.
    await sent.release("/api/sessions/alpha");
    await expect(sessionRow(page, "Alpha talk").getByRole("button", { name: "View" })).toBeEnabled();
    await expect(page.getByRole("heading", { name: "Recent sessions" })).toBeVisible();
    await sent.release("/api/sessions/beta");
    await expect(page.getByRole("heading", { name: "Recent sessions" })).toHaveCount(0);
    await expect(page.locator(".clip-card")).toHaveCount(3);
  });

  for (const [label, button] of [
    ["Add & login manually", "Add & login manually"],
    ["Use saved cookies.txt", "Use saved cookies.txt"],
  ]) {
    test(`YouTube accounts: ${label} creates once and keeps what was typed meanwhile`, async ({ page, request }) => {
      await openYoutubeTab(page, request);
      const sent = await hold(page, "POST", ["/api/youtube/studio/accounts"]);
      const accountId = page.getByRole("textbox", { name: "Account ID" });
      await accountId.fill("third");
      await page.getByRole("button", { name: button }).dblclick();
      await sent.arrived("/api/youtube/studio/accounts");
      await expect(page.getByRole("button", { name: button })).toBeDisabled();
      await accountId.fill("fourth");
      if (button === "Add & login manually") await screenshot(page, "settings", "youtube-create-on-its-way");
      await sent.release("/api/youtube/studio/accounts");
      await expect(page.getByTestId("youtube-account-third")).toBeVisible();
      await expect(page.getByRole("button", { name: button })).toBeEnabled();
      expect(sent.count("/api/youtube/studio/accounts")).toBe(1);
      await expect(accountId).toHaveValue("fourth");
      await expect(page.getByText("already exists")).toHaveCount(0);
    });
  }

  test("Processing board: Cancel sends one cancel and stays busy until its answer", async ({ page, request }) => {
    const started = await request.post("/api/highlights/find", {
      data: { url: "https://youtu.be/dQw4w9WgXcQ", num_clips: 2, subtitle_lang: "en", clip_duration: "30-60" },
    });
    const jobId: string = (await started.json()).job.id;
    await page.goto("/");
    await page.locator(".global-job-tracker").click();
    await expect(page.getByRole("heading", { name: "Processing board" })).toBeVisible();
    const sent = await hold(page, "POST", [`/api/jobs/${jobId}/cancel`]);
    const cancel = page.getByRole("button", { name: "Cancel", exact: true });
    await cancel.dblclick();
    await sent.arrived(`/api/jobs/${jobId}/cancel`);
    await expect(cancel).toBeDisabled();
    await sent.release(`/api/jobs/${jobId}/cancel`);
    await expect(page.getByRole("alert").filter({ hasText: "Job cancelled." })).toBeVisible();
    expect(sent.count(`/api/jobs/${jobId}/cancel`)).toBe(1);
  });
});

async function openLibrary(page: Page) {
  await rail(page).getByRole("button", { name: "Library" }).click();
  await expect(page.getByRole("heading", { level: 1 })).toHaveText("Clip library");
}
const preview = (page: Page) => page.getByRole("dialog", { name: "Clip preview" });

// The Library, once it has shown the first session: it keeps the cards and
// the clips it saw for the next visit.
async function openAlphaPreview(page: Page, request: APIRequestContext) {
  await seedSessions(request);
  await page.goto("/");
  await openLibrary(page);
  await page.getByRole("button", { name: /Alpha talk/ }).click();
  await expect(preview(page)).toBeVisible();
}

test.describe("what was deleted is gone from every view", () => {
  test("a session deleted on Sessions leaves the Library's cards and clips", async ({ page, request }) => {
    await openAlphaPreview(page, request);
    await preview(page).getByRole("button", { name: "Close preview" }).click();

    await rail(page).getByRole("button", { name: "Sessions" }).click();
    await sessionRow(page, "Alpha talk").getByRole("button", { name: "Delete" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Delete session" }).click();
    await expect(sessionRow(page, "Alpha talk")).toHaveCount(0);

    // Its list read held back: only what the page keeps can draw the card.
    const sent = await hold(page, "GET", ["/api/sessions"]);
    await openLibrary(page);
    await sent.arrived("/api/sessions");
    await expect(page.getByRole("button", { name: /Beta talk/ })).toBeVisible();
    await expect(page.getByRole("button", { name: /Alpha talk/ })).toHaveCount(0);
    await sent.release("/api/sessions");
  });

  test("a preview of a session deleted outside this page closes when the list comes", async ({ page, request }) => {
    await openAlphaPreview(page, request);
    await preview(page).getByRole("button", { name: "Close preview" }).click();
    await rail(page).getByRole("button", { name: "Sessions" }).click();
    // Deleted by another window; this one still keeps its cards and clips.
    expect((await request.delete("/api/sessions/alpha")).ok()).toBe(true);
    const sent = await hold(page, "GET", ["/api/sessions"]);
    await openLibrary(page);
    await sent.arrived("/api/sessions");
    await page.getByRole("button", { name: /Alpha talk/ }).click();
    await expect(preview(page)).toBeVisible();
    await sent.release("/api/sessions");
    await expect(preview(page)).toHaveCount(0);
    await expect(page.getByRole("button", { name: /Alpha talk/ })).toHaveCount(0);
  });

  test("a clip deletion in one session shows no Deleting… in another session's preview", async ({ page, request }) => {
    // Two previews with their videos, a deletion and a picture: each step has
    // its own bound that catches a hang, and on a busy machine their sum
    // takes longer than one ordinary test is given.
    test.slow();
    page.setDefaultTimeout(60_000);
    await openAlphaPreview(page, request);
    const sent = await hold(page, "DELETE", ["/api/sessions/alpha/clips/0"]);
    await preview(page).getByRole("button", { name: "Delete clip" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Delete clip" }).click();
    await expect.poll(() => sent.count("/api/sessions/alpha/clips/0")).toBe(1);
    await expect(preview(page).getByRole("button", { name: "Deleting..." })).toBeVisible();

    await preview(page).getByRole("button", { name: "Close preview" }).click();
    await page.getByRole("button", { name: /Beta talk/ }).click();
    await expect(preview(page).getByRole("heading", { name: "Highlight 1" })).toBeVisible();
    await expect(preview(page)).toContainText("Beta talk");
    // Read once, while the deletion is surely still held: a retrying check
    // would wait until the request's own time limit freed the page.
    const nav = preview(page).locator(".library-preview-nav");
    expect(await nav.innerText()).not.toContain("Deleting");
    expect(await nav.getByRole("button", { name: "Next" }).isEnabled()).toBe(true);
    expect(sent.count("/api/sessions/alpha/clips/0")).toBe(1);
    await screenshot(page, "library", "other-session-while-a-clip-is-deleted");
    await sent.release("/api/sessions/alpha/clips/0");
  });

  test("an account deleted in Settings is gone from the Library's upload panel", async ({ page, request }) => {
    await seedSessions(request);
    await request.post("/api/youtube/studio/accounts", { data: { account_id: "second", label: "Second channel", make_default: true } });
    await page.goto("/");
    // The Library keeps the accounts it read for its next preview.
    await openLibrary(page);
    await page.getByRole("button", { name: /Alpha talk/ }).click();
    await expect(preview(page)).toContainText("Second channel (default)");
    await preview(page).getByRole("button", { name: "Close preview" }).click();
    await rail(page).getByRole("button", { name: "Settings" }).click();
    await page.getByRole("tab", { name: "YouTube", exact: true }).click();
    // The deletion reads the accounts just before it is sent; every read after it is held.
    const held = await hold(page, "GET", ["/api/youtube/studio/accounts"], 1);
    await page.getByTestId("youtube-account-second").getByRole("button", { name: "Delete profile" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Delete profile" }).click();
    await expect(page.getByTestId("youtube-account-second")).toHaveCount(0);
    await openLibrary(page);
    await page.getByRole("button", { name: /Alpha talk/ }).click();
    await expect(preview(page)).toBeVisible();
    await held.arrived("/api/youtube/studio/accounts");
    await expect(preview(page).getByRole("heading", { name: "Highlight 1" })).toBeVisible();
    // Read once, while the accounts read is held: only what the page kept
    // can be drawn now.
    const shown = await preview(page).innerText();
    expect(shown).toContain("Main channel");
    expect(shown).not.toContain("Second channel");
    await held.release("/api/youtube/studio/accounts");
  });
});
