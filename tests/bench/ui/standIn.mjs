// What the bench modules share: the stand-in backend serving the built
// interface on the bench's port, its control endpoint, and Chromium.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
export const { chromium } = createRequire(join(root, "frontend", "package.json"))("playwright-core");
export const dist = resolve(process.env.BENCH_DIST ?? join(root, "frontend", "dist"));
export const chromiumPath = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";

// The stand-in on BENCH_PORT (else the module's own default), ready once it
// says it listens: a health answer alone may come from another stand-in
// left on the port, serving another build.
export function benchStandIn(defaultPort) {
  const port = Number(process.env.BENCH_PORT ?? defaultPort);
  const base = `http://127.0.0.1:${port}`;
  const child = spawn(process.execPath, [join(root, "frontend", "e2e", "fake-backend.mjs"), "--port", String(port), "--dist", dist], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  // Also when the bench itself fails: the port is free for the next one.
  process.once("exit", () => child.kill("SIGTERM"));
  const ready = new Promise((done, fail) => {
    let seen = "";
    const limit = setTimeout(() => fail(new Error("stand-in did not come up")), 30_000);
    child.once("exit", (code) => {
      clearTimeout(limit);
      fail(new Error(`stand-in ended early (${code})`));
    });
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk) => {
      seen += chunk;
      if (seen.includes("listening on")) {
        clearTimeout(limit);
        done();
      }
    });
  });
  const control = async (path, body) => {
    const answer = await fetch(`${base}${path}`, { method: "POST", body: JSON.stringify(body ?? {}) });
    if (!answer.ok) throw new Error(`${path}: HTTP ${answer.status}`);
  };
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const ended = new Promise((done) => child.once("exit", done));
    child.kill("SIGTERM");
    await ended;
  };
  return { base, child, ready, control, stop };
}

// A mix like a real render log: steps, warnings, tool command lines and
// indented continuation lines.
export function benchLogLine(i) {
  switch (i % 5) {
    case 0:
      return `✓ Step ${i} finished`;
    case 1:
      return `  ffmpeg -y -ss 00:00:${String(i % 60).padStart(2, "0")} -i source.mp4 -c:v libx264 -preset veryfast -crf 20 out_${i}.mp4`;
    case 2:
      return `⚠ Retrying segment ${i}`;
    case 3:
      return `⚡ Progress note ${i}`;
    default:
      return `    continuation of line ${i}`;
  }
}

export const benchLog = (count) => Array.from({ length: count }, (_, i) => benchLogLine(i));

export const runningJob = (logs) => ({
  id: "bench-job",
  kind: "process_clips",
  status: "running",
  stage: "render",
  progress: 0.5,
  message: "Rendering",
  logs,
});

// One figure from several runs: the median, then the spread and the count,
// so one slow run on a busy machine does not pass for the figure.
export function benchLine(label, values, unit) {
  if (values.length === 0) {
    console.log(`${label}: none (no run finished)`);
    return;
  }
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  const median = sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  const shown = (value) => (value >= 10 ? value.toFixed(0) : value.toFixed(1));
  console.log(`${label}: ${shown(median)} ${unit} (${shown(sorted[0])}-${shown(sorted[sorted.length - 1])}, ${sorted.length} runs)`);
}

// Time from `act` (a script) until `done` (an expression) holds in the page
// and a frame has been drawn; a page that never gets there counts as
// infinitely slow after `giveUp` ms.
export async function timed(page, act, done, giveUp) {
  return page.evaluate(
    ({ act, done, giveUp }) =>
      new Promise((finish) => {
        const start = performance.now();
        new Function(act)();
        const check = () => {
          if (new Function(`return (${done})`)()) {
            requestAnimationFrame(() => setTimeout(() => finish(performance.now() - start), 0));
          } else if (performance.now() - start > giveUp) finish(Number.POSITIVE_INFINITY);
          else setTimeout(check, 5);
        };
        check();
      }),
    { act, done, giveUp },
  );
}

