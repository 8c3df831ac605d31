// What the start costs before Home shows, and how long a page change takes
// from the click to the page's content, in Chromium against the stand-in.
//
// Env (set by tests/bench/ui-bench.mjs): BENCH_DIST, CHROMIUM_PATH, BENCH_PORT;
// BENCH_RUNS (default 7) runs per page and moment: the median is printed
// with the spread. BENCH_PAGES (labels joined by commas, e.g. "caption studio")
// times only those pages.
import { gzipSync } from "node:zlib";
import { benchLine, benchStandIn, chromium, chromiumPath, mainThreadMs, pagesWarm } from "./standIn.mjs";

const runs = Number(process.env.BENCH_RUNS ?? 7);
const WAIT_LIMIT_MS = 30_000;

const standIn = benchStandIn(47700);
const origin = standIn.base;
const control = (body, path = "/__control") => standIn.control(path, body);

const homeShown = (page) => page.locator("#analysis-readiness").waitFor({ state: "visible", timeout: WAIT_LIMIT_MS });

// The moment Home's readiness line is first in the document, on the page's
// clock; set up before any script of the page runs.
function markHomeShown() {
  new MutationObserver((_, observer) => {
    if (!document.getElementById("analysis-readiness")) return;
    window.__benchHomeShownAt = performance.now();
    observer.disconnect();
  }).observe(document, { childList: true, subtree: true });
}

// Gzip bytes of the scripts and stylesheets asked for before Home shows. What
// was asked for later (the pages fetched ahead once Home is painted) does not
// count, however soon it arrives: the test tool notices Home only some time
// after it is drawn, and on a busy machine the pages' modules are often in by
// then.
async function startBytes(browser) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  await page.addInitScript(markHomeShown);
  const bodies = new Map();
  page.on("response", (response) => {
    const url = new URL(response.url());
    if (url.origin !== origin || !/\.(js|css)$/.test(url.pathname)) return;
    // A body still on its way when the bench has what it needs is never read.
    const bytes = response.body().then((body) => gzipSync(body).length);
    bytes.catch(() => {});
    bodies.set(url.href, bytes);
  });
  await page.goto(origin + "/");
  await homeShown(page);
  const asked = await page.evaluate(() =>
    performance
      .getEntriesByType("resource")
      .filter((entry) => entry.startTime <= window.__benchHomeShownAt)
      .map((entry) => entry.name)
      .filter((name) => /\.(js|css)$/.test(new URL(name).pathname)),
  );
  const sizes = await Promise.all(
    asked.map(async (name) => {
      if (!bodies.has(name)) throw new Error(`no answer seen for ${name}`);
      return { css: name.endsWith(".css"), bytes: await bodies.get(name) };
    }),
  );
  await context.close();
  const sum = (list) => list.reduce((total, entry) => total + entry.bytes, 0);
  return { js: sum(sizes.filter((entry) => !entry.css)), css: sum(sizes.filter((entry) => entry.css)) };
}

const railItem = (name) => (page) => page.locator(".rail-item", { hasText: name });
const PAGES = [
  { label: "sessions", chunk: "Sessions", opener: railItem("Sessions"), content: ".status-list > *" },
  { label: "library", chunk: "Library", opener: railItem("Library"), content: ".library-card" },
  { label: "settings", chunk: "Settings", opener: railItem("Settings"), content: ".settings-section" },
  { label: "caption studio", chunk: "CaptionStudio", opener: railItem("Caption Studio"), content: ".caption-preset-card" },
  { label: "processing", chunk: "Processing", opener: (page) => page.locator(".global-job-tracker"), content: ".processing-stage-card" },
];
// From the click on the way in to the first frame that shows the page's
// content, measured inside the page, on the first visit of that page in a
// fresh document, clicked at one of two moments:
// - "soon": as soon as Home shows, while the frame still fetches the page
//   modules ahead: the figure holds whatever of the page's chunk is not in
//   yet, its download, parse and run;
// - "settled": once the page chunks are fetched and run, as they are a moment
//   after the start: the figure is the page's own first drawing with the reads
//   it starts, not the chunk's download.
// A slower chunk shows only in the first, a slower first drawing in both.
const MOMENTS = [
  { label: "clicked soon after home", ready: async () => {} },
  { label: "clicked settled", ready: (page) => pagesWarm(page) },
];

