import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { deleteDemoSession, demoSessionRow, openAccounts, openSettingsTab, openSessions, signedIn } from "./commandViews";
import { advance, matching, rail, requests, startFresh } from "./support";

// Every command that leaves an error, whose answer is lost after the backend
// carried it out and whose first read after it fails too: the error stands,
// since nothing shows the command went through, until the first later read
// that shows it did, whichever view makes that read. (A save says instead
// that it is being checked, and reads on: lost-saves.e2e.ts.)

test.beforeEach(startFresh);

// What the page says of a command whose answer it did not get (an answer
// whose body is cut may still come out in the browser's own words).
const LOST_WORDS = /Couldn't reach Quorvel's backend|backend is not responding|got no answer|Request timed out|Service unavailable|Something went wrong|unexpected response|Failed to fetch/;

// Whether the page has said so since this was called: where the view reads
// again by itself (a poll), the error may stand only for a moment.
async function watchForLostWords(page: Page): Promise<() => Promise<boolean>> {
  await page.evaluate((source) => {
    const words = new RegExp(source);
    const state = window as unknown as { __lostSeen: boolean };
    state.__lostSeen = false;
    const observer = new MutationObserver(() => {
      if (!words.test(document.body.innerText)) return;
      state.__lostSeen = true;
      observer.disconnect();
    });
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  }, LOST_WORDS.source);
  return () => page.evaluate(() => (window as unknown as { __lostSeen: boolean }).__lostSeen);
}

const tab = (page: Page, name: string) => page.getByRole("tab", { name, exact: true });

// Away to another tab and back: the tab reads its record again on entering.
const tabAgain = (name: string) => async (page: Page) => {
  await tab(page, "General").click();
  await tab(page, name).click();
};

// Away to Home and back.
const pageAgain = (name: string) => async (page: Page) => {
  await rail(page).getByRole("button", { name: "Home" }).click();
  await rail(page).getByRole("button", { name }).click();
};


const accountRow = (page: Page, id: string) => page.getByTestId(`youtube-account-${id}`);
const openTwoAccounts = (page: Page, request: APIRequestContext) =>
  openAccounts(page, request, [signedIn("main", "Main", { is_default: true }), signedIn("beta", "BETA")]);

interface LeftErrorCommand {
  name: string;
  // The command's request, whose answer is lost, and the read after it,
  // which fails once.
  rule: string;
  read: string;
  open: (page: Page, request: APIRequestContext) => Promise<void>;
  press: (page: Page) => Promise<void>;
  // The user's way to a later read (or what brings one about); none where
  // the view reads again itself.
  later?: (page: Page, request: APIRequestContext) => Promise<void>;
  // The view shows what the backend holds.
  after: (page: Page, request: APIRequestContext) => Promise<void>;
}

