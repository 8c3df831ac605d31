import { expect, test, type APIRequestContext, type Page, type Route } from "@playwright/test";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { advance, blockOutside, heldClock, rail } from "./support";

const SCREENSHOT_DIR = fileURLToPath(new URL("../../docs/screenshots/library/", import.meta.url));
const SESSION = "2024-06-12_library-demo";

test.beforeAll(() => mkdirSync(SCREENSHOT_DIR, { recursive: true }));

test.beforeEach(async ({ context, request, page }) => {
  await blockOutside(context);
  await request.post("/__control/reset");
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.emulateMedia({ reducedMotion: "reduce" });
});


async function requests(request: APIRequestContext) {
  return (await (await request.get("/__control/requests")).json()) as Array<{ method: string; path: string; body?: unknown }>;
}

async function openLibrary(page: Page) {
  await page.goto("/");
  await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: "Library" }).click();
  await expect(page.getByRole("heading", { level: 1 })).toHaveText("Clip library");
}

async function openDemoSession(page: Page) {
  await page.getByRole("button", { name: /Creator podcast: best moments/ }).click();
  await expect(page.getByRole("dialog", { name: "Clip preview" })).toBeVisible();
}

async function choose(page: Page, field: string, option: string) {
  await page.getByRole("combobox", { name: field }).click();
  await page.getByRole("option", { name: option }).click();
}

const message = (page: Page) => page.getByTestId("library-message");
const uploadButton = (page: Page) => page.locator(".library-youtube-footer button").last();

