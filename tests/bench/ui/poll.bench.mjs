#!/usr/bin/env node
// What the frame's once-a-second job poll costs a page that does not show the
// job, while a job with a long log runs: the main thread's time per poll next
// to a bare JSON.parse of the same answer (the part no page can avoid), and
// how soon an input on Home would be painted; and the start's first seconds
// with that job: its long tasks and the main thread's processor time.
//
//   BENCH_DIST=frontend/dist [CHROMIUM_PATH=/usr/bin/chromium] [BENCH_PORT=47702]
//   [BENCH_WINDOW_MS=10000] [BENCH_KEYS=24] node tests/bench/ui/poll.bench.mjs
//
// Prints "label: value unit (spread)" lines. Starts the stand-in backend and
// Chromium and ends both before it exits.
import { benchLine, benchLog, benchStandIn, mainThreadMs, runBench, runningJob } from "./standIn.mjs";

const standIn = benchStandIn(47702);
const { base, control } = standIn;
const SIZES = [10_000, 100_000];
const WINDOW_MS = Number(process.env.BENCH_WINDOW_MS ?? 10_000);
const KEYS = Number(process.env.BENCH_KEYS ?? 24);
const PARSE_RUNS = 7;
// The start's first seconds, from the moment the page is asked for.
const START_WINDOW_MS = 10_000;
const WAIT_LIMIT_MS = 120_000;

// Answers of the active list the stand-in has finished sending, counted at
// the stand-in: the page may read the list in a worker, whose requests the
// page's own resource timing does not list.
async function pollsAnswered() {
  const requests = await (await fetch(`${base}/__control/requests`)).json();
  return requests.filter((entry) => entry.method === "GET" && entry.path === "/api/jobs/active" && entry.status !== undefined)
    .length;
}

// Bare JSON.parse of the active list's answer, timed in the page.
const parseTimes = (page, runs) =>
  page.evaluate(async (count) => {
    const text = await (await fetch("/api/jobs/active")).text();
    const times = [];
    for (let run = 0; run < count; run += 1) {
      const start = performance.now();
      JSON.parse(text);
      times.push(performance.now() - start);
    }
    return { times, bytes: text.length };
  }, runs);

// How long an input would wait: from a moment in the page to the painted
// frame after a task queued then (the frame after it, then a task after that
// frame). Key presses sent by the test tool end this page in the Chromium the
// bench uses, so the wait is sampled this way at every phase of the poll.
function sampleWaits(count) {
  return new Promise((done) => {
    const waits = [];
    const sample = () => {
      const at = performance.now();
      setTimeout(() => requestAnimationFrame(() => setTimeout(() => {
        waits.push(performance.now() - at);
        if (waits.length === count) done(waits);
        else setTimeout(sample, 137 + ((waits.length * 311) % 700));
      }, 0)), 0);
    };
    sample();
  });
}

// The main thread's tasks of 50 ms and more, from the document's start on.
function watchLongTasks() {
  const tasks = [];
  Object.defineProperty(window, "__benchLongTasks", { value: tasks });
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) tasks.push({ startTime: entry.startTime, duration: entry.duration });
  }).observe({ type: "longtask", buffered: true });
}

runBench(standIn, async (browser) => {
  for (const count of SIZES) {
    await control("/__control/reset");
    await control("/__control", { jobs: [runningJob(benchLog(count))] });
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
    page.on("crash", () => console.error(`poll bench: the page crashed at ${count} lines`));
    await page.addInitScript(() => localStorage.setItem("quorvel.activeJobId", "bench-job"));
    await page.addInitScript(watchLongTasks);
    // The start's first seconds: the page's first read of the job comes
    // among what Home needs.
    const session = await page.context().newCDPSession(page);
    await session.send("Performance.enable");
    const started = Date.now();
    const atStart = await mainThreadMs(session);
    await page.goto(base);
    await page.locator("#analysis-readiness").waitFor({ timeout: WAIT_LIMIT_MS });
    await page.locator(".global-job-tracker").waitFor({ timeout: WAIT_LIMIT_MS });
    await page.waitForTimeout(Math.max(0, START_WINDOW_MS - (Date.now() - started)));
    const afterStart = await mainThreadMs(session);
    const longTasks = await page.evaluate((limit) => window.__benchLongTasks.filter((task) => task.startTime < limit), START_WINDOW_MS);
    // The page modules' warm-up is over before the window starts.
    await page.waitForTimeout(5_000);

    const parse = await parseTimes(page, PARSE_RUNS);
    const windows = [];
    const cpuWindows = [];
    for (let run = 0; run < 3; run += 1) {
      const since = await pollsAnswered();
      const before = await mainThreadMs(session);
      await page.waitForTimeout(WINDOW_MS / 3);
      const after = await mainThreadMs(session);
      const polls = (await pollsAnswered()) - since;
      if (polls > 0) {
        windows.push((after.task - before.task) / polls);
        cpuWindows.push((after.cpu - before.cpu) / polls);
      }
    }
    const megabytes = (parse.bytes / 1024 / 1024).toFixed(1);
    const seconds = START_WINDOW_MS / 1000;
    console.log(`home first ${seconds} s longest task ${count} lines: ${Math.round(Math.max(0, ...longTasks.map((task) => task.duration)))} ms`);
    console.log(`home first ${seconds} s long tasks ${count} lines: ${Math.round(longTasks.reduce((sum, task) => sum + task.duration, 0))} ms`);
    console.log(`home first ${seconds} s main thread cpu ${count} lines: ${Math.round(afterStart.cpu - atStart.cpu)} ms`);
    benchLine(`home json.parse ${count} lines (${megabytes} MB)`, parse.times, "ms");
    benchLine(`home main thread per poll ${count} lines`, windows, "ms");
    benchLine(`home main thread cpu per poll ${count} lines`, cpuWindows, "ms");

    await session.detach();
    const keys = await page.evaluate(sampleWaits, KEYS);
    benchLine(`home input to paint ${count} lines`, keys, "ms");
    await page.close();
  }
});
