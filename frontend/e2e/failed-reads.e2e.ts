import { expect, test, type APIRequestContext, type Page } from "@playwright/test";
import { advance, heldClock, rail, startFresh } from "./support";

// A failed read is not an ending: whatever is followed (a job on the board
// and in the top bar, a publish) is followed on through a failure, until an
// answer says it ended or is gone, and no second command is offered while
// the first may still run.

test.beforeEach(startFresh);

interface Recorded {
  method: string;
  path: string;
  status?: number;
  // Cut by an outage, unanswered.
  cut?: boolean;
}
const recorded = async (request: APIRequestContext) => (await (await request.get("/__control/requests")).json()) as Recorded[];

const running = (id: string, progress: number) => ({
  id,
  kind: "find_highlights",
  status: "running",
  stage: "analysis",
  progress,
  message: `Working on ${id}`,
  logs: ["✓ Started"],
});
const followedJob = (page: Page) => page.evaluate(() => localStorage.getItem("quorvel.activeJobId"));
const tracker = (page: Page) => page.getByRole("status", { name: "Status indicators" });

async function openBoardOn(page: Page, request: APIRequestContext) {
  await request.post("/__control", { data: { jobs: [running("job-a", 0.4), running("job-b", 0.1)] } });
  await page.goto("/");
  await page.locator(".global-job-tracker").click();
  await expect(page.getByRole("heading", { name: "Processing board" })).toBeVisible();
  await expect(page.getByTestId("job-percent")).toHaveText("40%");
  expect(await followedJob(page)).toBe("job-a");
}

test.describe("a followed job", () => {
  for (const [name, fail] of [
    ["a cut connection", "cut"],
    ["a 500 without a body", "500"],
  ] as const) {
    test(`stays followed on the board and in the top bar through ${name}`, async ({ page, request }) => {
      await openBoardOn(page, request);
      let failed = 0;
      await page.route(/\/api\/jobs\//, async (route) => {
        failed += 1;
        if (fail === "cut") await route.abort("connectionreset");
        else await route.fulfill({ status: 500, body: "" });
      });
      // A few seconds of polls, every one of them failing.
      await expect.poll(() => failed, { timeout: 20_000 }).toBeGreaterThanOrEqual(6);
      expect(await followedJob(page)).toBe("job-a");
      await expect(page.getByTestId("job-percent")).toHaveText("40%");
      await expect(tracker(page)).not.toContainText("Queue idle");
      // A handler still answering a read when it is taken away would leave that
      // read to the next handler as well: it is waited for.
      await page.unrouteAll({ behavior: "wait" });
      await advance(request, 1_000);
      await expect(tracker(page)).toContainText("Working on job-a");
      expect(await followedJob(page)).toBe("job-a");
    });
  }

  test("that the backend says it no longer knows ends on the board and in the top bar", async ({ page, request }) => {
    await openBoardOn(page, request);
    // The backend came back without the job.
    await request.post("/__control", { data: { jobs: [] } });
    await expect(page.getByRole("alert").filter({ hasText: "Job not found" })).toBeVisible({ timeout: 15_000 });
    await expect(page.getByRole("button", { name: "Cancel" })).toHaveCount(0);
    await expect(tracker(page)).toContainText("Queue idle");
    expect(await followedJob(page)).toBeNull();
  });
});

const message = (page: Page) => page.getByTestId("library-message");
const uploadButton = (page: Page) => page.locator(".library-youtube-footer button").last();

async function openDemoClip(page: Page) {
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Library" }).click();
  await page.getByRole("button", { name: /Creator podcast: best moments/ }).click();
  await expect(page.getByRole("dialog", { name: "Clip preview" })).toBeVisible();
  await expect(uploadButton(page)).toHaveText("Upload PRIVATE");
}

const publishes = async (request: APIRequestContext) => (await recorded(request)).filter((entry) => entry.path === "/api/youtube/studio/publish");