async function clickToContent(browser, target, moment) {
  await control({}, "/__control/reset");
  await control({ jobs: [{ id: "bench-job", kind: "process_clips", status: "running", progress: 0.3, message: "Rendering" }] });
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  await page.addInitScript(() => localStorage.setItem("quorvel.activeJobId", "bench-job"));
  // Watched from before the start, so that nothing stands between Home
  // showing and the early click but the bench's own look at the page.
  const session = await context.newCDPSession(page);
  await session.send("Performance.enable");
  await page.goto(origin + "/");
  await homeShown(page);
  await moment.ready(page);
  // The click counts until the frame that shows the content is painted: the
  // content is first seen in a frame's animation callback, before that frame
  // is styled, laid out and painted, and a task queued there runs after it.
  const measured = page.evaluate(
    ({ selector, limit }) =>
      new Promise((done, fail) => {
        let clickedAt = null;
        addEventListener("click", (event) => (clickedAt ??= event.timeStamp), { capture: true, once: true });
        const started = performance.now();
        const look = () => {
          if (clickedAt !== null && document.querySelector(selector)) {
            setTimeout(() => done({ ms: performance.now() - clickedAt, clickedAt }), 0);
            return;
          }
          if (performance.now() - started > limit) return fail(new Error(`no ${selector}`));
          requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      }),
    { selector: target.content, limit: WAIT_LIMIT_MS },
  );
  // The click goes straight to where the control is, found beforehand: the
  // test tool's own click first waits for the control to hold still, and the
  // processor time counted from before that wait would take in whatever the
  // start still does meanwhile.
  const box = await target.opener(page).boundingBox({ timeout: WAIT_LIMIT_MS });
  if (box === null) throw new Error(`no ${target.label} control to click`);
  const before = await mainThreadMs(session);
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  const { ms, clickedAt } = await measured;
  const after = await mainThreadMs(session);
  // When the page's script arrived, from the click (below zero: before it),
  // on the page's clock: what tells the two moments apart.
  const chunkEnd = await page.evaluate(
    (chunk) =>
      performance
        .getEntriesByType("resource")
        .find((entry) => new RegExp(`/${chunk}-[^/]*\\.js$`).test(new URL(entry.name).pathname))?.responseEnd ?? null,
    target.chunk,
  );
  await context.close();
  return { ms, cpu: after.cpu - before.cpu, chunkIn: chunkEnd === null ? null : chunkEnd - clickedAt };
}

let browser = null;
try {
  await standIn.ready;
  browser = await chromium.launch({
    executablePath: chromiumPath,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--no-first-run"],
  });
  const bytes = await startBytes(browser);
  console.log(`start js gzip: ${(bytes.js / 1024).toFixed(1)} KB`);
  console.log(`start css gzip: ${(bytes.css / 1024).toFixed(1)} KB`);
  console.log(`start total gzip: ${((bytes.js + bytes.css) / 1024).toFixed(1)} KB`);
  const chosen = (process.env.BENCH_PAGES ?? "").split(",").filter(Boolean);
  for (const target of PAGES.filter((entry) => chosen.length === 0 || chosen.includes(entry.label))) {
    const results = new Map(MOMENTS.map((moment) => [moment, []]));
    // The two moments in turns, so that both meet the same load.
    for (let run = 0; run < runs; run += 1) {
      for (const moment of MOMENTS) results.get(moment).push(await clickToContent(browser, target, moment));
    }
    for (const [moment, list] of results) {
      const label = `click to painted content ${target.label}, ${moment.label}`;
      benchLine(label, list.map((result) => result.ms), "ms");
      // The processor time the page's main thread used meanwhile, from just
      // before the click: what a busy machine does not stretch.
      benchLine(`${label}, main thread cpu`, list.map((result) => result.cpu), "ms");
      const arrivals = list.map((result) => result.chunkIn).filter((value) => value !== null);
      benchLine(`${label}, its script arrived after the click by`, arrivals, "ms");
    }
  }
} finally {
  if (browser) await browser.close();
  await standIn.stop();
}
