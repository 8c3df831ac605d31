#!/usr/bin/env node
// What a job with a long log costs the processing board: "board open" is the
// time from the click on the job tracker (the app already shown) to the frame
// that shows the log's last line; "board poll" the time from the last byte of
// the job's answer arriving to the frame that shows its new line, while the
// log grows by one line at a time.
//
//   BENCH_DIST=frontend/dist [CHROMIUM_PATH=/usr/bin/chromium] [BENCH_PORT=47701]
//   node tests/bench/ui/board.bench.mjs
//
// Prints "label: value unit" lines. Starts the stand-in backend and Chromium
// and ends both before it exits.
import { benchLine, benchLog, benchStandIn, runBench, runningJob } from "./standIn.mjs";

const standIn = benchStandIn(47701);
const { base, control } = standIn;
const SIZES = [10_000, 100_000];
const POLLS = 5;
// A board that never shows the log counts as this long, so one slow build
// cannot hold the bench forever.
const GIVE_UP_MS = 180_000;

const job = runningJob;

// Whether a resource entry is an answer that brings the job: a running job
// reaches the board through the frame's active list; the board asks for the
// job itself only once it has left that list.
const JOB_ANSWER = String.raw`/api/jobs/(active|bench-job)$`;

// Room for every answer of a long run (the browser keeps 250 by default).
function keepAllTimings() {
  performance.setResourceTimingBufferSize(1_000_000);
}

// When each job answer's last byte arrived, on the page's clock: the page
// may read them itself or in a worker, whose clock starts elsewhere.
async function answersEnded(page) {
  const read = (pattern) => ({
    origin: performance.timeOrigin,
    ends: performance
      .getEntriesByType("resource")
      .filter((entry) => new RegExp(pattern).test(entry.name))
      .map((entry) => entry.responseEnd),
  });
  const own = await page.evaluate(read, JOB_ANSWER);
  const ends = [...own.ends];
  for (const worker of page.workers()) {
    const theirs = await worker.evaluate(read, JOB_ANSWER);
    ends.push(...theirs.ends.map((end) => end + theirs.origin - own.origin));
  }
  return ends;
}

// Waits in the page until the last drawn log line is `marker`, then for the
// frame after it; answers that moment, or -1 when it never came.
function shown({ marker, giveUp }) {
  return new Promise((finish) => {
    const lines = document.getElementsByClassName("log-line-text");
    const begun = performance.now();
    const check = () => {
      if (lines.length > 0 && lines[lines.length - 1].textContent?.trim() === marker) {
        requestAnimationFrame(() => setTimeout(() => finish(performance.now()), 0));
      } else if (performance.now() - begun > giveUp) finish(-1);
      else requestAnimationFrame(check);
    };
    check();
  });
}

runBench(standIn, async (browser) => {
  for (const count of SIZES) {
    const lines = benchLog(count);
    await control("/__control/reset");
    await control("/__control", { jobs: [job(lines)] });
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    await page.addInitScript(keepAllTimings);
    page.on("worker", (worker) => worker.evaluate(keepAllTimings).catch(() => {}));
    await page.goto(base);
    const tracker = page.locator(".global-job-tracker");
    await tracker.waitFor({ timeout: GIVE_UP_MS });
    // The clock starts with the click itself, on the page's own clock.
    await page.evaluate(() => {
      document.addEventListener("click", () => (window.benchClickedAt = performance.now()), { capture: true, once: true });
    });
    // Watching starts before the click, so a fast board is not seen late.
    const opened = page.evaluate(shown, { marker: lines[count - 1].trim(), giveUp: GIVE_UP_MS });
    await tracker.click();
    const openedAt = await opened;
    if (openedAt < 0) {
      console.log(`board open ${count} lines: > ${GIVE_UP_MS} ms`);
      await page.close();
      continue;
    }
    const clickedAt = await page.evaluate(() => window.benchClickedAt);
    console.log(`board open ${count} lines: ${Math.round(openedAt - clickedAt)} ms`);
    const polls = [];
    for (let added = 0; added < POLLS; added += 1) {
      const marker = `Added line ${count + added}`;
      lines.push(`✓ ${marker}`);
      await control("/__control", { jobs: [job(lines)] });
      const paintedAt = await page.evaluate(shown, { marker, giveUp: GIVE_UP_MS });
      if (paintedAt < 0) break;
      // The answer that brought the line is the last one to arrive before
      // it was painted: a poll a second, each read well within that second.
      const arrived = Math.max(...(await answersEnded(page)).filter((end) => end <= paintedAt));
      polls.push(paintedAt - arrived);
    }
    if (polls.length === 0) console.log(`board poll ${count} lines: > ${GIVE_UP_MS} ms`);
    else benchLine(`board poll ${count} lines`, polls, "ms");
    await page.close();
  }
});
