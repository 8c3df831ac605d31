// What the start costs before Home shows, and how long a page change takes
// from the click to the page's content, in Chromium against the stand-in.
//
// Env (set by tests/bench/ui-bench.mjs): BENCH_DIST, CHROMIUM_PATH, BENCH_PORT;
// BENCH_RUNS (default 7) runs per page: the median is printed with the
// spread. BENCH_PAGES (labels joined by commas, e.g. "caption studio")
// times only those pages.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import { benchLine } from "./standIn.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..", "..", "..");
const frontend = join(root, "frontend");
const dist = process.env.BENCH_DIST ?? join(frontend, "dist");
const port = Number(process.env.BENCH_PORT ?? 47700);
const runs = Number(process.env.BENCH_RUNS ?? 7);
const origin = `http://127.0.0.1:${port}`;
const WAIT_LIMIT_MS = 30_000;

const require = createRequire(join(frontend, "package.json"));
const { chromium } = require("playwright-core");

// The stand-in says when it listens; that line is the signal to go on.
function startStandIn() {
  const child = spawn(process.execPath, [join(frontend, "e2e", "fake-backend.mjs"), "--port", String(port), "--dist", dist], {
    cwd: frontend,
    stdio: ["ignore", "pipe", "inherit"],
  });
  const ready = new Promise((done, fail) => {
    let seen = "";
    const limit = setTimeout(() => fail(new Error("the stand-in did not start listening")), WAIT_LIMIT_MS);
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk) => {
      seen += chunk;
      if (seen.includes("listening on")) {
        clearTimeout(limit);
        done();
      }
    });
    child.on("exit", (code) => {
      clearTimeout(limit);
      fail(new Error(`the stand-in ended early (${code})`));
    });
  });
  const stop = () =>
    new Promise((done) => {
      if (child.exitCode !== null || child.signalCode !== null) return done();
      child.once("exit", () => done());
      child.kill("SIGTERM");
    });
  return { ready, stop };
}

async function control(body, path = "/__control") {
  const response = await fetch(origin + path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
  if (!response.ok) throw new Error(`${path} answered ${response.status}`);
}

const homeShown = (page) => page.locator("#analysis-readiness").waitFor({ state: "visible", timeout: WAIT_LIMIT_MS });

// Gzip bytes of the scripts and stylesheets fetched before Home shows.
async function startBytes(browser) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  const loaded = [];
  let shown = false;
  page.on("response", (response) => {
    const url = new URL(response.url());
    if (shown || url.origin !== origin || !/\.(js|css)$/.test(url.pathname)) return;
    loaded.push({ css: url.pathname.endsWith(".css"), bytes: response.body().then((body) => gzipSync(body).length) });
  });
  await page.goto(origin + "/");
  await homeShown(page);
  shown = true;
  const sizes = await Promise.all(loaded.map(async (entry) => ({ css: entry.css, bytes: await entry.bytes })));
  await context.close();
  const sum = (list) => list.reduce((total, entry) => total + entry.bytes, 0);
  return { js: sum(sizes.filter((entry) => !entry.css)), css: sum(sizes.filter((entry) => entry.css)) };
}

const PAGES = [
  { label: "sessions", open: (page) => page.locator(".rail-item", { hasText: "Sessions" }).click({ timeout: WAIT_LIMIT_MS }), content: ".status-list > *" },
  { label: "library", open: (page) => page.locator(".rail-item", { hasText: "Library" }).click({ timeout: WAIT_LIMIT_MS }), content: ".library-card" },
  { label: "settings", open: (page) => page.locator(".rail-item", { hasText: "Settings" }).click({ timeout: WAIT_LIMIT_MS }), content: ".settings-section" },
  { label: "caption studio", open: (page) => page.locator(".rail-item", { hasText: "Caption Studio" }).click({ timeout: WAIT_LIMIT_MS }), content: ".caption-preset-card" },
  { label: "processing", open: (page) => page.locator(".global-job-tracker").click({ timeout: WAIT_LIMIT_MS }), content: ".processing-stage-card" },
];
const PAGE_CHUNKS = ["Highlights", "Library", "Processing", "Sessions", "Settings", "CaptionStudio"];

// From the click on the way in to the first frame that shows the page's
// content, measured inside the page; the page chunks are warm, as they are
// a moment after the start.
async function clickToContent(browser, target) {
  await control({}, "/__control/reset");
  await control({ jobs: [{ id: "bench-job", kind: "process_clips", status: "running", progress: 0.3, message: "Rendering" }] });
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  await page.addInitScript(() => localStorage.setItem("quorvel.activeJobId", "bench-job"));
  await page.goto(origin + "/");
  await homeShown(page);
  await page.locator(".global-job-tracker").waitFor({ timeout: WAIT_LIMIT_MS });
  await page.waitForFunction(
    (names) => names.every((name) => performance.getEntriesByType("resource").some((entry) => entry.name.includes(`/${name}-`))),
    PAGE_CHUNKS,
    { timeout: WAIT_LIMIT_MS },
  );
  await page.waitForLoadState("networkidle");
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
            setTimeout(() => done(performance.now() - clickedAt), 0);
            return;
          }
          if (performance.now() - started > limit) return fail(new Error(`no ${selector}`));
          requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      }),
    { selector: target.content, limit: WAIT_LIMIT_MS },
  );
  await target.open(page);
  const ms = await measured;
  await context.close();
  return ms;
}

const standIn = startStandIn();
let browser = null;
try {
  await standIn.ready;
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--no-first-run"],
  });
  const bytes = await startBytes(browser);
  console.log(`start js gzip: ${(bytes.js / 1024).toFixed(1)} KB`);
  console.log(`start css gzip: ${(bytes.css / 1024).toFixed(1)} KB`);
  console.log(`start total gzip: ${((bytes.js + bytes.css) / 1024).toFixed(1)} KB`);
  const chosen = (process.env.BENCH_PAGES ?? "").split(",").filter(Boolean);
  for (const target of PAGES.filter((entry) => chosen.length === 0 || chosen.includes(entry.label))) {
    const times = [];
    for (let run = 0; run < runs; run += 1) times.push(await clickToContent(browser, target));
    benchLine(`click to painted content ${target.label}`, times, "ms");
  }
} finally {
  if (browser) await browser.close();
  await standIn.stop();
}
