#!/usr/bin/env node
// Runs every tests/bench/ui/*.bench.mjs against an already built interface,
// each in a node process of its own, and prints their figures.
//
//   node tests/bench/ui-bench.mjs [--dist frontend/dist] [--only NAME[,NAME...]] [--port N]
//                                 [--against OTHER_DIST [--rounds 5]]
//
// With --against, each bench runs --rounds times on each of the two builds,
// in turns (this one first, then the other one first, and so on), so that
// both meet the same load on a shared machine; each figure is then the median
// of the rounds' figures on this build, followed by the other build's and
// the median of the rounds' ratios of the two (see compareBench). Give
// BENCH_RUNS=1 (start) to have every round count one run. The machine's load
// average is printed with them.
//
// Each bench module gets BENCH_DIST (the built interface), CHROMIUM_PATH and
// BENCH_PORT (the --port given, else a free loopback port) and prints lines "label: value unit"
// (with the spread of its runs in brackets);
// anything else it prints goes to standard error. Nothing is built here.
import { spawn } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..", "..");

function argument(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const dist = resolve(argument("dist", join(root, "frontend", "dist")));
const against = argument("against", "") === "" ? null : resolve(argument("against", ""));
const rounds = Math.max(1, Number(argument("rounds", "5")));
const only = argument("only", "");
// A machine shared with other work may keep a range of ports for the bench.
const fixedPort = Number(argument("port", "0"));
const chromium = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";
// "label: value unit", optionally followed by the spread in brackets, or
// "label: none (why)" for a figure no run produced.
const FIGURE = /^[^:\n]+: (?:-?[0-9.]+ \S+|none)(?: \([^()\n]*\))?$/;
const BENCH_LIMIT_MS = 10 * 60_000;

for (const built of against === null ? [dist] : [dist, against]) {
  if (!existsSync(join(built, "index.html"))) {
    console.error(`ui-bench: no built interface at ${built} (build it first: cd frontend && npm run build)`);
    process.exit(2);
  }
}

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// Runs one bench on one build; each figure line goes to `figure`.
function runBench(file, port, built = dist, figure = (line) => console.log(line)) {
  return new Promise((done) => {
    const child = spawn(process.execPath, [file], {
      cwd: root,
      env: { ...process.env, BENCH_DIST: built, CHROMIUM_PATH: chromium, BENCH_PORT: String(port) },
      stdio: ["ignore", "pipe", "inherit"],
    });
    let rest = "";
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk) => {
      rest += chunk;
      const lines = rest.split("\n");
      rest = lines.pop();
      for (const line of lines) {
        if (FIGURE.test(line.trim())) figure(line.trim());
        else if (line.trim() !== "") console.error(line);
      }
    });
    const limit = setTimeout(() => {
      console.error(`ui-bench: ${file} ran longer than ${BENCH_LIMIT_MS / 60_000} minutes; stopping it`);
      child.kill("SIGTERM");
    }, BENCH_LIMIT_MS);
    child.on("close", (code, signal) => {
      clearTimeout(limit);
      if (rest.trim() !== "" && FIGURE.test(rest.trim())) figure(rest.trim());
      done(code === 0 && signal === null);
    });
  });
}

const loadAverage = () => Number(readFileSync("/proc/loadavg", "utf8").split(" ")[0]);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const shown = (value) => (value >= 1000 ? value.toFixed(0) : value.toFixed(1));
const summary = (values, unit) =>
  values.length === 0 ? "none" : `${shown(median(values))} ${unit}, ${shown(Math.min(...values))}-${shown(Math.max(...values))}, ${values.length} rounds`;

// One bench on both builds in turns: the figures side by side. A round's
// two runs meet much the same load, so the median of their ratios (this
// build's figure over the other's, round by round) says more than the ratio
// of the two medians on a machine whose load comes and goes.
async function compareBench(file, port) {
  const figures = new Map();
  const loads = [];
  let ok = true;
  for (let round = 0; round < rounds; round += 1) {
    const order = round % 2 === 0 ? [dist, against] : [against, dist];
    for (const built of order) {
      loads.push(loadAverage());
      ok =
        (await runBench(file, port, built, (line) => {
          const [, label, value, unit] = /^([^:]+): (-?[0-9.]+) (\S+)/.exec(line) ?? [];
          if (label === undefined) return;
          if (!figures.has(label)) figures.set(label, { unit, [dist]: new Map(), [against]: new Map() });
          figures.get(label)[built].set(round, Number(value));
        })) && ok;
    }
  }
  console.log(`# load average (1 minute) at each run's start: median ${shown(median(loads))}, ${shown(Math.min(...loads))}-${shown(Math.max(...loads))}`);
  console.log(`# figures: this build (${dist}); against (${against})`);
  for (const [label, entry] of figures) {
    const mine = [...entry[dist].values()];
    const theirs = [...entry[against].values()];
    // A ratio says something only of figures that are amounts.
    const amounts = [...mine, ...theirs].every((value) => value > 0);
    const ratios = amounts
      ? [...entry[dist]].filter(([round]) => entry[against].has(round)).map(([round, value]) => value / entry[against].get(round))
      : [];
    const pairs = ratios.length === 0 ? "" : `; pair median ${median(ratios).toFixed(2)}x, ${ratios.length} pairs`;
    const head = mine.length === 0 ? "none" : `${shown(median(mine))} ${entry.unit}`;
    console.log(`${label}: ${head} (${summary(mine, entry.unit)}; against ${summary(theirs, entry.unit)}${pairs})`);
  }
  return ok;
}

const benchDir = join(here, "ui");
const chosen = only.split(",").filter(Boolean);
const files = readdirSync(benchDir)
  .filter((name) => name.endsWith(".bench.mjs") && (chosen.length === 0 || chosen.some((start) => name.startsWith(start))))
  .sort();
let failed = 0;
for (const name of files) {
  console.log(`# ${name}`);
  const port = fixedPort > 0 ? fixedPort : await freePort();
  if (!(await (against === null ? runBench(join(benchDir, name), port) : compareBench(join(benchDir, name), port)))) {
    failed += 1;
    console.error(`ui-bench: ${name} failed`);
  }
}
process.exit(failed === 0 ? 0 : 1);
