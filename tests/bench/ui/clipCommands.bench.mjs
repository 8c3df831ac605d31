#!/usr/bin/env node
// How long a clip command in the library's preview takes to leave the page on
// a session of 500 clips: "Download clip" from the click, and "Delete clip"
// from the press on the confirmation's button, each until its request reaches
// the stand-in. A command that reads the clip list first is split into its
// parts: the press until the list is asked for, the list's own round trip as
// the page's resource timing has it (asked until its last byte came), and
// from there until the command's request. Also counts the reads of the clip
// list and of the session list that follow a deletion.
//
//   BENCH_DIST=frontend/dist [CHROMIUM_PATH=/usr/bin/chromium] [BENCH_PORT=47720]
//   [BENCH_RUNS=3] [BENCH_CLIPS=500] node tests/bench/ui/clipCommands.bench.mjs
//
// The press is timed on the page's clock (`performance.timeOrigin +
// performance.now()`, read just before the button's click is dispatched) and
// a request by when it reached the stand-in on the same wall clock (its
// record's `arrivedAt`). A download leaves through the browser's download
// manager, which the page's own network events never show, so only the
// stand-in sees both kinds alike. "clock check" times a plain fetch the same
// way: what the method itself adds to every figure (the hop to the stand-in).
//
// Prints "label: value unit" lines. Starts the stand-in backend and Chromium
// and ends both before it exits.
import { benchLine, benchStandIn, pagesWarm, runBench, settled } from "./standIn.mjs";

const standIn = benchStandIn(47720);
const { base, control } = standIn;
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const CLIPS = Number(process.env.BENCH_CLIPS ?? 500);
const SESSION = "bench-clips";
// A request that never comes counts as none, after this long.
const GIVE_UP_MS = 60_000;

// The clips' media are addresses the stand-in answers at once with 404: the
// player and the pictures fail quickly and make no media meanwhile.
const clip = (at) => ({
  index: at + 1,
  title: `Bench clip ${at + 1}`,
  clip_folder: `clip_${String(at + 1).padStart(4, "0")}`,
  video_url: `/api/bench/clip-${at + 1}.mp4`,
  thumbnail_url: `/api/bench/thumb-${at + 1}.jpg`,
  has_captions: true,
  has_hook: at % 2 === 0,
  youtube_publish: null,
});

const session = () => ({
  summary: {
    id: SESSION,
    session_dir: `/data/sessions/${SESSION}`,
    title: "Bench session of many clips",
    status: "complete",
    created_at: "2026-12-14 10:00",
    clips_processed: CLIPS,
    clips_total: CLIPS,
    preview_available: true,
  },
  detail: { url: "https://www.youtube.com/watch?v=dQw4w9WgXcQ", session_dir: `/data/sessions/${SESSION}`, highlights: [] },
  clips: Array.from({ length: CLIPS }, (_, at) => clip(at)),
});

const requests = async () => (await fetch(`${base}/__control/requests`)).json();
const LIST = `/api/sessions/${SESSION}/clips`;
const isListRead = (entry) => entry.method === "GET" && entry.path === LIST;
const isSessionsRead = (entry) => entry.method === "GET" && entry.path === "/api/sessions";

// The first request `matches` finds that came after `since` (a wall-clock
// time), waited for up to GIVE_UP_MS.
async function arrival(matches, since) {
  const limit = Date.now() + GIVE_UP_MS;
  for (;;) {
    const found = (await requests()).find((entry) => entry.arrivedAt >= since && matches(entry));
    if (found) return found;
    if (Date.now() > limit) return null;
    await new Promise((done) => setTimeout(done, 20));
  }
}

// Runs `act` (a script) on the page and answers the page's wall-clock time
// just before it; the resource timings are emptied first, so the buffer
// holds what the command asked for.
const press = (page, act) =>
  page.evaluate((act) => {
    performance.clearResourceTimings();
    const at = performance.timeOrigin + performance.now();
    new Function(act)();
    return at;
  }, act);

// The list read the page made for the command: when it was asked (as the
// stand-in saw it) and when its last byte came (as the page saw it).
async function listRead(page, pressedAt, command) {
  const read = (await requests()).find((entry) => isListRead(entry) && entry.arrivedAt >= pressedAt && entry.arrivedAt <= command.arrivedAt);
  if (!read) return null;
  const timing = await page.evaluate((path) => {
    const entry = performance.getEntriesByType("resource").find((resource) => new URL(resource.name).pathname === path);
    return entry ? { start: performance.timeOrigin + entry.startTime, end: performance.timeOrigin + entry.responseEnd } : null;
  }, LIST);
  return timing ? { asked: read.arrivedAt - pressedAt, roundTrip: timing.end - timing.start, toCommand: command.arrivedAt - timing.end } : null;
}

