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
// answers its health address.
export function benchStandIn(defaultPort) {
  const port = Number(process.env.BENCH_PORT ?? defaultPort);
  const base = `http://127.0.0.1:${port}`;
  const child = spawn(process.execPath, [join(root, "frontend", "e2e", "fake-backend.mjs"), "--port", String(port), "--dist", dist], {
    stdio: ["ignore", "ignore", "inherit"],
  });
  const ready = new Promise((done, fail) => {
    child.once("exit", (code) => fail(new Error(`stand-in ended early (${code})`)));
    const deadline = Date.now() + 30_000;
    const probe = async () => {
      try {
        if ((await fetch(`${base}/api/health`)).ok) return done();
      } catch {
        // not listening yet
      }
      if (Date.now() > deadline) return fail(new Error("stand-in did not come up"));
      setTimeout(probe, 100);
    };
    probe();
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

// Starts the application in a new page and lets it fetch its page modules
// (the figure is the page, not the download), then clicks the rail item
// `item`: the page, and the time until `entry` is drawn (see `timed`).
export async function openFromRail(browser, base, item, entry, giveUp) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  try {
    await page.goto(base);
    await page.getByRole("navigation", { name: "Main navigation" }).getByRole("button", { name: "Home" }).waitFor();
    await page.waitForLoadState("networkidle");
    await page.waitForTimeout(3_000);
    const open = await timed(
      page,
      `[...document.querySelectorAll(".rail-item")].find((item) => item.textContent.includes(${JSON.stringify(item)})).click()`,
      `document.querySelector(${JSON.stringify(entry)}) !== null`,
      giveUp,
    );
    return { page, open };
  } catch (failure) {
    await page.close();
    throw failure;
  }
}