const COMMANDS: LeftErrorCommand[] = [
  {
    name: "YouTube account: trust setting",
    rule: "POST /api/youtube/studio/accounts/*/configure",
    read: "GET /api/youtube/studio/accounts",
    open: openTwoAccounts,
    press: async (page) => {
      await accountRow(page, "beta").getByRole("combobox", { name: "Trust Upload defaults beta" }).click();
      await page.getByRole("option", { name: "On", exact: true }).click();
    },
    later: tabAgain("YouTube"),
    after: async (page) => {
      await expect(accountRow(page, "beta").getByRole("combobox", { name: "Trust Upload defaults beta" })).toHaveText("On");
    },
  },
  {
    name: "YouTube account: Delete profile",
    rule: "DELETE /api/youtube/studio/accounts/*",
    read: "GET /api/youtube/studio/accounts",
    open: openTwoAccounts,
    press: async (page) => {
      await accountRow(page, "beta").getByRole("button", { name: "Delete profile" }).click();
      await page.getByRole("alertdialog").getByRole("button", { name: "Delete profile" }).click();
    },
    later: tabAgain("YouTube"),
    after: async (page) => {
      await expect(page.locator(".youtube-account-row")).toHaveCount(1);
    },
  },
  {
    name: "Software update: Update now",
    rule: "POST /api/update/download",
    read: "GET /api/update/state",
    open: async (page, request) => {
      await request.post("/__control", { data: { update: { state: "AVAILABLE" } } });
      await openSettingsTab(page, "Software update");
      await expect(page.getByTestId("software-update")).toContainText("Quorvel 0.2.2 to 0.3.0");
    },
    press: (page) => page.getByTestId("software-update").getByRole("button", { name: "Update now" }).click(),
    // The section asks again by itself until a read lands.
    after: async (page) => {
      await expect(page.getByTestId("software-update")).toContainText("Downloading update...");
    },
  },
  {
    name: "Software update: Cancel",
    rule: "POST /api/update/cancel",
    read: "GET /api/update/state",
    open: async (page, request) => {
      await request.post("/__control", { data: { update: { state: "AVAILABLE" } } });
      await openSettingsTab(page, "Software update");
      await page.getByTestId("software-update").getByRole("button", { name: "Update now" }).click();
      await expect(page.getByTestId("software-update")).toContainText("Downloading update...");
      await advance(request, 1000);
    },
    press: (page) => page.getByTestId("software-update").getByRole("button", { name: "Cancel" }).click(),
    after: async (page) => {
      await expect(page.getByTestId("software-update").getByRole("button", { name: "Update now" })).toBeEnabled();
    },
  },
  {
    name: "Login viewer: Finish and verify login",
    rule: "POST /api/youtube/studio/login-sessions/*/finish",
    read: "GET /api/youtube/studio/login-sessions/*",
    open: async (page, request) => {
      const started = await (await request.post("/api/youtube/studio/accounts/main/login", { data: {} })).json();
      await page.goto(started.login_session.viewer_path);
      await advance(request, 1_000);
      await expect(page.getByRole("button", { name: "Finish and verify login" })).toBeVisible();
    },
    press: (page) => page.getByRole("button", { name: "Finish and verify login" }).click(),
    // The backend saves the login a moment after it was asked to; the
    // viewer's own poll reads it then.
    later: (_page, request) => advance(request, 1_000).then(() => undefined),
    after: async (page) => {
      await expect(page.getByRole("heading", { name: "Login successful" })).toBeVisible();
    },
  },
  {
    name: "Sessions: Delete",
    rule: "DELETE /api/sessions/*",
    read: "GET /api/sessions",
    open: openSessions,
    press: deleteDemoSession,
    later: pageAgain("Sessions"),
    after: async (page) => {
      await expect(demoSessionRow(page)).toHaveCount(0);
    },
  },
];


test.describe("an error a command left, with its answer lost and the first read after it failed", () => {
  for (const command of COMMANDS) {
    for (const loss of [503, "cut"] as const) {
      test(`${command.name}: answer ${loss === 503 ? "503" : "cut"}, then a later read shows it went through`, async ({ page, request }) => {
        await command.open(page, request);
        await request.post("/__control", { data: { lose: { [command.rule]: { as: loss, thenFail: command.read } } } });
        const said = await watchForLostWords(page);
        await command.press(page);

        // The read after the command failed: nothing shows it went through,
        // and the page says what it knows.
        await expect
          .poll(async () => {
            const log = await requests(request);
            const at = log.findIndex(matching(command.rule));
            return at >= 0 && log.slice(at + 1).some((entry) => matching(command.read)(entry) && entry.status === 503);
          })
          .toBe(true);
        await expect.poll(said).toBe(true);

        await command.later?.(page, request);
        await command.after(page, request);
        await expect(page.getByText(LOST_WORDS)).toHaveCount(0);
        // Sent once: nothing was sent again to make the error go.
        expect((await requests(request)).filter(matching(command.rule))).toHaveLength(1);
      });
    }
  }
});