test.describe("clip library", () => {
  test("plays a clip from the stand-in's range answers and downloads it from the backend", async ({ page, request }) => {
    await openLibrary(page);
    await expect(page.locator(".library-card")).toHaveCount(2);
    await page.screenshot({ path: `${SCREENSHOT_DIR}library-grid.png`, animations: "disabled" });
    await openDemoSession(page);
    await expect(page.getByRole("heading", { name: "The hook that started it all" })).toBeVisible();
    await expect(page.locator(".library-preview-meta")).toContainText("Clip 1/3 · 00:00:00 - 00:00:04");

    const video = page.getByTestId("library-video");
    await video.evaluate((element: HTMLVideoElement) => {
      element.muted = true;
      return element.play();
    });
    await expect.poll(() => video.evaluate((element: HTMLVideoElement) => element.currentTime)).toBeGreaterThan(0.2);
    const ranged = (await requests(request)).filter((entry) => entry.path.startsWith("/api/library/media/clip-0.mp4"));
    expect(ranged.length).toBeGreaterThan(0);

    await page.getByRole("button", { name: "Next" }).click();
    await expect(page.getByRole("heading", { name: "Why the second take worked" })).toBeVisible();
    await page.getByRole("textbox", { name: "Title" }).fill("  Second take: final  ");
    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "Download clip" }).click();
    expect((await download).suggestedFilename()).toBe("Second take final.mp4");
    expect((await requests(request)).map((entry) => entry.path)).toContain(
      `/api/sessions/${SESSION}/clips/1/download?title=Second%20take%3A%20final`,
    );
  });

  test("the upload form shows the chosen clip's title from the moment its heading does", async ({ page }) => {
    await openLibrary(page);
    await openDemoSession(page);
    await expect(page.getByRole("textbox", { name: "Title" })).toHaveValue("The hook that started it all");
    // What the title field holds whenever the heading changes, read in the
    // same task: a later task is a moment where typing lands in the old title.
    await page.evaluate(() => {
      const seen: string[] = [];
      Object.assign(window, { __seen: seen });
      const header = document.querySelector(".library-preview-header")!;
      new MutationObserver(() => {
        const title = document.querySelector<HTMLInputElement>(".library-youtube-panel input")!.value;
        seen.push(`${header.querySelector("h2")?.textContent} / ${title}`);
      }).observe(header, { subtree: true, childList: true, characterData: true });
    });
    await page.getByRole("button", { name: "Next" }).click();
    await expect(page.getByRole("heading", { name: "Why the second take worked" })).toBeVisible();
    await page.getByRole("button", { name: "3. Audience question: the editing setup" }).click();
    await expect(page.getByRole("heading", { name: "Audience question: the editing setup" })).toBeVisible();
    expect(await page.evaluate(() => (window as unknown as { __seen: string[] }).__seen)).toEqual([
      "Why the second take worked / Why the second take worked",
      "Audience question: the editing setup / Audience question: the editing setup",
    ]);
  });

  test("falls back to the backend when the CDN copy is missing, and names a CDN copy itself", async ({ page, request, baseURL }) => {
    const sessions = await (await request.get(`/api/sessions`)).json();
    const clips = (await (await request.get(`/api/sessions/${SESSION}/clips`)).json()).clips;
    clips[0].cdn_video_url = `${baseURL}/__cdn/missing.mp4`;
    clips[0].cdn_thumbnail_url = `${baseURL}/__media/frame.jpg?t=1&w=320`;
    await request.post("/__control", {
      data: { sessions: [{ summary: sessions.sessions[0], detail: { url: "", session_dir: "", highlights: [] }, clips }] },
    });
    await openLibrary(page);
    await openDemoSession(page);

    const local = page.waitForEvent("download");
    await page.getByRole("button", { name: "Download clip" }).click();
    expect((await local).suggestedFilename()).toBe("The hook that started it all.mp4");
    await expect(message(page)).toHaveText("CDN download was unavailable, so Quorvel switched to the local fallback.");

    await page.getByRole("textbox", { name: "Title" }).fill('Hook: "best" part?.JPG');
    const fromCdn = page.waitForEvent("download");
    await page.getByRole("button", { name: "Download thumbnail" }).click();
    expect((await fromCdn).suggestedFilename()).toBe("Hook best part.jpg");
  });

  test("publishes in public after both confirmations and shows the published link", async ({ page, request }) => {
    await openLibrary(page);
    await openDemoSession(page);
    await expect(page.getByTestId("account-summary")).toContainText("Authenticated");
    await page.getByRole("textbox", { name: "Tags" }).fill("shorts, , podcast ");
    await choose(page, "Visibility", "Public");
    await expect(uploadButton(page)).toHaveText("Upload PUBLIC");
    await uploadButton(page).click();
    await page.getByRole("button", { name: "Continue anyway" }).click();
    await expect(page.getByRole("alertdialog", { name: "Upload as PUBLIC?" })).toBeVisible();
    await page.getByRole("alertdialog").getByRole("button", { name: "Upload PUBLIC" }).click();
    await expect(page.getByTestId("publish-progress")).toBeVisible();
    await expect(message(page)).toHaveText("Waiting for the uploader");

    await advance(request, 2_600);
    await expect(page.getByTestId("publish-progress")).toContainText("Stage: upload video file");
    await expect(uploadButton(page)).toBeDisabled();
    await page.getByTestId("publish-progress").scrollIntoViewIfNeeded();
    await page.screenshot({ path: `${SCREENSHOT_DIR}upload-panel.png`, animations: "disabled" });
    await advance(request, 5_000);
    await expect(message(page)).toHaveText("Verified publish: public · qv001Short");
    await expect(page.getByRole("button", { name: "Open published video" })).toBeVisible();
    await expect(uploadButton(page)).toHaveText("Already published to main");
    await expect(page.locator(".library-preview-meta")).toContainText("YouTube public");

    const sent = (await requests(request)).find((entry) => entry.path === "/api/youtube/studio/publish");
    expect(sent?.body).toEqual({
      session_id: SESSION,
      clip_index: 0,
      account_id: "main",
      title: "The hook that started it all",
      description: "",
      tags: ["shorts", "podcast"],
      privacy_status: "public",
      trust_channel_defaults: null,
    });
  });

  test("a clip title longer than an upload takes starts cut to the field, with no mark, and that is what goes out", async ({ page, request }) => {
    const sessions = await (await request.get(`/api/sessions`)).json();
    const clips = (await (await request.get(`/api/sessions/${SESSION}/clips`)).json()).clips;
    // The cut falls inside a character of two halves, which is left out whole.
    clips[0].title = `${"A".repeat(99)}😀 and the rest of a long title`;
    await request.post("/__control", {
      data: { sessions: [{ summary: sessions.sessions[0], detail: { url: "", session_dir: "", highlights: [] }, clips }] },
    });
    await openLibrary(page);
    await openDemoSession(page);
    await expect(page.getByRole("textbox", { name: "Title" })).toHaveValue("A".repeat(99));
    await uploadButton(page).click();
    await page.getByRole("button", { name: "Continue anyway" }).click();
    await expect(message(page)).toHaveText("Waiting for the uploader");
    const sent = (await requests(request)).find((entry) => entry.path === "/api/youtube/studio/publish");
    expect(sent?.body).toMatchObject({ title: "A".repeat(99) });
  });

  test("the upload log keeps to its newest line as lines come, and leaves a reader who scrolled up where they are", async ({ page, request }) => {
    await openLibrary(page);
    await openDemoSession(page);
    await uploadButton(page).click();
    await page.getByRole("button", { name: "Continue anyway" }).click();
    await expect(message(page)).toHaveText("Waiting for the uploader");
    const log = page.getByRole("log", { name: "YouTube upload progress log" });
    const fromBottom = () => log.evaluate((element) => element.scrollHeight - element.scrollTop - element.clientHeight);
    // Whether a line is inside the log's box, where the reader sees it.
    const shown = (line: string) =>
      log.getByText(line).evaluate((element) => {
        const box = element.parentElement!.getBoundingClientRect();
        const at = element.getBoundingClientRect();
        return at.top >= box.top - 1 && at.bottom <= box.bottom + 1;
      });
    for (const [ms, newest] of [
      [2_500, "Sending clip file (4 s, 360x640)"],
      [4_500, "Reading the video link from Studio"],
    ] as const) {
      await advance(request, ms);
      await expect(log.getByText(newest)).toHaveCount(1);
      await expect.poll(fromBottom).toBeLessThanOrEqual(1);
      expect(await shown(newest)).toBe(true);
    }
    // Eight lines are taller than the log's box.
    expect(await log.evaluate((element) => element.scrollHeight > element.clientHeight * 1.1)).toBe(true);

    await expect(message(page)).toHaveText("Verified publish: private · qv001Short");

    // The panel draws anew as the reader types; the log stays where they left it.
    await log.evaluate((element) => (element.scrollTop = 0));
    await log.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.getByRole("textbox", { name: "Tags" }).fill("shorts");
    await expect(page.getByRole("textbox", { name: "Tags" })).toHaveValue("shorts");
    expect(await shown("Launching persistent Chrome profile")).toBe(true);
    expect(await log.evaluate((element) => element.scrollTop)).toBe(0);
  });

  test("shows an upload still running after leaving the library and coming back", async ({ page, request }) => {
    await openLibrary(page);
    await openDemoSession(page);
    await uploadButton(page).click();
    await page.getByRole("button", { name: "Continue anyway" }).click();
    // The clock moves the upload only once the stand-in has it.
    await expect(message(page)).toHaveText("Waiting for the uploader");
    await advance(request, 1_100);
    await expect(page.getByTestId("publish-progress")).toContainText("Opening YouTube Studio");

    await page.getByRole("button", { name: "Close preview" }).click();
    await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: "Home" }).click();
    await advance(request, 1_500);
    await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: "Library" }).click();
    await openDemoSession(page);
    await expect(page.getByTestId("publish-progress")).toContainText("Stage: upload video file");
    await expect(uploadButton(page)).toHaveText("Publishing...");
    await expect(uploadButton(page)).toBeDisabled();

    await advance(request, 5_000);
    await expect(message(page)).toHaveText("Verified publish: private · qv001Short");
    const publishes = (await requests(request)).filter((entry) => entry.path === "/api/youtube/studio/publish");
    expect(publishes).toHaveLength(1);
  });

  // The upload is done once the backend verified it; the read of the clip
  // list after it is not the upload, and its failure does not undo it.
  for (const [name, fail] of [
    ["a 503", (route: Route) => route.fulfill({ status: 503, json: { error: "Service unavailable" } })],
    ["a cut connection", (route: Route) => route.abort("connectionreset")],
    ["an answer of the wrong shape", (route: Route) => route.fulfill({ json: { clips: "?" } })],
  ] as const) {
    test(`a verified publish whose next clip list read fails with ${name} offers no second upload`, async ({ page, request }) => {
      await openLibrary(page);
      await openDemoSession(page);
      await uploadButton(page).click();
      await page.getByRole("button", { name: "Continue anyway" }).click();
      await expect(message(page)).toHaveText("Waiting for the uploader");
      let reads = 0;
      await page.route(new RegExp(`/api/sessions/${SESSION}/clips$`), (route) => (++reads === 1 ? fail(route) : route.fallback()));
      await advance(request, 6_500);
      await expect(message(page)).toContainText("Verified publish: private · qv001Short (The clip list could not be read again:");
      await expect(uploadButton(page)).toHaveText("Already published to main");
      await expect(uploadButton(page)).toBeDisabled();
      if (name === "a 503") {
        await message(page).scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${SCREENSHOT_DIR}publish-verified-read-failed.png`, animations: "disabled" });
      }

      // Opened again, the list is read again and shows the publish.
      await page.getByRole("button", { name: "Close preview" }).click();
      await openDemoSession(page);
      await expect(page.getByRole("button", { name: "Open published video" })).toBeVisible();
      await expect(uploadButton(page)).toHaveText("Already published to main");
      await expect(uploadButton(page)).toBeDisabled();
      expect(reads).toBe(2);
      expect((await requests(request)).filter((entry) => entry.path === "/api/youtube/studio/publish")).toHaveLength(1);
    });
  }

  test("a thumbnail made whose next clip list read fails is shown made, and the list is read again at the next open", async ({ page, request }) => {
    await openLibrary(page);
    await openDemoSession(page);
    await page.getByRole("button", { name: "3. Audience question: the editing setup" }).click();
    const card = page.locator(".library-youtube-thumbnail-card");
    await expect(card).toContainText("Generated on demand");
    // The list read just before the regeneration comes; the one after it fails.
    let reads = 0;
    await page.route(new RegExp(`/api/sessions/${SESSION}/clips$`), (route) =>
      ++reads === 2 ? route.fulfill({ status: 503, json: { error: "Service unavailable" } }) : route.fallback(),
    );
    await card.getByRole("button", { name: "Regenerate" }).click();
    const overlay = page.locator(".library-thumbnail-preview-overlay");
    await expect(overlay).toContainText("Clip 3/3 · Audience question: the editing setup");
    await expect(page.locator(".library-thumbnail-preview-image img")).toHaveAttribute("src", /\/api\/library\/media\/thumb-2\.jpg\?generated=\d+&v=\d+$/);
    await overlay.getByRole("button", { name: "Close thumbnail preview" }).click();
    await expect(message(page)).toHaveText("Thumbnail regenerated for clip 3. (The clip list could not be read again: Service unavailable)");

    await page.getByRole("button", { name: "Close preview" }).click();
    await openDemoSession(page);
    await page.getByRole("button", { name: "3. Audience question: the editing setup" }).click();
    await expect(card).toContainText("Ready");
    expect(reads).toBe(3);
  });

  test("shows a finished publish without a video id as a failure", async ({ page, request }) => {
    await request.post("/__control", { data: { library: { publishWithoutVideoId: true } } });
    await openLibrary(page);
    await openDemoSession(page);
    await uploadButton(page).click();
    await page.getByRole("button", { name: "Continue anyway" }).click();
    // The clock moves the upload only once the stand-in has it.
    await expect(message(page)).toHaveText("Waiting for the uploader");
    await advance(request, 6_500);
    await expect(message(page)).toHaveText(
      "YouTube Studio upload failed: the upload ended without a video id. Studio closed before the video link appeared",
    );
    await expect(message(page).locator("xpath=ancestor::*[@role='alert']")).toHaveAttribute("data-tone", "danger");
    await expect(page.getByRole("button", { name: "Open published video" })).toHaveCount(0);
  });

  test("deletes the shown clip, and sends nothing for a clip the backend's list no longer holds", async ({ page, request }) => {
    await openLibrary(page);
    await openDemoSession(page);
    await page.getByRole("button", { name: "Next" }).click();
    await page.getByRole("button", { name: "Delete clip" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Delete clip" }).click();
    await expect(page.locator(".library-clip-tabs button")).toHaveCount(2);
    await expect(page.getByRole("heading", { name: "Audience question: the editing setup" })).toBeVisible();

    // Someone else deletes the first clip; the page still shows the old list.
    const record = await (await request.get(`/api/sessions/${SESSION}/clips`)).json();
    const summary = (await (await request.get("/api/sessions")).json()).sessions[0];
    await request.post("/__control", {
      data: { sessions: [{ summary, detail: { url: "", session_dir: "", highlights: [] }, clips: record.clips.slice(1) }] },
    });
    await page.getByRole("button", { name: "Previous" }).click();
    await page.getByRole("button", { name: "Delete clip" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Delete clip" }).click();
    await expect(page.locator(".library-preview-meta [role=alert]")).toHaveText("The clip you chose is no longer in this session, so nothing was sent.");
    // The list the backend holds now is shown.
    await expect(page.locator(".library-clip-tabs button")).toHaveCount(0);
    await expect(page.getByRole("heading", { name: "Audience question: the editing setup" })).toBeVisible();
    const deletions = (await requests(request)).filter((entry) => entry.method === "DELETE");
    expect(deletions.map((entry) => entry.path)).toEqual([`/api/sessions/${SESSION}/clips/1`]);
  });

  // The list read before a deletion (here it no longer holds a clip deleted
  // elsewhere) is drawn once the deletion has left, and the deletion's answer
  // is the list it leaves: only the session cards are read after it.
  test("a deletion goes out before the list read for it is drawn, and only the cards are read after it", async ({ page, request }) => {
    const demo = (await (await request.get("/api/sessions")).json()).sessions[0];
    const three = (await (await request.get(`/api/sessions/${SESSION}/clips`)).json()).clips;
    const clips = Array.from({ length: 5 }, (_, at) => ({ ...three[at % 3], index: at + 1, clip_folder: `clip_0${at + 1}`, title: `Clip ${at + 1}` }));
    await request.post("/__control", { data: { sessions: [{ summary: demo, detail: { url: "", session_dir: "", highlights: [] }, clips }] } });
    // What the page sends and when its clip tabs are first drawn again, on its own clock.
    await page.addInitScript(() => {
      const seen = { sent: [] as Array<[string, number]>, drawn: null as number | null };
      (window as unknown as { __seen: typeof seen }).__seen = seen;
      const send = window.fetch.bind(window);
      window.fetch = (input, init) => {
        seen.sent.push([`${init?.method ?? "GET"} ${new URL(String(input), location.href).pathname}`, performance.now()]);
        return send(input, init);
      };
    });
    await openLibrary(page);
    await openDemoSession(page);
    await expect(page.locator(".library-clip-tabs button")).toHaveCount(5);
    await request.post("/__control", { data: { library: { deleteClip: { session: SESSION, position: 4 } } } });
    await page.evaluate(() => {
      const seen = (window as unknown as { __seen: { drawn: number | null } }).__seen;
      new MutationObserver((_, observer) => {
        seen.drawn = performance.now();
        observer.disconnect();
      }).observe(document.querySelector(".library-clip-tabs")!, { childList: true });
    });
    const askedBefore = (await requests(request)).length;
    await page.locator(".library-preview-nav").getByRole("button", { name: "Delete clip" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Delete clip" }).click();
    await expect(page.locator(".library-clip-tabs button")).toHaveCount(3);
    await expect(page.locator(".library-preview-nav").getByRole("button", { name: "Delete clip" })).toBeEnabled();

    const seen = await page.evaluate(() => (window as unknown as { __seen: { sent: Array<[string, number]>; drawn: number | null } }).__seen);
    const deleted = seen.sent.find(([what]) => what === `DELETE /api/sessions/${SESSION}/clips/0`);
    expect(deleted).toBeDefined();
    expect(seen.drawn).not.toBeNull();
    expect(deleted![1]).toBeLessThan(seen.drawn!);
    const asked = (await requests(request)).slice(askedBefore).map((entry) => `${entry.method} ${entry.path}`);
    const after = asked.slice(asked.indexOf(`DELETE /api/sessions/${SESSION}/clips/0`) + 1);
    expect(asked.filter((entry) => entry === `GET /api/sessions/${SESSION}/clips`)).toHaveLength(1);
    expect(after.filter((entry) => entry === `GET /api/sessions/${SESSION}/clips` || entry === "GET /api/sessions")).toEqual(["GET /api/sessions"]);
  });

  test("a deletion answered after another session's preview opened leaves that preview and its downloads alone", async ({ page, request }) => {
    const demo = (await (await request.get("/api/sessions")).json()).sessions[0];
    const clips = (await (await request.get(`/api/sessions/${SESSION}/clips`)).json()).clips;
    const other = "2024-06-20_other";
    const otherTitles = ["Other one", "Other two"];
    const detail = { url: "", session_dir: "", highlights: [] };
    await request.post("/__control", {
      data: {
        sessions: [
          { summary: demo, detail, clips },
          {
            summary: { ...demo, id: other, session_dir: `/data/sessions/${other}`, title: "Other session", clips_processed: 2, clips_total: 2 },
            detail,
            clips: otherTitles.map((title, at) => ({ ...clips[at], title })),
          },
        ],
        library: { holdClipDeletion: true },
      },
    });
    await page.clock.install();
    await openLibrary(page);
    await openDemoSession(page);
    await page.getByRole("button", { name: "Next" }).click();
    await page.getByRole("button", { name: "Delete clip" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Delete clip" }).click();
    await expect.poll(async () => (await requests(request)).filter((entry) => entry.method === "DELETE").length).toBe(1);
    // The clip is still there while the deletion is held: an answer past the
    // page's own limit would be a failed deletion, so the page's clock creeps
    // meanwhile, however long the steps below take.
    let letGo!: () => void;
    const creeping = heldClock(page, new Promise<void>((done) => (letGo = done)));
    // A test failing meanwhile closes the page under the clock.
    creeping.catch(() => {});

    await page.getByRole("button", { name: "Close preview" }).click();
    await page.getByRole("button", { name: /Other session/ }).click();
    await expect(page.getByRole("heading", { name: "Other one" })).toBeVisible();
    letGo();
    await creeping;
    await request.post("/__control", { data: { library: { holdClipDeletion: false } } });
    // The cards take the deletion in: its answers have all come.
    await expect(page.locator(".library-card", { hasText: "Creator podcast" })).toContainText("2 clips");

    await expect(page.locator(".library-clip-tabs button")).toHaveText(["1. Other one", "2. Other two"]);
    await page.getByRole("button", { name: "2. Other two" }).click();
    await expect(page.getByRole("heading", { name: "Other two" })).toBeVisible();
    await expect(page.getByRole("textbox", { name: "Title" })).toHaveValue("Other two");
    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "Download clip" }).click();
    await download;
    expect((await requests(request)).map((entry) => entry.path)).toContain(`/api/sessions/${other}/clips/1/download?title=Other%20two`);

    await page.getByRole("button", { name: "Close preview" }).click();
    await openDemoSession(page);
    await expect(page.locator(".library-clip-tabs button")).toHaveText(["1. The hook that started it all", "2. Audience question: the editing setup"]);
  });

  // The backend takes the clip out at once and answers the deletion later;
  // meanwhile the user picks another clip and asks for something of it.
  const SECOND = "Why the second take worked";
  const heldCommands: Array<{
    name: string;
    press: (page: Page) => Promise<void>;
    busy: (page: Page) => ReturnType<Page["locator"]>;
    sent: (entry: { method: string; path: string }) => boolean;
    after: (page: Page, request: APIRequestContext, sent: Array<{ path: string; body?: unknown }>) => Promise<void>;
  }> = [
    {
      name: "Download clip",
      press: (page) => page.getByRole("button", { name: "Download clip" }).click(),
      busy: (page) => page.getByRole("button", { name: "Download clip" }),
      sent: (entry) => entry.path.includes("/download"),
      after: async (_page, _request, sent) =>
        expect(sent.map((entry) => entry.path)).toEqual([`/api/sessions/${SESSION}/clips/0/download?title=${encodeURIComponent(SECOND)}`]),
    },
    {
      name: "Download thumbnail",
      press: (page) => page.getByRole("button", { name: "Download thumbnail" }).click(),
      busy: (page) => page.getByRole("button", { name: "Download thumbnail" }),
      sent: (entry) => entry.path.includes("/download"),
      after: async (_page, _request, sent) =>
        expect(sent.map((entry) => entry.path)).toEqual([`/api/sessions/${SESSION}/clips/0/thumbnail/download?title=${encodeURIComponent(SECOND)}`]),
    },
    {
      name: "Regenerate",
      press: (page) => page.getByRole("button", { name: "Regenerate" }).click(),
      busy: (page) => page.getByRole("button", { name: "Generating..." }),
      sent: (entry) => entry.path.endsWith("/thumbnail/regenerate"),
      after: async (page, _request, sent) => {
        expect(sent.map((entry) => entry.path)).toEqual([`/api/sessions/${SESSION}/clips/0/thumbnail/regenerate`]);
        await expect(message(page)).toHaveText("Thumbnail regenerated for clip 1.");
        await expect(page.locator(".library-thumbnail-preview-overlay")).toContainText(`Clip 1/2 · ${SECOND}`);
      },
    },
    {
      name: "Upload",
      press: async (page) => {
        await uploadButton(page).click();
        await page.getByRole("button", { name: "Continue anyway" }).click();
      },
      busy: (page) => uploadButton(page),
      sent: (entry) => entry.path === "/api/youtube/studio/publish",
      after: async (page, request, sent) => {
        expect(sent.map((entry) => entry.body)).toEqual([expect.objectContaining({ clip_index: 0, title: SECOND })]);
        await expect(message(page)).toHaveText("Waiting for the uploader");
        await advance(request, 6_500);
        await expect(message(page)).toHaveText("Verified publish: private · qv001Short");
        const clips = (await (await request.get(`/api/sessions/${SESSION}/clips`)).json()).clips;
        expect(clips.map((entry: { title: string; youtube_publish: unknown }) => [entry.title, entry.youtube_publish !== null])).toEqual([
          [SECOND, true],
          ["Audience question: the editing setup", false],
        ]);
      },
    },
  ];

  for (const command of heldCommands) {
    test(`${command.name} for a clip chosen during a deletion waits for its answer and names that clip's new place`, async ({ page, request }) => {
      await request.post("/__control", { data: { library: { holdClipDeletionAnswer: true } } });
      try {
        await openLibrary(page);
        await openDemoSession(page);
        await expect(uploadButton(page)).toBeEnabled();
        await page.getByRole("button", { name: "Delete clip" }).click();
        await page.getByRole("alertdialog").getByRole("button", { name: "Delete clip" }).click();
        await expect.poll(async () => (await requests(request)).filter((entry) => entry.method === "DELETE").length).toBe(1);
        // The clip being deleted is not offered again; the others are.
        await expect(page.getByRole("button", { name: "1. The hook that started it all" })).toBeDisabled();
        await page.getByRole("button", { name: `2. ${SECOND}` }).click();
        await expect(page.getByRole("heading", { name: SECOND })).toBeVisible();

        const download = command.name.startsWith("Download") ? page.waitForEvent("download") : null;
        await command.press(page);
        await expect(command.busy(page)).toBeDisabled();
        expect((await requests(request)).filter(command.sent)).toEqual([]);
        if (command.name === "Download clip") await page.screenshot({ path: `${SCREENSHOT_DIR}held-during-deletion.png`, animations: "disabled" });

        await request.post("/__control", { data: { library: { holdClipDeletionAnswer: false } } });
        // Read off the page, not as assistive technology does: a thumbnail
        // preview that opens over it leaves only itself to that.
        await expect(page.locator(".library-clip-tabs button")).toHaveText([`1. ${SECOND}`, "2. Audience question: the editing setup"]);
        await expect(page.locator(".library-preview-header h2")).toHaveText(SECOND);
        await expect(page.locator(".library-preview-meta")).toContainText("Clip 1/2");
        if (download) expect((await download).suggestedFilename()).toBe(`${SECOND}${command.name === "Download clip" ? ".mp4" : ".jpg"}`);
        await expect.poll(async () => (await requests(request)).filter(command.sent).length).toBe(1);
        await command.after(page, request, (await requests(request)).filter(command.sent));
      } finally {
        await request.post("/__control", { data: { library: { holdClipDeletionAnswer: false } } });
      }
    });
  }

  test("a download asked for the clip being deleted sends nothing and says so", async ({ page, request }) => {
    await request.post("/__control", { data: { library: { holdClipDeletionAnswer: true } } });
    try {
      await openLibrary(page);
      await openDemoSession(page);
      await page.getByRole("button", { name: "Delete clip" }).click();
      await page.getByRole("alertdialog").getByRole("button", { name: "Delete clip" }).click();
      await expect.poll(async () => (await requests(request)).filter((entry) => entry.method === "DELETE").length).toBe(1);
      await page.getByRole("button", { name: "Download clip" }).click();
      await expect(page.getByRole("button", { name: "Download clip" })).toBeDisabled();
      await request.post("/__control", { data: { library: { holdClipDeletionAnswer: false } } });
      await expect(page.locator(".library-preview-meta [role=alert]")).toHaveText(
        "The clip you chose is no longer in this session, so nothing was sent.",
      );
      await expect(page.getByRole("heading", { name: SECOND })).toBeVisible();
      await expect(page.getByRole("button", { name: "Download clip" })).toBeEnabled();
      expect((await requests(request)).filter((entry) => entry.path.includes("/download"))).toEqual([]);
    } finally {
      await request.post("/__control", { data: { library: { holdClipDeletionAnswer: false } } });
    }
  });

  // Whether the element's middle is what a click there would hit: not
  // covered by the preview overlay or anything else.
  const onTop = (locator: ReturnType<Page["locator"]>) =>
    locator.evaluate((element) => {
      const box = element.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return hit !== null && element.contains(hit);
    });

  const playsAgain = async (page: Page) => {
    const video = page.getByTestId("library-video");
    await expect(video).toHaveAttribute("src", /\/api\/library\/media\/clip-\d\.mp4$/);
    await video.evaluate((element: HTMLVideoElement) => {
      element.muted = true;
      return element.play();
    });
    await expect.poll(() => video.evaluate((element: HTMLVideoElement) => element.currentTime)).toBeGreaterThan(0.2);
  };

  test("a failed deletion shows its error beside the player, which plays again", async ({ page, request }) => {
    await openLibrary(page);
    await openDemoSession(page);
    await page.getByRole("button", { name: "Next" }).click();
    await request.post("/__control", { data: { library: { failClipDeletion: true } } });
    await page.getByRole("button", { name: "Delete clip" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Delete clip" }).click();

    const failure = page.locator(".library-preview-side").getByTestId("library-delete-error");
    await expect(failure).toContainText("The clip file is still in use and was not deleted.");
    expect(await onTop(failure)).toBe(true);
    await expect(page.locator(".library-clip-tabs button")).toHaveCount(3);
    await expect(page.getByRole("heading", { name: "Why the second take worked" })).toBeVisible();
    await expect(page.getByRole("button", { name: "Delete clip" })).toBeEnabled();
    await playsAgain(page);
    await page.screenshot({ path: `${SCREENSHOT_DIR}delete-failed.png`, animations: "disabled" });

    // Another clip clears the failure.
    await page.getByRole("button", { name: "Previous" }).click();
    await expect(failure).toHaveCount(0);
  });

  test("a failed card refresh after deleting the last clip moves back and says the clip went and the list was not read", async ({ page, request }) => {
    await openLibrary(page);
    await openDemoSession(page);
    await page.locator(".library-clip-tabs button").nth(2).click();
    await expect(page.locator(".library-preview-meta")).toContainText("Clip 3/3");
    await page.route(/\/api\/sessions$/, (route) =>
      route.request().method() === "GET" ? route.fulfill({ status: 500, json: { error: "The session list is being rebuilt." } }) : route.fallback(),
    );
    await page.getByRole("button", { name: "Delete clip" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Delete clip" }).click();

    await expect(page.locator(".library-preview-meta")).toContainText("Clip 2/2");
    await expect(page.getByRole("heading", { name: "Why the second take worked" })).toBeVisible();
    const failure = page.locator(".library-preview-side").getByTestId("library-delete-error");
    await expect(failure).toHaveText("Clip deleted. The session list could not be read again: The session list is being rebuilt.");
    expect(await onTop(failure)).toBe(true);
    await playsAgain(page);
    const deletions = (await requests(request)).filter((entry) => entry.method === "DELETE");
    expect(deletions.map((entry) => entry.path)).toEqual([`/api/sessions/${SESSION}/clips/2`]);
  });

  const thumbnailImage = (page: Page) => page.getByRole("dialog", { name: "Automatic thumbnail preview" }).locator(".library-thumbnail-preview-image img");
  const loaded = (page: Page) => thumbnailImage(page).evaluate((image: HTMLImageElement) => image.complete && image.naturalWidth > 0);

  test("previews the automatic thumbnail, regenerates it and shows the new one", async ({ page, request }) => {
    await openLibrary(page);
    await openDemoSession(page);
    const card = page.locator(".library-youtube-thumbnail-card");
    await expect(card).toContainText("Sharp opening hook frame, no blur, with red keyword highlights.");
    await expect(card).toContainText("Ready");

    await card.getByRole("button", { name: "Preview thumbnail" }).click();
    const overlay = page.getByRole("dialog", { name: "Automatic thumbnail preview" });
    await expect(overlay).toContainText("Clip 1/3 · The hook that started it all");
    await expect(overlay).toContainText("Visual hook frame / no blur");
    await expect(thumbnailImage(page)).toHaveAttribute("src", /\/api\/library\/media\/thumb-0\.jpg\?v=\d+$/);
    await expect.poll(() => loaded(page)).toBe(true);
    await expect(thumbnailImage(page)).toHaveAttribute("alt", "Automatic YouTube thumbnail for clip 1: The hook that started it all");
    await overlay.getByRole("button", { name: "Close thumbnail preview" }).click();
    await expect(overlay).toHaveCount(0);

    // The third clip has no thumbnail yet: regenerating makes one and shows it.
    await page.locator(".library-clip-tabs button").nth(2).click();
    await expect(card).toContainText("Generated on demand");
    await expect(card).toContainText("Sharp opening frame with a shortened clip-title fallback.");
    await card.getByRole("button", { name: "Regenerate" }).click();
    await expect(message(page)).toHaveText("Thumbnail regenerated for clip 3.");
    await expect(overlay).toContainText("Clip 3/3 · Audience question: the editing setup");
    await expect(overlay).toContainText("Short-title fallback");
    await expect(thumbnailImage(page)).toHaveAttribute("src", /\/api\/library\/media\/thumb-2\.jpg\?generated=\d+&v=\d+$/);
    await expect.poll(() => loaded(page)).toBe(true);
    await page.screenshot({ path: `${SCREENSHOT_DIR}thumbnail-preview.png`, animations: "disabled" });
    await overlay.getByRole("button", { name: "Close thumbnail preview" }).click();
    await expect(card).toContainText("Ready");
    const regenerations = (await requests(request)).filter((entry) => entry.path.endsWith("/thumbnail/regenerate"));
    expect(regenerations.map((entry) => [entry.path, entry.body])).toEqual([[`/api/sessions/${SESSION}/clips/2/thumbnail/regenerate`, {}]]);
  });

  test("a thumbnail preview falls back once, then says it could not be loaded", async ({ page }) => {
    await page.route(/\/api\/library\/media\/thumb-0\.jpg\?v=/, (route) => route.fulfill({ status: 404, body: "" }));
    await openLibrary(page);
    await openDemoSession(page);
    await page.getByRole("button", { name: "Preview thumbnail" }).click();
    await expect(thumbnailImage(page)).toHaveAttribute("data-fallback", "1");
    await expect(thumbnailImage(page)).toHaveAttribute("src", /thumb-0\.jpg\?fallback=1&v=\d+$/);
    await expect.poll(() => loaded(page)).toBe(true);
    await page.getByRole("button", { name: "Close thumbnail preview" }).click();

    await page.route(/\/api\/library\/media\/thumb-0\.jpg\?fallback=1/, (route) => route.fulfill({ status: 404, body: "" }));
    await page.getByRole("button", { name: "Preview thumbnail" }).click();
    await expect(page.locator(".library-thumbnail-preview-state.error")).toHaveText(
      "Automatic thumbnail preview could not be loaded. Try Regenerate again.",
    );
    await expect(thumbnailImage(page)).toHaveClass(/loading/);
  });

  // A shell bridge whose download-finished events the test sends itself.
  const withDownloadEvents = (page: Page) =>
    page.addInitScript(() => {
      const listeners: Array<(payload: unknown) => void> = [];
      const bridge = {
        async invoke(name: string, args: Record<string, unknown> = {}) {
          if (name === "set_download_dir") return typeof args.path === "string" ? args.path : "";
          throw `Command ${name} not found`;
        },
        async listen(event: string, callback: (payload: unknown) => void) {
          if (event === "download-finished") listeners.push(callback);
          return () => {};
        },
      };
      Object.defineProperty(window, "__QUORVEL_SHELL__", { value: Object.freeze(bridge), enumerable: false });
      Object.defineProperty(window, "__finishDownload", { value: (payload: unknown) => listeners.forEach((listen) => listen(payload)) });
    });
  const finishDownload = (page: Page, path: string) =>
    page.evaluate((saved) => (window as unknown as { __finishDownload: (payload: unknown) => void }).__finishDownload({ url: "http://127.0.0.1/x", path: saved, success: true }), path);

  // Whether the saved path shows each of these texts whole: inside the
  // boxes that hold it, not under an ellipsis.
  const shownWhole = (page: Page, texts: string[]) =>
    page.locator(".library-download-path").evaluate(
      (path, wanted) =>
        wanted.map((text) => {
          const walker = document.createTreeWalker(path, NodeFilter.SHOW_TEXT);
          for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            const at = node.textContent!.indexOf(text);
            if (at < 0) continue;
            const range = document.createRange();
            range.setStart(node, at);
            range.setEnd(node, at + text.length);
            const shown = range.getBoundingClientRect();
            let inside = true;
            for (let holder = node.parentElement; holder && holder !== path.parentElement; holder = holder.parentElement) {
              const box = holder.getBoundingClientRect();
              inside &&= shown.left >= box.left - 0.5 && shown.right <= box.right + 0.5;
            }
            return inside;
          }
          return false;
        }),
      texts,
    );

  const PANEL_BUTTONS = ".library-youtube-footer > button, .library-thumbnail-actions > button";
  // Where each button is laid out: the lift under the pointer (a transform
  // that eases in) is not a move.
  const buttonTops = (page: Page) =>
    page.evaluate(
      (selector) =>
        [...document.querySelectorAll(selector)].map((button) => {
          const { translate } = getComputedStyle(button);
          const lift = translate === "none" ? 0 : parseFloat(translate.split(" ")[1] ?? "0");
          return `${button.textContent}@${Math.round(button.getBoundingClientRect().top - lift)}`;
        }),
      PANEL_BUTTONS,
    );

  for (const width of [1180, 1100]) {
    test(`the upload panel fits at ${width} px and a download result moves no button`, async ({ page }) => {
      await withDownloadEvents(page);
      await page.setViewportSize({ width, height: 760 });
      await openLibrary(page);
      await openDemoSession(page);
      await page.locator(".library-youtube-options").scrollIntoViewIfNeeded();
      const overflow = await page.evaluate(() => {
        const panel = document.querySelector(".library-youtube-panel")!.getBoundingClientRect();
        const scroll = document.querySelector(".library-youtube-scroll")!;
        const sticking = [...document.querySelectorAll(".library-youtube-panel *")]
          .filter((element) => element.getBoundingClientRect().right > panel.right + 0.5)
          .map((element) => element.textContent?.slice(0, 40));
        return { sticking, panelInside: panel.right <= innerWidth, sideways: scroll.scrollWidth - scroll.clientWidth };
      });
      expect(overflow).toEqual({ sticking: [], panelInside: true, sideways: 0 });
      await page.screenshot({ path: `${SCREENSHOT_DIR}upload-panel-${width}.png`, animations: "disabled" });

      const footerTops = async () => (await buttonTops(page)).filter((entry) => /Download clip|Upload/.test(entry));
      const before = await footerTops();
      const first = page.waitForEvent("download");
      await page.getByRole("button", { name: "Download clip" }).click();
      await first;
      await finishDownload(page, "/home/someone/Videos/Quorvel clips/a rather long folder name for clips/The hook that started it all (2).mp4");
      await expect(page.getByTestId("download-result")).toContainText("Saved to /home/someone/Videos");
      expect(await footerTops()).toEqual(before);
      // The name is wider than the panel: its start and its end both show.
      expect(await shownWhole(page, ["The hook that", "(2).mp4"])).toEqual([true, true]);
      await page.screenshot({ path: `${SCREENSHOT_DIR}download-result-${width}.png`, animations: "disabled" });

      // A second download, started where the pointer is, keeps every button
      // in place until and after its own result arrives.
      await page.getByRole("button", { name: "Download thumbnail" }).scrollIntoViewIfNeeded();
      const placed = await buttonTops(page);
      const second = page.waitForEvent("download");
      await page.getByRole("button", { name: "Download thumbnail" }).click();
      await second;
      expect(await buttonTops(page)).toEqual(placed);
      await finishDownload(page, "/tmp/t.jpg");
      await expect(page.getByTestId("download-result")).toContainText("Saved to /tmp/t.jpg");
      expect(await buttonTops(page)).toEqual(placed);
      expect(await shownWhole(page, ["Saved to", "/tmp/", "t.jpg"])).toEqual([true, true, true]);
    });
  }

  // A title of one long word is cut on its line; the close button keeps its
  // place at the header's right, beside it.
  for (const width of [1180, 760]) {
    test(`at ${width} px the preview's close button stays beside a title of one long word`, async ({ page, request }) => {
      const demo = (await (await request.get("/api/sessions")).json()).sessions[0];
      const clips = (await (await request.get(`/api/sessions/${SESSION}/clips`)).json()).clips;
      const title = "Q".repeat(200);
      await request.post("/__control", { data: { sessions: [{ summary: demo, detail: { url: "", session_dir: "", highlights: [] }, clips: [{ ...clips[0], title }] }] } });
      await page.setViewportSize({ width, height: 760 });
      await openLibrary(page);
      await page.getByRole("button", { name: /Creator podcast: best moments/ }).click();
      const close = page.getByRole("button", { name: "Close preview" });
      await expect(close).toBeVisible();
      const boxes = await page.evaluate(() => {
        const edges = (selector: string) => {
          const { left, top, right, bottom } = document.querySelector(selector)!.getBoundingClientRect();
          return { left, top, right, bottom };
        };
        return { header: edges(".library-preview-header"), title: edges(".library-preview-header h2"), close: edges(".library-preview-close") };
      });
      await page.screenshot({ path: `${SCREENSHOT_DIR}preview-long-title-${width}.png`, animations: "disabled" });
      // On the title's line, right of it, at the header's right edge (inside its padding).
      expect(boxes.close.top).toBeLessThan(boxes.title.bottom);
      expect(boxes.close.bottom).toBeGreaterThan(boxes.title.top);
      expect(boxes.close.left).toBeGreaterThanOrEqual(boxes.title.right);
      expect(boxes.header.right - boxes.close.right).toBeLessThan(20);
    });
  }

  // More tabs than the column has room for scroll; none is squeezed. From
  // 980 px up the upload panel stands beside the preview, inside the window;
  // narrower, below it in the workspace, which scrolls.
  for (const [width, height, count] of [[1000, 600, 3], [1000, 760, 7], [900, 760, 7]]) {
    test(`at ${width} x ${height} px ${count} clip tabs hold their titles${width >= 980 ? " and the upload panel stays in the window" : ""}`, async ({ page, request }, testInfo) => {
      const demo = (await (await request.get("/api/sessions")).json()).sessions[0];
      const clips = (await (await request.get(`/api/sessions/${SESSION}/clips`)).json()).clips;
      const many = Array.from({ length: count }, (_, at) => ({ ...clips[at % clips.length], index: at + 1, title: `${clips[at % clips.length].title} (${at + 1})` }));
      await request.post("/__control", { data: { sessions: [{ summary: demo, detail: { url: "", session_dir: "", highlights: [] }, clips: many }] } });
      await page.setViewportSize({ width, height });
      await openLibrary(page);
      await openDemoSession(page);
      await expect(page.locator(".library-clip-tabs > button")).toHaveCount(count);
      // A disabled button takes no clicks: it is enabled once the account is known.
      await expect(uploadButton(page)).toBeEnabled();
      const layout = await page.evaluate(() => {
        // Laid-out boxes, without the lift a hovered button eases into.
        const box = (element: Element) => {
          const { translate } = getComputedStyle(element);
          const lift = translate === "none" ? 0 : parseFloat(translate.split(" ")[1] ?? "0");
          const { left, top, right, bottom } = element.getBoundingClientRect();
          return { left, top: top - lift, right, bottom: bottom - lift };
        };
        const spilling = [...document.querySelectorAll(".library-clip-tabs > button")]
          .filter((tab) => {
            const text = document.createRange();
            text.selectNodeContents(tab);
            return text.getBoundingClientRect().bottom > box(tab).bottom - 2 || tab.scrollHeight > tab.clientHeight;
          })
          .map((tab) => tab.textContent);
        const panel = document.querySelector(".library-youtube-panel")!;
        const upload = [...document.querySelectorAll(".library-youtube-footer > button")].pop()!;
        const edge = box(upload);
        // A click near its bottom edge reaches it: nothing cuts it off.
        const hit = document.elementFromPoint((edge.left + edge.right) / 2, edge.bottom - 3);
        const sticking = [...panel.querySelectorAll("*")]
          .filter((element) => element.getBoundingClientRect().right > box(panel).right + 0.5)
          .map((element) => element.textContent?.slice(0, 40));
        return {
          spilling,
          sticking,
          upload: upload.textContent,
          panelInWindow: box(panel).top >= 0 && box(panel).bottom <= innerHeight && box(panel).right <= innerWidth,
          uploadReached: hit !== null && upload.contains(hit),
        };
      });
      await page.screenshot({ path: testInfo.outputPath(`library-preview-${width}x${height}.png`), animations: "disabled" });
      const { spilling, sticking, ...panel } = layout;
      expect({ spilling, sticking }).toEqual({ spilling: [], sticking: [] });
      if (width >= 980) expect(panel).toEqual({ upload: "Upload PRIVATE", panelInWindow: true, uploadReached: true });
    });
  }

  const ACCOUNT = { account_id: "main", label: "Main channel", is_default: true, trust_channel_defaults: null, effective_trust_channel_defaults: false, profile_exists: true, authenticated: true };
  const storedAccounts = (page: Page) => page.evaluate(() => window.localStorage.getItem("quorvel.youtube.accounts.v1"));

  for (const [name, answer] of [
    ["a null entry", { accounts: [null, ACCOUNT] }],
    ["a label that is an object", { accounts: [{ ...ACCOUNT, label: { text: "Main" } }] }],
    ["accounts as an object", { accounts: {} }],
  ] as const) {
    test(`an accounts answer with ${name} blanks neither the library nor the accounts tab, now or at the next start`, async ({ page }) => {
      await page.route(/\/api\/youtube\/studio\/accounts$/, (route) => route.fulfill({ json: answer }));
      await openLibrary(page);
      await openDemoSession(page);
      await expect(page.getByRole("complementary", { name: "YouTube upload settings" })).toBeVisible();
      const kept = JSON.parse((await storedAccounts(page)) ?? "null") as { accounts: Array<{ label: unknown }> } | null;
      for (const entry of kept?.accounts ?? []) expect(typeof entry.label).toBe("string");
      expect(kept === null || Array.isArray(kept.accounts)).toBe(true);

      await page.reload();
      await rail(page).getByRole("button", { name: "Settings" }).click();
      await page.getByRole("tab", { name: "YouTube", exact: true }).click();
      await expect(page.getByRole("heading", { name: "Saved profiles" })).toBeVisible();
    });
  }

  test("an accounts read that failed says so, not that there is no account, and Retry reads them", async ({ page }) => {
    let asks = 0;
    await page.route(/\/api\/youtube\/studio\/accounts$/, (route) =>
      ++asks === 1 ? route.fulfill({ status: 502, json: { error: "Accounts store busy" } }) : route.fallback(),
    );
    await openLibrary(page);
    await openDemoSession(page);
    const panel = page.getByRole("complementary", { name: "YouTube upload settings" });
    await expect(panel).toContainText("The YouTube Studio accounts could not be loaded.");
    await expect(panel).not.toContainText("No Studio account available");
    await page.screenshot({ path: `${SCREENSHOT_DIR}accounts-read-failed.png`, animations: "disabled" });
    await panel.getByRole("button", { name: "Retry" }).click();
    await expect(page.getByTestId("account-summary")).toContainText("Main channel");
    await expect(panel).not.toContainText("could not be loaded");
  });

  test("a bad stored accounts copy does not blank the app at the next start", async ({ page }) => {
    await page.addInitScript(() => window.localStorage.setItem("quorvel.youtube.accounts.v1", JSON.stringify({ accounts: [null, { account_id: "main", label: {} }] })));
    await openLibrary(page);
    await openDemoSession(page);
    await expect(page.getByTestId("account-summary")).toContainText("Main channel");
    await page.getByRole("button", { name: "Close preview" }).click();
    await rail(page).getByRole("button", { name: "Settings" }).click();
    await page.getByRole("tab", { name: "YouTube", exact: true }).click();
    await expect(page.getByTestId("youtube-account-main")).toContainText("Main channel");
  });
});
