import { expect, type APIRequestContext, type BrowserContext, type Frame, type Locator, type Page } from "@playwright/test";
import { readFileSync } from "node:fs";
import { account } from "./stand-in/library.mjs";

// Nothing may leave the machine: loopback requests go through, the rest is
// refused and remembered.
//
// A page's own routes switched off (the last one's `times` spent, or all
// removed) while a request is on its way here: Playwright then passes that
// request on by itself, to be routed here once more, and this first pass
// finds it already handled. Nothing is left undone, so that is no failure.
export async function blockOutside(context: BrowserContext): Promise<string[]> {
  const blocked: string[] = [];
  const handledMeanwhile = (error: unknown) => {
    if (!String(error).includes("Route is already handled")) throw error;
  };
  await context.route("**/*", (route) => {
    const url = new URL(route.request().url());
    if (["127.0.0.1", "localhost", "[::1]"].includes(url.hostname)) return route.continue().catch(handledMeanwhile);
    blocked.push(url.origin);
    return route.abort("blockedbyclient").catch(handledMeanwhile);
  });
  return blocked;
}

// The pages' stylesheets come with the page modules, which the start page
// fetches ahead, in whatever order they arrive.
export async function pageStylesLoaded(page: Page): Promise<void> {
  await page.waitForFunction((pages) => {
    const loaded = [...document.styleSheets].map((sheet) => /\/assets\/([A-Za-z]+)-[^/]*\.css$/.exec(sheet.href ?? "")?.[1]);
    return pages.every((name) => loaded.includes(name));
  }, ["CaptionStudio", "Highlights", "Library", "Processing", "Sessions", "Settings"]);
}

// Where an element stands once it has stopped moving. A smooth scroll, or
// parts of the page still coming in, move it for some frames after the step
// that set them off has ended: a pointer aimed at coordinates aims from a box
// that stays the same over two animation frames.
export async function stillBox(target: Locator): Promise<{ x: number; y: number; width: number; height: number }> {
  const twoFrames = () => target.page().evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
  let box = await target.boundingBox();
  await expect
    .poll(
      async () => {
        await twoFrames();
        const now = await target.boundingBox();
        const still = now !== null && JSON.stringify(now) === JSON.stringify(box);
        box = now;
        return still;
      },
      { message: "the element comes to rest" },
    )
    .toBe(true);
  return box!;
}

// What the stand-in recorded of the requests it was sent, in order.
export interface Recorded {
  method: string;
  path: string;
  body?: unknown;
  status?: number;
  // How a loss rule lost its answer, or that a hang rule held it.
  lost?: string;
  held?: boolean;
  answeredAt?: number;
  closedAt?: number;
}

export async function requests(request: APIRequestContext): Promise<Recorded[]> {
  return (await (await request.get("/__control/requests")).json()) as Recorded[];
}

// A stand-in rule "METHOD /path/*/x" as a test of a recorded request.
export function matching(rule: string): (entry: Recorded) => boolean {
  const [method, pattern] = rule.split(" ");
  const path = new RegExp(`^${pattern.split("*").map((part) => part.replace(/[.+?^${}()|[\]\\]/g, "\\$&")).join("[^/?]+")}(\\?.*)?$`);
  return (entry) => entry.method === method && path.test(entry.path);
}

// The application rail, and the stand-in's clock moved by `ms`.
export const rail = (page: Page) => page.getByRole("navigation", { name: "Main navigation" });
export const advance = (request: APIRequestContext, ms: number) => request.post("/__control/advance", { data: { ms } });

// Settings on its first tab.
export async function openSettings(page: Page) {
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Settings" }).click();
  await expect(page.getByRole("tab", { selected: true })).toHaveText("General");
}