test.describe("a publish", () => {
  test("whose first polls fail goes on, offers no second upload, and ends verified with one upload", async ({ page, request }) => {
    await request.post("/__control", { data: { library: { failPublishPolls: 2 } } });
    await openDemoClip(page);
    await uploadButton(page).click();
    await page.getByRole("button", { name: "Continue anyway" }).click();
    const failedPolls = async () =>
      (await recorded(request)).filter((entry) => entry.method === "GET" && entry.path.startsWith("/api/jobs/") && entry.status === 500).length;
    await expect.poll(failedPolls, { timeout: 15_000 }).toBe(2);
    await expect(uploadButton(page)).toBeDisabled();
    await expect(uploadButton(page)).toHaveText("Publishing...");
    await advance(request, 6_500);
    await expect(message(page)).toHaveText("Verified publish: private · qv001Short");
    expect(await publishes(request)).toHaveLength(1);
  });

  test("pressed twice opens its notice and sends one upload", async ({ page, request }) => {
    await openDemoClip(page);
    await uploadButton(page).dblclick();
    const notice = page.getByRole("alertdialog");
    await expect(notice).toBeVisible();
    await page.getByRole("button", { name: "Continue anyway" }).dblclick();
    await expect(message(page)).toHaveText("Waiting for the uploader");
    await advance(request, 6_500);
    await expect(message(page)).toHaveText("Verified publish: private · qv001Short");
    expect(await publishes(request)).toHaveLength(1);
  });
});

test.describe("a status read", () => {
  test("asked on entering the tab and answered after an upload never overwrites what the upload brought", async ({ page }) => {
    // The entry read is answered by the backend at once, but handed to the
    // page only after the user's upload has landed.
    let release!: () => void;
    const released = new Promise<void>((done) => (release = done));
    let handed!: () => void;
    const handedOver = new Promise<void>((done) => (handed = done));
    let reads = 0;
    await page.route(/\/api\/cookies$/, async (route) => {
      if (route.request().method() !== "GET" || ++reads > 1) return route.fallback();
      const response = await route.fetch();
      await heldClock(page, released);
      await route.fulfill({ response });
      handed();
    });
    await page.clock.install();
    await page.goto("/");
    await rail(page).getByRole("button", { name: "Settings" }).click();
    await page.getByRole("tab", { name: "Output" }).click();
    await expect.poll(() => reads).toBe(1);
    await page.locator("#cookies-upload").setInputFiles({
      name: "cookies.txt",
      mimeType: "text/plain",
      buffer: Buffer.from("# Netscape HTTP Cookie File\n.youtube.com\tTRUE\t/\tTRUE\t2147483647\tSID\tabc\n"),
    });
    const field = page.locator("label[for='cookies-upload']");
    await expect(field).toContainText("cookies.txt loaded");
    release();
    await handedOver;
    // Two frames and a task for the late answer to be drawn, if it were to.
    await page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 0)))));
    await expect(field).toContainText("cookies.txt loaded");
  });
});

// What a view reads as it opens, with nothing on screen to read it again:
// the first read fails (a backend away for a moment, or answering 503 while
// it comes back) and the view still gets it without being opened again.
interface FirstRead {
  name: string;
  arrange?: (request: APIRequestContext) => Promise<unknown>;
  // The reads that fail first, as the stand-in names them.
  reads: string[];
  // "down": every read fails while the view opens; "once": each named read
  // is answered 503 the first time.
  outage: "down" | "once";
  // What the view needs before it asks for those reads: answered to the page
  // before the backend goes away, however long that takes on this machine.
  needs?: string[];
  open: (page: Page) => Promise<unknown>;
  shows: (page: Page) => Promise<unknown>;
}

const CARD_KEYS = ["blazer", "puncher", "marker", "storytime", "twitch", "modern-podcast", "documentary", "tech-reviewer"];