const clickButton = (scope, name) =>
  `[...document.querySelectorAll(${JSON.stringify(`${scope} button`)})].find((button) => button.textContent.trim() === ${JSON.stringify(name)}).click()`;

async function openPreview(browser) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 }, acceptDownloads: false });
  await page.goto(base);
  await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: "Home" }).waitFor();
  await pagesWarm(page);
  await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: "Library" }).click();
  await page.locator(".library-card").first().click();
  await page.getByRole("button", { name: "Download clip" }).waitFor({ timeout: GIVE_UP_MS });
  await settled(page, "the preview's opening");
  return page;
}

const figures = new Map();
const note = (label, value) => {
  if (!figures.has(label)) figures.set(label, []);
  if (value !== null && Number.isFinite(value)) figures.get(label).push(value);
};

// A figure no run of this build has (a command that reads nothing first).
function print(label, unit, why) {
  const values = figures.get(label) ?? [];
  if (values.length === 0) console.log(`${label}: none (${why})`);
  else benchLine(label, values, unit);
}

runBench(standIn, async (browser) => {
  for (let run = 0; run < RUNS; run += 1) {
    await control("/__control/reset");
    await control("/__control", { sessions: [session()] });
    const page = await openPreview(browser);
    try {
      const checked = await press(page, `void fetch("/api/bench-clock").catch(() => {})`);
      const probe = await arrival((entry) => entry.path === "/api/bench-clock", checked);
      note("clock check, fetch to request", probe ? probe.arrivedAt - checked : null);

      const clicked = await press(page, clickButton(".library-preview-workspace", "Download clip"));
      const download = await arrival((entry) => entry.method === "GET" && /\/clips\/\d+\/download\?/.test(entry.path), clicked);
      note("download, click to request", download ? download.arrivedAt - clicked : null);
      const downloadRead = download ? await listRead(page, clicked, download) : null;
      note("download, click to list read", downloadRead?.asked ?? null);
      note("download, list read round trip", downloadRead?.roundTrip ?? null);
      note("download, list read to request", downloadRead?.toCommand ?? null);
      await settled(page, "the download");

      await page.locator(".library-preview-nav").getByRole("button", { name: "Delete clip" }).click();
      await page.getByRole("alertdialog").waitFor();
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));
      const confirmed = await press(page, clickButton('[role="alertdialog"]', "Delete clip"));
      const deletion = await arrival((entry) => entry.method === "DELETE" && entry.path.startsWith(`${LIST}/`), confirmed);
      note("delete, confirm to request", deletion ? deletion.arrivedAt - confirmed : null);
      const deleteRead = deletion ? await listRead(page, confirmed, deletion) : null;
      note("delete, confirm to list read", deleteRead?.asked ?? null);
      note("delete, list read round trip", deleteRead?.roundTrip ?? null);
      note("delete, list read to request", deleteRead?.toCommand ?? null);
      if (deletion) {
        // The deletion has ended once its button is offered again.
        await page.locator(".library-preview-nav").getByRole("button", { name: "Delete clip", disabled: false }).waitFor({ timeout: GIVE_UP_MS });
        await settled(page, "the deletion");
        const later = (await requests()).filter((entry) => entry.arrivedAt > deletion.arrivedAt);
        note("delete, clip list reads after it", later.filter(isListRead).length);
        note("delete, session list reads after it", later.filter(isSessionsRead).length);
      }
    } finally {
      await page.close();
    }
  }
  print("clock check, fetch to request", "ms", "no run finished");
  for (const command of ["download, click", "delete, confirm"]) {
    const [name] = command.split(",");
    print(`${command} to request`, "ms", "no run finished");
    print(`${command} to list read`, "ms", "the list is not read first");
    print(`${name}, list read round trip`, "ms", "the list is not read first");
    print(`${name}, list read to request`, "ms", "the list is not read first");
  }
  print("delete, clip list reads after it", "reads", "no run finished");
  print("delete, session list reads after it", "reads", "no run finished");
});