// Picks `option` in the select labelled `select`.
export async function chooseOption(page: Page, select: string, option: string) {
  await page.getByRole("combobox", { name: select }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

// Settings › YouTube with two accounts: the default one signed in, one not.
export async function openYoutubeAccounts(page: Page, request: APIRequestContext) {
  await request.post("/__control", {
    data: { library: { accounts: [account("main", "Main channel", { is_default: true, authenticated: true, status_detail: "" }), account("beta", "BETA", { authenticated: false })] } },
  });
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Settings" }).click();
  await page.getByRole("tab", { name: "YouTube", exact: true }).click();
  await expect(page.locator(".youtube-account-row")).toHaveCount(2);
}

// The stand-in holding one session whose clips are found, opened from
// Sessions on its clip selection in Highlights.
const reviewSession = JSON.parse(readFileSync(new URL("./fixtures/review-session.json", import.meta.url), "utf8"));
export async function openReviewSession(page: Page, request: APIRequestContext) {
  await request.post("/__control", { data: { sessions: reviewSession } });
  await page.goto("/");
  await rail(page).getByRole("button", { name: "Sessions" }).click();
  await page.getByRole("button", { name: "View" }).first().click();
  await expect(page.getByRole("heading", { name: "Select clips" })).toBeVisible();
}

// The README's start: every tool ready, a video-site address and three clips
// on Home, then its start button; answers once the processing board shows.
export async function analyzeFromHome(page: Page, request: APIRequestContext) {
  const tools = ["ffmpeg", "ffmpeg_remote", "ffprobe", "h264_encoder", "aac_encoder", "deno", "yt_dlp"];
  await request.post("/__control", { data: { dependencies: Object.fromEntries(tools.map((tool) => [tool, { installed: true, path: `/opt/${tool}` }])) } });
  await page.goto("/");
  await page.getByRole("textbox", { name: "YouTube URL" }).fill("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
  await page.getByRole("spinbutton", { name: "Clips" }).fill("3");
  await page.locator("button.primary-cta").click();
  await expect(page.getByRole("heading", { name: "Processing board" })).toBeVisible();
}

// Every page test starts from the stand-in's start state, in one window size,
// with nothing leaving the machine and no animations to wait for.
export async function startFresh({ context, request, page }: { context: BrowserContext; request: APIRequestContext; page: Page }) {
  await blockOutside(context);
  await request.post("/__control/reset");
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.emulateMedia({ reducedMotion: "reduce" });
}

export interface ShellScript {
  // The answers of restart_backend, one per call (the last one repeats); an
  // answer with ok true brings the fake backend up first.
  restarts?: Array<{ ok: boolean; state: string; detail: string; waited_ms: number }>;
  // The first restart_backend answers only once `releaseRestart` is called,
  // as a restart that waits for a slow backend does.
  holdFirstRestart?: boolean;
  // The update helper's phases in order; each holds until `nextHelperPhase`.
  helperPhases?: Array<{ phase: string; message: string }>;
  // install_update stops the fake backend and is refused with this text.
  installRefusal?: string;
}

// Gives a plain browser page the shell's page bridge, so the shell-only paths
// of the interface can run against the fake backend. The commands it knows
// act on the fake backend the way the real shell acts on the real one.
export async function pretendShell(page: Page, script: ShellScript = {}): Promise<void> {
  await page.addInitScript((plan: ShellScript) => {
    const calls: Array<[string, unknown]> = [];
    const phases = [...(plan.helperPhases ?? [])];
    const restarts = [...(plan.restarts ?? [{ ok: true, state: "healthy", detail: "", waited_ms: 850 }])];
    let release: () => void = () => {};
    const released = plan.holdFirstRestart ? new Promise<void>((done) => (release = done)) : null;
    let restartsAsked = 0;
    const bridge = {
      calls,
      async invoke(name: string, args: Record<string, unknown> = {}) {
        calls.push([name, args]);
        switch (name) {
          case "set_download_dir": {
            const path = typeof args.path === "string" ? args.path.trim() : "";
            if (path !== "" && !path.startsWith("/")) throw "The download folder must be an absolute path.";
            return path;
          }
          case "restart_backend": {
            const answer = restarts.length > 1 ? restarts.shift()! : restarts[0];
            restartsAsked += 1;
            if (released && restartsAsked === 1) await released;
            if (answer.ok) await fetch("/__control", { method: "POST", body: JSON.stringify({ down: false }) });
            return answer;
          }
          case "update_helper_status":
            return phases[0];
          case "install_update":
            if (plan.installRefusal === undefined) throw `Command ${name} not found`;
            await fetch("/__control", { method: "POST", body: JSON.stringify({ down: true }) });
            throw plan.installRefusal;
          default:
            throw `Command ${name} not found`;
        }
      },
      async listen() {
        return () => {};
      },
    };
    Object.defineProperty(window, "__QUORVEL_SHELL__", { value: Object.freeze(bridge), enumerable: false });
    Object.defineProperty(window, "__nextHelperPhase", { value: () => phases.length > 1 && phases.shift() });
    Object.defineProperty(window, "__releaseRestart", { value: () => release() });
  }, script);
}

// The helper's next phase: each phase holds until the test has seen it, as a
// page's polls may come many times within one phase or once.
export const nextHelperPhase = (page: Page) =>
  page.evaluate(() => (window as unknown as { __nextHelperPhase: () => void }).__nextHelperPhase());

export const releaseRestart = (page: Page) => page.evaluate(() => (window as unknown as { __releaseRestart: () => void }).__releaseRestart());

export async function shellCalls(page: Page): Promise<Array<[string, unknown]>> {
  return page.evaluate(() => (window as unknown as { __QUORVEL_SHELL__: { calls: Array<[string, unknown]> } }).__QUORVEL_SHELL__.calls);
}

// A state that lasts only a while (a toast that closes by itself, a button
// that reads "Saved ✓" for a few seconds) is caught by an observer in the
// page, set up before the action that brings it: checks from outside can
// miss it on a busy machine. The wait it returns ends once an element that
// `selector` matches has held `text`.
export async function watchForText(page: Page, selector: string, text: string): Promise<() => Promise<void>> {
  const name = `w${Math.random().toString(36).slice(2)}`;
  await page.evaluate(
    ([name, selector, text]) => {
      const seen = ((window as unknown as { __seen?: Record<string, boolean> }).__seen ??= {});
      seen[name] = false;
      const observer = new MutationObserver(() => check());
      const check = () => {
        if (seen[name] || ![...document.querySelectorAll(selector)].some((element) => element.textContent?.includes(text))) return;
        seen[name] = true;
        observer.disconnect();
      };
      observer.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
      check();
    },
    [name, selector, text],
  );
  return () =>
    expect
      .poll(() => page.evaluate((name) => (window as unknown as { __seen: Record<string, boolean> }).__seen[name], name), {
        message: `${selector} holding ${JSON.stringify(text)}`,
      })
      .toBe(true);
}

// For an init script: watches, from the page's start, for the first frame
// that draws a long log (ten panels tall) in the panel `panel` matches, and
// notes there whether its `newest` line is in view, how far the panel stands
// from its bottom, and how it was asked to scroll until then.
export function watchLogPanel({ panel: selector, newest }: { panel: string; newest: string }) {
  const state = window as unknown as { __firstLongFrame: unknown; __logScrolls: string[] };
  state.__firstLongFrame = null;
  state.__logScrolls = [];
  const scrollTo = Element.prototype.scrollTo;
  Element.prototype.scrollTo = function (this: Element, ...args: unknown[]) {
    const options = args[0];
    if (this.matches(selector)) state.__logScrolls.push(typeof options === "object" && options !== null ? String((options as ScrollToOptions).behavior ?? "auto") : "auto");
    return (scrollTo as (...given: unknown[]) => void).apply(this, args);
  };
  const look = () => {
    const panel = document.querySelector<HTMLElement>(selector);
    if (!panel || panel.clientHeight === 0 || panel.scrollHeight < panel.clientHeight * 10) {
      requestAnimationFrame(look);
      return;
    }
    const box = panel.getBoundingClientRect();
    const line = [...panel.querySelectorAll(".log-line-text")].find((text) => text.textContent === newest)?.getBoundingClientRect();
    state.__firstLongFrame = {
      newestInView: line !== undefined && line.top >= box.top - 1 && line.bottom <= box.bottom + 1,
      fromBottom: Math.round(panel.scrollHeight - panel.scrollTop - panel.clientHeight),
      scrolls: [...state.__logScrolls],
    };
  };
  requestAnimationFrame(look);
}

export async function firstLongFrame(page: Page): Promise<{ newestInView: boolean; fromBottom: number; scrolls: string[] }> {
  const frame = await page.waitForFunction(() => (window as unknown as { __firstLongFrame: unknown }).__firstLongFrame);
  return (await frame.jsonValue()) as { newestInView: boolean; fromBottom: number; scrolls: string[] };
}

// Runs `load` (a visit or a reload) and resolves once the page has had the
// answer to its update-state read and drawn a frame after it: from then on,
// what the rail's update banner shows (or not) is what that answer said.
// Only a read made by the new document counts: the page being left may be
// polling the same address as it goes, and an answer to a document being
// replaced may never be reported finished.
export async function loadWithUpdateState(page: Page, load: () => Promise<unknown>): Promise<void> {
  let committed = false;
  const commit = (frame: Frame) => {
    if (frame === page.mainFrame()) committed = true;
  };
  page.on("framenavigated", commit);
  const read = page.waitForRequest((request) => committed && new URL(request.url()).pathname === "/api/update/state");
  try {
    await load();
    const response = await (await read).response();
    await response?.finished();
  } finally {
    page.off("framenavigated", commit);
  }
  await page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0))));
}

// The page's clock while an answer is held: it moves a frame at a time, as
// fast as real time for the first second and twenty times slower after, so
// whatever the test's steps meanwhile take on a busy machine, the answer
// lands within the page's own time limit for the read (8 s at the least:
// two minutes of holding make 7 s). The test installs the page's clock
// before the page loads.
export async function heldClock(page: Page, released: Promise<void>) {
  let holding = true;
  void released.then(() => (holding = false));
  const started = Date.now();
  // Paused a moment ahead of the page's time, which goes on meanwhile: a
  // moment longer each time the page's time got there first.
  let spent = 250;
  for (;;) {
    try {
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + spent);
      break;
    } catch (error) {
      if (!String(error).includes("to the past") || spent >= 4_000) throw error;
      spent *= 2;
    }
  }
  while (holding) {
    const real = Date.now() - started;
    const due = Math.min(real, 1_000) + Math.max(0, real - 1_000) / 20;
    if (due - spent >= 16) {
      await page.clock.runFor(16);
      spent += 16;
    } else {
      await new Promise((tick) => setTimeout(tick, 16));
    }
  }
  await page.clock.resume();
}