// Runs a bench with the stand-in answering and Chromium started, ends both
// however it ends, and turns a failure into a failed exit.
export function runBench(standIn, bench) {
  const run = async () => {
    let browser;
    try {
      await standIn.ready;
      browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox", "--disable-gpu"] });
      await bench(browser);
    } finally {
      if (browser) await browser.close();
      await standIn.stop();
    }
  };
  run().catch((failure) => {
    console.error(failure);
    process.exitCode = 1;
  });
}

// The page modules the frame fetches ahead once Home is shown.
const PAGE_CHUNKS = ["Highlights", "Library", "Processing", "Sessions", "Settings", "CaptionStudio"];
// How long nothing may be asked for before the started page counts as settled.
const QUIET_MS = 500;
const WARM_LIMIT_MS = 60_000;

// The page chunks are in and run once their scripts (not only their
// stylesheets, which come first) have arrived and nothing has been asked for
// since for a while; the job poll's reads, once a second, are short.
export async function pagesWarm(page) {
  await page.waitForFunction(
    (names) =>
      names.every((name) =>
        performance.getEntriesByType("resource").some((entry) => new RegExp(`/${name}-[^/]*\\.js$`).test(new URL(entry.name).pathname)),
      ),
    PAGE_CHUNKS,
    { timeout: WARM_LIMIT_MS },
  );
  await settled(page, "the start");
}

// Nothing has been asked for a while and nothing asked is still open (the
// job poll's reads, once a second, are short), and a frame was painted
// after the last answer. `after` names the step for the error.
export async function settled(page, after) {
  const open = new Set();
  let quietSince = Date.now();
  const started = (request) => open.add(request);
  const ended = (request) => {
    open.delete(request);
    quietSince = Date.now();
  };
  page.on("request", started);
  page.on("requestfinished", ended);
  page.on("requestfailed", ended);
  const limit = Date.now() + WARM_LIMIT_MS;
  try {
    while (open.size > 0 || Date.now() - quietSince < QUIET_MS) {
      if (Date.now() > limit) throw new Error(`the page did not settle after ${after}`);
      await new Promise((done) => setTimeout(done, 50));
    }
  } finally {
    page.off("request", started);
    page.off("requestfinished", ended);
    page.off("requestfailed", ended);
  }
  // A painted frame, then a task after it: whatever the last answer started has run.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));
}

// The renderer's main thread so far, in ms, as the browser counts it: `task`
// is the wall time of its tasks, `cpu` the processor time the thread used.
// On a busy machine a task waits for a core and its wall time grows; the
// processor time does not. Both include what the test tool's network watch
// costs the page (the renderer keeps a copy of every answer body for it),
// which a page in the program does not pay.
export async function mainThreadMs(session) {
  const { metrics } = await session.send("Performance.getMetrics");
  const seconds = (name) => metrics.find((metric) => metric.name === name)?.value ?? 0;
  return { task: seconds("TaskDuration") * 1000, cpu: seconds("ThreadTime") * 1000 };
}

// Starts the application in a new page and lets it fetch and run its page
// modules (the figure is the page, not the download), then clicks the rail
// item `item`: the page, the time until `entry` is drawn (see `timed`) and
// the main thread's time over that span.
export async function openFromRail(browser, base, item, entry, giveUp) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  try {
    await page.goto(base);
    await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: "Home" }).waitFor();
    await pagesWarm(page);
    const session = await page.context().newCDPSession(page);
    await session.send("Performance.enable");
    const before = await mainThreadMs(session);
    const open = await timed(
      page,
      `[...document.querySelectorAll(".rail-item")].find((item) => item.textContent.includes(${JSON.stringify(item)})).click()`,
      `document.querySelector(${JSON.stringify(entry)}) !== null`,
      giveUp,
    );
    const after = await mainThreadMs(session);
    await session.detach();
    return { page, open, mainThread: { task: after.task - before.task, cpu: after.cpu - before.cpu } };
  } catch (failure) {
    await page.close();
    throw failure;
  }
}