const FIRST_READS: FirstRead[] = [
  {
    name: "Caption Studio: the preset list and the gallery's pictures",
    reads: ["GET /api/caption-presets", ...CARD_KEYS.map((key) => `GET /api/caption-preset-frame/${key}`)],
    outage: "down",
    // The studio asks for its presets once it has the settings.
    needs: ["GET /api/config"],
    open: (page) => rail(page).getByRole("button", { name: "Caption Studio" }).click(),
    shows: async (page) => {
      await expect(page.locator(".caption-mini-frame.has-burn")).toHaveCount(CARD_KEYS.length);
      // The live caption in the preset's own font, which only the list gives.
      await expect(page.locator(".caption-preview-live .caption-line").first()).toHaveAttribute("style", /font-family: Impact/);
    },
  },
  {
    name: "the rail's update offer",
    arrange: (request) =>
      request.post("/__control", {
        data: { answers: { "GET /api/update/state": { state: "AVAILABLE", current_version: "0.2.2", target_version: "0.3.0", changelog: [], progress: { downloaded: 0 } } } },
      }),
    reads: ["GET /api/update/state"],
    outage: "once",
    open: async () => {},
    shows: (page) => expect(page.locator(".update-banner")).toContainText("0.3.0"),
  },
  {
    name: "Settings, Output: the cookies' status",
    arrange: (request) => request.post("/__control", { data: { answers: { "GET /api/cookies": { saved: true, cookie_count: 3, signed_in: true } } } }),
    reads: ["GET /api/cookies"],
    outage: "once",
    open: async (page) => {
      await rail(page).getByRole("button", { name: "Settings" }).click();
      await page.getByRole("tab", { name: "Output" }).click();
    },
    shows: (page) => expect(page.locator("label[for='cookies-upload']")).toContainText("3 cookies, signed in"),
  },
  {
    name: "Settings, Output: the output folder's status, without which there is no default to go back to",
    arrange: (request) =>
      request.post("/__control", {
        data: { answers: { "GET /api/output-folder": { current: "/t/chosen", default: "/t/default", exists: true, writable: true } } },
      }),
    reads: ["GET /api/output-folder"],
    outage: "once",
    open: async (page) => {
      await rail(page).getByRole("button", { name: "Settings" }).click();
      await page.getByRole("tab", { name: "Output" }).click();
    },
    shows: async (page) => {
      await expect(page.getByRole("textbox", { name: "Output folder" })).toHaveValue("/t/chosen");
      await expect(page.getByRole("button", { name: "Use default" })).toBeEnabled();
    },
  },
  {
    name: "Settings, AI Providers: the Gemini status",
    arrange: (request) =>
      request.post("/__control", {
        data: { answers: { "GET /api/gemini-web/status": { enabled: false, available: true, detail: "Signed in as the tester", has_cookie: false, model_options: [] } } },
      }),
    reads: ["GET /api/gemini-web/status"],
    outage: "once",
    open: async (page) => {
      await rail(page).getByRole("button", { name: "Settings" }).click();
      await page.getByRole("tab", { name: "AI Providers" }).click();
      await page.getByRole("button", { name: "Gemini web backup" }).click();
    },
    shows: (page) => expect(page.getByText("Signed in as the tester")).toBeVisible(),
  },
  {
    name: "Library: the upload account's sign-in status",
    arrange: (request) =>
      request.post("/__control", {
        data: {
          answers: {
            // An account the backend has not tested: the panel asks for its status.
            "GET /api/youtube/studio/accounts": {
              accounts: [{ account_id: "main", label: "Main channel", is_default: true, profile_exists: true, effective_trust_channel_defaults: false }],
            },
          },
        },
      }),
    reads: ["GET /api/youtube/studio/status"],
    outage: "once",
    open: async (page) => {
      await rail(page).getByRole("button", { name: "Library" }).click();
      await page.getByRole("button", { name: /Creator podcast: best moments/ }).click();
    },
    shows: (page) => expect(page.getByRole("dialog", { name: "Clip preview" })).toContainText("Authenticated"),
  },
];

test.describe("a read made as a view opens", () => {
  // The gallery's pictures are burned on a frame of the sample video, which
  // the stand-in makes with ffmpeg on first use: once, here, in a hook with
  // its own bound.
  test.beforeAll(async ({ playwright }, testInfo) => {
    const warm = await playwright.request.newContext({ baseURL: testInfo.project.use.baseURL });
    try {
      expect((await warm.get("/__media/frame.jpg?t=4&w=640", { timeout: 110_000 })).ok()).toBe(true);
    } finally {
      await warm.dispose();
    }
  });

  for (const entry of FIRST_READS) {
    test(`whose first try fails still comes without opening the view again: ${entry.name}`, async ({ page, request }) => {
      await entry.arrange?.(request);
      const failedOnce = async () => {
        const seen = await recorded(request);
        return entry.reads.every((read) =>
          seen.some((asked) => `${asked.method} ${asked.path.split("?")[0]}` === read && (entry.outage === "down" ? asked.cut : asked.status === 503)),
        );
      };
      if (entry.outage === "once") {
        await request.post("/__control", { data: { fail: Object.fromEntries(entry.reads.map((read) => [read, { status: 503, times: 1 }])) } });
      }
      const answered = (entry.needs ?? []).map((read) =>
        page
          .waitForResponse((response) => response.ok() && `${response.request().method()} ${new URL(response.url()).pathname}` === read, { timeout: 60_000 })
          .then((response) => response.finished()),
      );
      await page.goto("/");
      await expect(page.getByRole("heading", { level: 1 })).toHaveText("Clip workflow");
      await Promise.all(answered);
      if (entry.outage === "down") await request.post("/__control", { data: { down: true } });
      await entry.open(page);
      await expect.poll(failedOnce).toBe(true);
      if (entry.outage === "down") await request.post("/__control", { data: { down: false } });
      await entry.shows(page);
    });
  }
});
