import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { launch, program, tempDir } from "./harness.mjs";

// The single instance is the shell's, the same for any page of its own: a
// plain page keeps each start light.
const plain = { QUORVEL_PROBE_FIXTURE: "plain" };

// The first processor this process may run on: the launches and the load
// share it, so each launch is held up at any step, as on a busy machine,
// while the rest of the machine is left alone.
function oneCore() {
  const allowed = /^Cpus_allowed_list:\s*(\d+)/m.exec(readFileSync("/proc/self/status", "utf8"));
  return allowed ? allowed[1] : "0";
}

// What became of one launch once it has settled: its window main, or its end.
async function settled(app) {
  try {
    await app.waitWindow("main", 180_000);
    return { window: true };
  } catch {
    const ended = app.child.exitCode !== null || app.child.signalCode !== null;
    return ended ? { window: false, ...(await app.exited) } : { window: false, code: "neither a window nor an end" };
  }
}

// A double press on the program's icon starts two copies with the same
// folders at the same instant. Whichever takes the single-instance key
// first, the other hands over to it and ends: one window, every time.
test("two launches at the same instant open one window, on a loaded core", async () => {
  const core = oneCore();
  const load = Array.from({ length: 3 }, () =>
    spawn("taskset", ["-c", core, process.execPath, "-e", "for (;;) {}"], { stdio: "ignore" }),
  );
  const pairs = 12;
  const windowsPerPair = [];
  const faults = [];
  try {
    for (let pair = 0; pair < pairs; pair++) {
      const runtimeDir = tempDir("quorvel-runtime-");
      const dataHome = tempDir("quorvel-data-");
      const start = () => launch({ runtimeDir, dataHome, executable: "taskset", args: ["-c", core, program], env: plain });
      const copies = await Promise.all([start(), start()]);
      try {
        const outcomes = await Promise.all(copies.map(settled));
        const windows = outcomes.filter((outcome) => outcome.window).length;
        windowsPerPair.push(windows);
        const ended = outcomes.filter((outcome) => !outcome.window);
        if (windows !== 1 || ended.length !== 1 || ended[0].code !== 0) {
          faults.push(`pair ${pair + 1}: ${JSON.stringify(outcomes)}; ${copies.map((copy) => copy.stderr()).join(" | ")}`);
        }
      } finally {
        await Promise.all(copies.map((copy) => copy.stop()));
        rmSync(runtimeDir, { recursive: true, force: true });
        rmSync(dataHome, { recursive: true, force: true });
      }
    }
  } finally {
    for (const busy of load) busy.kill("SIGKILL");
  }
  const tally = windowsPerPair.reduce((counts, windows) => ({ ...counts, [windows]: (counts[windows] ?? 0) + 1 }), {});
  console.log(`${pairs} pairs at the same instant on core ${core} beside 3 busy loops; pairs by windows shown: ${JSON.stringify(tally)}`);
  assert.deepEqual(faults, []);
});

// A second copy of the program at another path (an older install, an
// unpacked copy) with the same user and data folder is recognised by the
// application's identifier: it hands over to the running window and ends,
// and its start leaves no line about another program in the shell log.
test("a copy of the program at another path hands over to the running window", async () => {
  const runtimeDir = tempDir("quorvel-runtime-");
  const dataHome = tempDir("quorvel-data-");
  const unpacked = path.join(tempDir("quorvel-unpacked-"), "quorvel");
  copyFileSync(program, unpacked);
  chmodSync(unpacked, 0o755);
  const first = await launch({ runtimeDir, dataHome, env: plain });
  let second;
  try {
    await first.waitWindow();
    second = await launch({ runtimeDir, dataHome, executable: unpacked, env: plain });
    const outcome = await settled(second);
    assert.deepEqual(outcome, { window: false, code: 0, signal: null }, second.stderr());
    assert.equal(first.child.exitCode, null, "the running copy ended");
    const logFile = path.join(dataHome, "app.quorvel.desktop", "backend-stderr.log");
    const log = existsSync(logFile) ? readFileSync(logFile, "utf8") : "";
    assert.doesNotMatch(log, /another program|further full copy/);
  } finally {
    await second?.stop();
    await first.stop();
  }
});
