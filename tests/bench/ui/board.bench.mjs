#!/usr/bin/env node
// What one poll of a job with a long log costs the processing board: the time
// from the job's answer arriving in the page to the next drawn frame, while
// the log grows by one line a second.
//
//   BENCH_DIST=frontend/dist [CHROMIUM_PATH=/usr/bin/chromium] [BENCH_PORT=47701]
//   node tests/bench/ui/board.bench.mjs
//
// Prints "label: value unit" lines. Starts the stand-in backend and Chromium
// and ends both before it exits.
import { benchLine, benchLog, benchStandIn, chromium, chromiumPath, runningJob } from "./standIn.mjs";

const standIn = benchStandIn(47701);
const { base, control } = standIn;
const SIZES = [10_000, 100_000];
const POLLS = 5;
// A board that never shows the log counts as this long, so one slow build
// cannot hold the bench forever.
const GIVE_UP_MS = 180_000;

const job = runningJob;

// Notes when the first answer holding a given line is read in the page, so a
// poll is timed from its answer to the frame that shows that line. A running
// job reaches the board through the frame's active list; the board asks for
// the job itself only once it has left that list.
function noteAnswers() {
  const seen = new Map();
  Object.defineProperty(window, "__benchAnswers", { value: seen });
  const original = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const response = await original(input, init);
    const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    if (/\/api\/jobs\/(active|bench-job)$/.test(url)) {
      const read = response.text.bind(response);
      response.text = async () => {
        const body = await read();
        const at = performance.now();
        const marker = window.__benchMarker;
        if (marker && !seen.has(marker) && body.includes(marker)) seen.set(marker, at);
        return body;
      };
    }
    return response;
  };
}

// Waits in the page until the last drawn log line is `marker`, then for the
// frame after it; answers the time since the answer holding it was read.
function shown({ marker, giveUp }) {
  return new Promise((finish) => {
    const lines = document.getElementsByClassName("log-line-text");
    const begun = performance.now();
    const check = () => {
      if (lines.length > 0 && lines[lines.length - 1].textContent === marker && window.__benchAnswers.has(marker)) {
        setTimeout(() => finish(performance.now() - window.__benchAnswers.get(marker)), 0);
      } else if (performance.now() - begun > giveUp) finish(-1);
      else requestAnimationFrame(check);
    };
    check();
  });
}

async function main() {
  let browser;
  try {
    await standIn.ready;
    browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox", "--disable-gpu"] });
    for (const count of SIZES) {
      const lines = benchLog(count);
      await control("/__control/reset");
      await control("/__control", { jobs: [job(lines)] });
      const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
      await page.addInitScript(noteAnswers);
      const openStart = Date.now();
      await page.goto(base);
      await page.locator(".global-job-tracker").click({ timeout: GIVE_UP_MS });
      const last = page.locator(".log-line-text", { hasText: lines[count - 1].trim() });
      try {
        await last.waitFor({ timeout: GIVE_UP_MS });
        console.log(`board open ${count} lines: ${Date.now() - openStart} ms`);
      } catch {
        console.log(`board open ${count} lines: > ${GIVE_UP_MS} ms`);
        await page.close();
        continue;
      }
      const polls = [];
      for (let added = 0; added < POLLS; added += 1) {
        const marker = `Added line ${count + added}`;
        await page.evaluate((text) => (window.__benchMarker = text), marker);
        lines.push(`✓ ${marker}`);
        await control("/__control", { jobs: [job(lines)] });
        const took = await page.evaluate(shown, { marker, giveUp: GIVE_UP_MS });
        if (took < 0) break;
        polls.push(took);
      }
      if (polls.length === 0) console.log(`board poll ${count} lines: > ${GIVE_UP_MS} ms`);
      else benchLine(`board poll ${count} lines`, polls, "ms");
      await page.close();
    }
  } finally {
    if (browser) await browser.close();
    await standIn.stop();
  }
}

main().catch((failure) => {
  console.error(failure);
  process.exitCode = 1;
});
