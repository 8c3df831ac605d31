import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { mkdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { deleteDemoSession, demoSessionRow, openAccounts, openGeminiBackup, openSessions, openStorageForR2, signedIn } from "./commandViews";
import { account } from "./stand-in/library.mjs";
import { advance, matching, rail, requests, startFresh, type Recorded } from "./support";

// Commands whose answer is lost after the backend carried them out, and
// commands that name a clip by its place while the backend's list changes
// outside the page.

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/library/", import.meta.url));
const SESSION = "2024-06-12_library-demo";
const [HOOK, SECOND, AUDIENCE] = ["The hook that started it all", "Why the second take worked", "Audience question: the editing setup"];
const reviewSession = JSON.parse(readFileSync(new URL("./fixtures/review-session.json", import.meta.url), "utf8"));

test.beforeAll(() => mkdirSync(SCREENSHOT_DIR, { recursive: true }));
test.beforeEach(startFresh);


const sent = async (request: APIRequestContext, rule: string) => (await requests(request)).filter(matching(rule));

// What the page may say of a command whose answer it did not get: none of
// it may stand once the backend's own state shows the command went through.
const LOST_WORDS = /Couldn't reach Quorvel's backend|got no answer|Service unavailable|Something went wrong|unexpected response|timed out/;

type Loss = "cut" | "hang" | 503 | "wrong-shape";
const LOSSES: Array<[string, Loss]> = [
  ["the connection cut after the backend acted", "cut"],
  ["no answer within the page's time limit", "hang"],
  ["a 503 once", 503],
  ["a 200 of the wrong shape", "wrong-shape"],
];

const backendClips = async (request: APIRequestContext) =>
  ((await (await request.get(`/api/sessions/${SESSION}/clips`)).json()).clips as Array<{ title: string; youtube_publish: unknown; thumbnail_ready?: boolean }>);

const clipTabs = (page: Page) => page.locator(".library-clip-tabs button");
const heading = (page: Page) => page.locator(".library-preview-header h2");
const message = (page: Page) => page.getByTestId("library-message");
const uploadButton = (page: Page) => page.locator(".library-youtube-footer button").last();
const notice = (page: Page) => page.locator(".library-preview-meta [role=alert]");
const status = (page: Page) => page.getByTestId("settings-status");

async function pressUpload(page: Page) {
  await uploadButton(page).click();
  await page.getByRole("button", { name: "Continue anyway" }).click();
}

async function confirmClipDeletion(page: Page) {
  await page.getByRole("button", { name: "Delete clip" }).click();
  await page.getByRole("alertdialog").getByRole("button", { name: "Delete clip" }).click();
}

// The upload runs to its verified end at the stand-in, on the chosen clip only.
async function publishedSecondOnly(page: Page, request: APIRequestContext) {
  await expect(message(page)).toHaveText("Waiting for the uploader");
  await advance(request, 6_500);
  await expect(message(page)).toHaveText("Verified publish: private · qv001Short");
  const published = (await backendClips(request)).filter((clip) => clip.youtube_publish !== null).map((clip) => clip.title);
  expect(published).toEqual([SECOND]);
}

// The tabs read as the backend's list reads.
async function tabsShowBackend(page: Page, request: APIRequestContext) {
  const titles = (await backendClips(request)).map((clip, at) => `${at + 1}. ${clip.title}`);
  await expect(clipTabs(page)).toHaveText(titles.length > 1 ? titles : []);
}

async function openDemo(page: Page) {
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Library" }).click();
  await page.getByRole("button", { name: /Creator podcast: best moments/ }).click();
  await expect(page.getByRole("dialog", { name: "Clip preview" })).toBeVisible();
  await expect(clipTabs(page)).toHaveCount(3);
}

async function chooseClip(page: Page, title: string) {
  await page.locator(".library-clip-tabs button", { hasText: title }).click();
  await expect(heading(page)).toHaveText(title);
}

const accountRow = (page: Page, id: string) => page.getByTestId(`youtube-account-${id}`);
const backendAccounts = async (request: APIRequestContext) =>
  ((await (await request.get("/api/youtube/studio/accounts")).json()).accounts as Array<{ account_id: string; trust_channel_defaults: unknown; profile_exists: boolean }>);

const THREE_CLIPS = ["A", "B", "C"].map((title, i) => ({ start_time: `00:00:0${i * 4},000`, end_time: `00:00:0${i * 4 + 3},500`, title }));

interface LostCommand {
  name: string;
  // The stand-in rule that loses this command's answer.
  rule: string;
  // The page's time limit for it.
  limitMs: number;
  // The reads it is followed by: the records it may change, read again.
  reads: string[];
  open: (page: Page, request: APIRequestContext) => Promise<void>;
  press: (page: Page) => Promise<void>;
  // While its answer is outstanding, before the page gave up on it.
  meanwhile?: (page: Page, request: APIRequestContext) => Promise<void>;
  // The view shows what the backend holds, and the command as done.
  after: (page: Page, request: APIRequestContext) => Promise<void>;
}

const COMMANDS: LostCommand[] = [
  {
    name: "Delete clip",
    rule: "DELETE /api/sessions/*/clips/*",
    limitMs: 30_000,
    reads: ["GET /api/sessions/*/clips", "GET /api/sessions"],
    open: openDemo,
    press: confirmClipDeletion,
    // The user goes on to another clip and asks for its video: nothing goes
    // out until the list was read again (checked on the stand-in's record
    // of what came in order, since the read may land before this step ends).
    meanwhile: async (page) => {
      await chooseClip(page, SECOND);
      await page.getByRole("button", { name: "Download clip" }).click();
    },
    after: async (page, request) => {
      await tabsShowBackend(page, request);
      expect((await backendClips(request)).map((clip) => clip.title)).toEqual([SECOND, AUDIENCE]);
      await expect(heading(page)).toHaveText(SECOND);
      await expect(page.getByTestId("library-delete-error")).toHaveCount(0);
      // The download waited for the list the deletion left, and names the clip's place there.
      await expect.poll(async () => (await sent(request, "GET /api/sessions/*/clips/*/download")).map((entry) => entry.path)).toEqual([
        `/api/sessions/${SESSION}/clips/0/download?title=${encodeURIComponent(SECOND)}`,
      ]);
      const log = await requests(request);
      const deletion = log.findIndex(matching("DELETE /api/sessions/*/clips/*"));
      const readAfter = log.findIndex((entry, at) => at > deletion && matching("GET /api/sessions/*/clips")(entry));
      expect(readAfter).toBeGreaterThan(deletion);
      expect(log.findIndex(matching("GET /api/sessions/*/clips/*/download"))).toBeGreaterThan(readAfter);
    },
  },
  {
    name: "Upload",
    rule: "POST /api/youtube/studio/publish",
    limitMs: 60_000,
    reads: ["GET /api/jobs/active", "GET /api/sessions/*/clips"],
    open: async (page) => {
      await openDemo(page);
      await chooseClip(page, SECOND);
      await expect(uploadButton(page)).toBeEnabled();
    },
    press: pressUpload,
    after: async (page, request) => {
      // The upload the backend started is followed, not reported as failed.
      await publishedSecondOnly(page, request);
      expect((await backendClips(request)).map((clip) => clip.title)).toEqual([HOOK, SECOND, AUDIENCE]);
      await expect(uploadButton(page)).toHaveText("Already published to main");
    },
  },
  {
    name: "Regenerate",
    rule: "POST /api/sessions/*/clips/*/thumbnail/regenerate",
    limitMs: 60_000,
    reads: ["GET /api/sessions/*/clips"],
    open: async (page) => {
      await openDemo(page);
      await chooseClip(page, AUDIENCE);
      await expect(page.locator(".library-youtube-thumbnail-card")).toContainText("Generated on demand");
    },
    press: (page) => page.getByRole("button", { name: "Regenerate" }).click(),
    after: async (page, request) => {
      await expect(message(page)).toHaveText("Thumbnail regenerated for clip 3.");
      await expect(page.locator(".library-thumbnail-preview-overlay")).toContainText(`Clip 3/3 · ${AUDIENCE}`);
      await page.getByRole("button", { name: "Close thumbnail preview" }).click();
      await expect(page.locator(".library-youtube-thumbnail-card")).toContainText("Ready");
      expect((await backendClips(request))[2].thumbnail_ready).toBe(true);
    },
  },
  {
    name: "YouTube account: Delete profile",
    rule: "DELETE /api/youtube/studio/accounts/*",
    limitMs: 60_000,
    reads: ["GET /api/youtube/studio/accounts"],
    open: (page, request) => openAccounts(page, request, [signedIn("alpha", "ALPHA", { is_default: true }), signedIn("beta", "BETA")]),
    press: async (page) => {
      await accountRow(page, "alpha").getByRole("button", { name: "Delete profile" }).click();
      await page.getByRole("alertdialog").getByRole("button", { name: "Delete profile" }).click();
    },
    // The last account's protection stands on the list the backend holds:
    // nothing is offered on it until that list was read.
    // (The confirmation stays open over the rows while it runs.)
    meanwhile: async (page) => {
      await expect(accountRow(page, "beta").locator("button.youtube-account-delete")).toBeDisabled();
    },
    after: async (page, request) => {
      await expect(page.locator(".youtube-account-row")).toHaveCount(1);
      expect((await backendAccounts(request)).map((entry) => entry.account_id)).toEqual(["beta"]);
      await expect(status(page)).toHaveText("Deleted YouTube profile: alpha");
      const last = accountRow(page, "beta").getByRole("button", { name: "Delete profile" });
      await expect(last).toBeDisabled();
      await expect(last).toHaveAttribute("title", "At least one YouTube Studio profile must remain.");
    },
  },
  {
    name: "YouTube account: Restore profile",
    rule: "POST /api/youtube/studio/accounts/*/restore",
    limitMs: 60_000,
    reads: ["GET /api/youtube/studio/accounts"],
    open: (page, request) =>
      openAccounts(page, request, [signedIn("main", "Main", { is_default: true }), account("beta", "BETA", { profile_exists: false })]),
    press: (page) => accountRow(page, "beta").getByRole("button", { name: "Restore profile" }).click(),
    after: async (page, request) => {
      await expect(status(page)).toHaveText("Restored YouTube profile from backup: beta");
      expect((await backendAccounts(request)).find((entry) => entry.account_id === "beta")?.profile_exists).toBe(true);
    },
  },
  {
    name: "YouTube account: trust setting",
    rule: "POST /api/youtube/studio/accounts/*/configure",
    limitMs: 60_000,
    reads: ["GET /api/youtube/studio/accounts"],
    open: (page, request) => openAccounts(page, request, [signedIn("main", "Main", { is_default: true }), signedIn("beta", "BETA")]),
    press: async (page) => {
      await accountRow(page, "beta").getByRole("combobox", { name: "Trust Upload defaults beta" }).click();
      await page.getByRole("option", { name: "On", exact: true }).click();
    },
    after: async (page, request) => {
      await expect(status(page)).toHaveText("Updated beta");
      await expect(accountRow(page, "beta").getByRole("combobox", { name: "Trust Upload defaults beta" })).toHaveText("On");
      expect((await backendAccounts(request)).find((entry) => entry.account_id === "beta")?.trust_channel_defaults).toBe(true);
    },
  },
  {
    name: "Storage: Save & use R2",
    rule: "POST /api/storage",
    limitMs: 60_000,
    reads: ["GET /api/storage"],
    open: openStorageForR2,
    press: (page) => page.getByRole("button", { name: "Save & use R2" }).click(),
    after: async (page, request) => {
      await expect(page.getByText("R2 · Active", { exact: true })).toBeVisible();
      await expect(page.getByText("Cloudflare R2 storage saved and enabled.")).toBeVisible();
      await expect(page.getByRole("button", { name: "Use local storage" })).toBeEnabled();
      expect((await (await request.get("/api/storage")).json()).mode).toBe("r2");
    },
  },
  {
    name: "Gemini web backup: Save settings",
    rule: "POST /api/gemini-web/session",
    limitMs: 60_000,
    reads: ["GET /api/gemini-web/status"],
    open: async (page, request) => {
      await openGeminiBackup(page, request);
      await page.getByRole("switch", { name: "Use the Gemini web endpoint as a backup" }).click();
    },
    press: (page) => page.getByRole("button", { name: "Save settings" }).click(),
    after: async (page, request) => {
      await expect(status(page)).toHaveText("Gemini web backup saved");
      await expect(page.getByText("Backup on: used when the API key path fails.", { exact: true })).toBeVisible();
      await expect(page.getByRole("button", { name: /^Gemini web backup/ })).toContainText("On");
      expect((await (await request.get("/api/gemini-web/status")).json()).enabled).toBe(true);
    },
  },
  {
    name: "Gemini web backup: Remove cookies",
    rule: "POST /api/gemini-web/session/clear",
    limitMs: 60_000,
    reads: ["GET /api/gemini-web/status"],
    open: (page, request) => openGeminiBackup(page, request, { cookies: true }),
    press: async (page) => {
      await page.getByRole("button", { name: "Remove cookies" }).click();
      await page.getByRole("alertdialog").getByRole("button", { name: "Remove cookies" }).click();
    },
    after: async (page, request) => {
      await expect(status(page)).toHaveText("Gemini web cookies removed");
      await expect(page.getByRole("button", { name: "Remove cookies" })).toHaveCount(0);
      // The status shown is the backend's, not whatever the answer held.
      await expect(page.getByText("Backup off.", { exact: true })).toBeVisible();
      expect((await (await request.get("/api/gemini-web/status")).json()).has_cookie).toBe(false);
    },
  },
  {
    name: "Processing: Resume remaining",
    rule: "POST /api/sessions/*/resume",
    limitMs: 60_000,
    reads: ["GET /api/jobs/active"],
    open: async (page, request) => {
      await request.post("/api/highlights/find", { data: { url: "https://youtu.be/dQw4w9WgXcQ", num_clips: 3, subtitle_lang: "en", clip_duration: "30-60" } });
      await advance(request, 4_000);
      await request.post("/api/clips/process", {
        data: { url: "https://youtu.be/dQw4w9WgXcQ", session_dir: "/data/sessions/session-001", highlights: THREE_CLIPS, reframe_mode: "centered" },
      });
      await page.goto("/");
      await page.locator(".global-job-tracker").click();
      await expect(page.getByRole("heading", { name: "Processing board" })).toBeVisible();
      await advance(request, 5_000);
      await expect(page.locator(".processing-clip-row.is-completed")).toHaveCount(1);
      await page.getByRole("button", { name: "Cancel" }).click();
      await expect(page.getByRole("button", { name: "Resume remaining" })).toBeVisible();
    },
    press: (page) => page.getByRole("button", { name: "Resume remaining" }).click(),
    after: async (page, request) => {
      // The board follows the render the resume started, the one render it made.
      await expect(page.getByRole("alert").filter({ hasText: "Job cancelled." })).toHaveCount(0);
      const renders = ((await (await request.get("/api/jobs/active")).json()).jobs as Array<{ kind: string }>).filter((job) => job.kind === "process_clips");
      expect(renders).toHaveLength(1);
      // The resume has ended here: stopped again, the render can be resumed again.
      await page.getByRole("button", { name: "Cancel" }).click();
      await expect(page.getByRole("button", { name: "Resume remaining" })).toBeEnabled();
    },
  },
  {
    name: "Highlights: Process selected",
    rule: "POST /api/clips/process",
    limitMs: 60_000,
    reads: ["GET /api/jobs/active"],
    open: async (page, request) => {
      await request.post("/__control", { data: { sessions: reviewSession } });
      await page.goto("/");
      await rail(page).getByRole("button", { name: "Sessions" }).click();
      await page.getByRole("button", { name: "View" }).first().click();
      await expect(page.getByRole("heading", { name: "Select clips" })).toBeVisible();
    },
    press: (page) => page.getByRole("button", { name: "Process selected" }).click(),
    after: async (page, request) => {
      // The render the backend started is shown on the board.
      await expect(page.getByRole("heading", { name: "Processing board" })).toBeVisible();
      const running = ((await (await request.get("/api/jobs/active")).json()).jobs as Array<{ id: string; kind: string }>).filter((job) => job.kind === "process_clips");
      expect(running).toHaveLength(1);
      await expect(page.locator(".global-job-tracker")).toBeVisible();
    },
  },
  {
    name: "Sessions: Delete",
    rule: "DELETE /api/sessions/*",
    limitMs: 60_000,
    reads: ["GET /api/sessions"],
    open: openSessions,
    press: deleteDemoSession,
    after: async (page, request) => {
      await expect(demoSessionRow(page)).toHaveCount(0);
      const listed = ((await (await request.get("/api/sessions")).json()).sessions as Array<{ id: string }>).map((entry) => entry.id);
      expect(listed).not.toContain(SESSION);
    },
  },
];

test.describe("a command whose answer is lost after the backend acted", () => {
  for (const command of COMMANDS) {
    for (const [lossName, loss] of LOSSES) {
      test(`${command.name}: ${lossName}`, async ({ page, request }) => {
        // The page's own time limit is reached on its clock, not waited for.
        if (loss === "hang") await page.clock.install();
        await command.open(page, request);
        await request.post("/__control", { data: { lose: { [command.rule]: loss } } });
        await command.press(page);
        await expect.poll(async () => (await sent(request, command.rule)).length).toBe(1);
        await command.meanwhile?.(page, request);
        if (loss === "hang") await page.clock.fastForward(command.limitMs + 1_000);
        await command.after(page, request);
        if (command.name === "Delete clip" && loss === "cut") await page.screenshot({ path: `${SCREENSHOT_DIR}lost-deletion-answer.png`, animations: "disabled" });

        // Nothing the backend carried out is shown as failed; nothing was sent twice.
        await expect(page.getByText(LOST_WORDS)).toHaveCount(0);
        const log = await requests(request);
        const at = log.findIndex(matching(command.rule));
        expect(log.filter(matching(command.rule))).toHaveLength(1);
        expect(log[at].lost).toBe(String(loss));
        // What it may have changed was read again after it.
        for (const read of command.reads) expect(log.slice(at + 1).some(matching(read)), read).toBe(true);
      });
    }
  }
});

// The answer is cut and the backend stops right after it deleted the clip:
// the reads after it find nothing to ask, and the page says the backend is
// away. Once it answers again (the frame's poll is the first to hear it),
// the preview reads its list again by itself and ends on what the backend
// holds, with no error left.
test("a clip deletion whose answer was cut while the backend went away: once it is back, the preview shows its list by itself", async ({ page, request }) => {
  await openDemo(page);
  await request.post("/__control", { data: { lose: { "DELETE /api/sessions/*/clips/*": { as: "cut", then: { down: true } } } } });
  await confirmClipDeletion(page);
  const deleteError = page.getByTestId("library-delete-error");
  await expect(deleteError).toContainText("Couldn't reach Quorvel's backend.");
  await expect(deleteError).not.toContainText("Restart it below");
  await page.screenshot({ path: `${SCREENSHOT_DIR}deletion-backend-away.png`, animations: "disabled" });
  const readsBefore = (await sent(request, "GET /api/sessions/*/clips")).length;

  await request.post("/__control", { data: { down: false } });
  await expect(deleteError).toHaveCount(0);
  await tabsShowBackend(page, request);
  expect((await backendClips(request)).map((clip) => clip.title)).toEqual([SECOND, AUDIENCE]);
  await expect(heading(page)).not.toHaveText(HOOK);
  expect((await sent(request, "GET /api/sessions/*/clips")).length).toBeGreaterThan(readsBefore);
  expect(await sent(request, "DELETE /api/sessions/*/clips/*")).toHaveLength(1);
});

// ---- clips named by their place while the backend's list changes ----

type ClipRecord = Record<string, unknown> & { title: string; clip_folder: string };

async function demoRecord(request: APIRequestContext) {
  const clips = (await (await request.get(`/api/sessions/${SESSION}/clips`)).json()).clips as ClipRecord[];
  const summary = ((await (await request.get("/api/sessions")).json()).sessions as Array<{ id: string }>).find((entry) => entry.id === SESSION);
  const detail = (await (await request.get(`/api/sessions/${SESSION}`)).json()).session;
  return { clips, summary, detail };
}

// The backend's list as another window (or the backend itself) left it.
const CHANGES: Array<{ name: string; change: (clips: ClipRecord[]) => ClipRecord[]; place: number | null }> = [
  { name: "an earlier clip removed", change: ([, second, third]) => [second, third], place: 0 },
  {
    name: "a clip inserted before it",
    change: (clips) => [{ ...clips[0], index: 9, title: "Cold open", clip_folder: "clip_09" }, ...clips],
    place: 2,
  },
  { name: "the list reordered", change: ([first, second, third]) => [third, first, second], place: 2 },
  { name: "the chosen clip removed", change: ([first, , third]) => [first, third], place: null },
];

interface ClipCommand {
  name: string;
  // The request it sends for the clip at `place`.
  request: (place: number) => (entry: Recorded) => boolean;
  press: (page: Page) => Promise<void>;
  // Once sent for the clip at `place`.
  done: (page: Page, request: APIRequestContext, place: number) => Promise<void>;
}

const downloadOf = (kind: "clip" | "thumbnail") => (place: number) => (entry: Recorded) =>
  entry.method === "GET" &&
  entry.path === `/api/sessions/${SESSION}/clips/${place}/${kind === "clip" ? "" : "thumbnail/"}download?title=${encodeURIComponent(SECOND)}`;

const CLIP_COMMANDS: ClipCommand[] = [
  {
    name: "Download clip",
    request: downloadOf("clip"),
    press: (page) => page.getByRole("button", { name: "Download clip" }).click(),
    done: async () => {},
  },
  {
    name: "Download thumbnail",
    request: downloadOf("thumbnail"),
    press: (page) => page.getByRole("button", { name: "Download thumbnail" }).click(),
    done: async () => {},
  },
  {
    name: "Regenerate",
    request: (place) => (entry) => entry.method === "POST" && entry.path === `/api/sessions/${SESSION}/clips/${place}/thumbnail/regenerate`,
    press: (page) => page.getByRole("button", { name: "Regenerate" }).click(),
    done: async (page, _request, place) => {
      await expect(message(page)).toHaveText(`Thumbnail regenerated for clip ${place + 1}.`);
      await expect(page.locator(".library-thumbnail-preview-overlay")).toContainText(SECOND);
    },
  },
  {
    name: "Upload",
    request: (place) => (entry) =>
      entry.method === "POST" && entry.path === "/api/youtube/studio/publish" && (entry.body as { clip_index?: number })?.clip_index === place,
    press: pressUpload,
    done: publishedSecondOnly,
  },
  {
    name: "Delete clip",
    request: (place) => (entry) => entry.method === "DELETE" && entry.path === `/api/sessions/${SESSION}/clips/${place}`,
    press: confirmClipDeletion,
    done: async (page, request) => {
      expect((await backendClips(request)).map((clip) => clip.title)).not.toContain(SECOND);
      await tabsShowBackend(page, request);
    },
  },
];

const anyOf = (command: ClipCommand) => (entry: Recorded) => [0, 1, 2, 3].some((place) => command.request(place)(entry));

test.describe("a command naming a clip by its place, after the backend's list changed outside the page", () => {
  for (const command of CLIP_COMMANDS) {
    for (const { name, change, place } of CHANGES) {
      test(`${command.name}: ${name}`, async ({ page, request }) => {
        await openDemo(page);
        await chooseClip(page, SECOND);
        await expect(uploadButton(page)).toBeEnabled();
        const { clips, summary, detail } = await demoRecord(request);
        await request.post("/__control", { data: { sessions: [{ summary, detail, clips: change(clips) }] } });

        const download = command.name.startsWith("Download") && place !== null ? page.waitForEvent("download") : null;
        await command.press(page);
        if (place === null) {
          // Nothing is sent; the page says so beside the tabs and shows the list as it is.
          await expect(notice(page)).toHaveText("The clip you chose is no longer in this session, so nothing was sent.");
          await tabsShowBackend(page, request);
          expect((await requests(request)).filter(anyOf(command))).toEqual([]);
          if (command.name === "Upload") await page.screenshot({ path: `${SCREENSHOT_DIR}chosen-clip-gone.png`, animations: "disabled" });
          return;
        }
        if (download) expect((await download).suggestedFilename()).toBe(`${SECOND}${command.name === "Download clip" ? ".mp4" : ".jpg"}`);
        await expect.poll(async () => (await requests(request)).filter(anyOf(command)).length).toBe(1);
        expect((await requests(request)).filter(command.request(place))).toHaveLength(1);
        await command.done(page, request, place);
      });
    }
  }
});

test.describe("a command naming a clip by its place, when the list cannot be read just before it", () => {
  for (const command of CLIP_COMMANDS) {
    for (const [lossName, loss] of LOSSES) {
      test(`${command.name}: ${lossName}`, async ({ page, request }) => {
        if (loss === "hang") await page.clock.install();
        await openDemo(page);
        await chooseClip(page, SECOND);
        await expect(uploadButton(page)).toBeEnabled();
        const reads = (await sent(request, "GET /api/sessions/*/clips")).length;
        await request.post("/__control", { data: { lose: { "GET /api/sessions/*/clips": loss } } });
        await command.press(page);
        await expect.poll(async () => (await sent(request, "GET /api/sessions/*/clips")).length).toBe(reads + 1);
        if (loss === "hang") await page.clock.fastForward(8_000 + 1_000);
        await expect(notice(page)).toContainText("The clip list could not be read, so nothing was sent:");
        expect((await requests(request)).filter(anyOf(command))).toEqual([]);
      });
    }
  }
});
