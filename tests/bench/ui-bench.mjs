#!/usr/bin/env node
// Runs every tests/bench/ui/*.bench.mjs against an already built interface,
// each in a node process of its own, and prints their figures.
//
//   node tests/bench/ui-bench.mjs [--dist frontend/dist] [--only NAME] [--port N]
//
// Each bench module gets BENCH_DIST (the built interface), CHROMIUM_PATH and
// BENCH_PORT (the --port given, else a free loopback port) and prints lines "label: value unit"
// (with the spread of its runs in brackets);
// anything else it prints goes to standard error. Nothing is built here.
import { spawn } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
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
const only = argument("only", "");
// A machine shared with other work may keep a range of ports for the bench.
const fixedPort = Number(argument("port", "0"));
const chromium = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";
// "label: value unit", optionally followed by the spread in brackets, or
// "label: none (why)" for a figure no run produced.
const FIGURE = /^[^:\n]+: (?:-?[0-9.]+ \S+|none)(?: \([^()\n]*\))?$/;
const BENCH_LIMIT_MS = 10 * 60_000;

if (!existsSync(join(dist, "index.html"))) {
  console.error(`ui-bench: no built interface at ${dist} (build it first: cd frontend && npm run build)`);
  process.exit(2);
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

function runBench(file, port) {
  return new Promise((done) => {
    const child = spawn(process.execPath, [file], {
      cwd: root,
      env: { ...process.env, BENCH_DIST: dist, CHROMIUM_PATH: chromium, BENCH_PORT: String(port) },
      stdio: ["ignore", "pipe", "inherit"],
    });
    let rest = "";
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (chunk) => {
      rest += chunk;
      const lines = rest.split("\n");
      rest = lines.pop();
      for (const line of lines) {
        if (FIGURE.test(line.trim())) console.log(line.trim());
        else if (line.trim() !== "") console.error(line);
      }
    });
    const limit = setTimeout(() => {
      console.error(`ui-bench: ${file} ran longer than ${BENCH_LIMIT_MS / 60_000} minutes; stopping it`);
      child.kill("SIGTERM");
    }, BENCH_LIMIT_MS);
    child.on("close", (code, signal) => {
      clearTimeout(limit);
      if (rest.trim() !== "" && FIGURE.test(rest.trim())) console.log(rest.trim());
      done(code === 0 && signal === null);
    });
  });
}

const benchDir = join(here, "ui");
const files = readdirSync(benchDir)
  .filter((name) => name.endsWith(".bench.mjs") && (only === "" || name.startsWith(only)))
  .sort();
let failed = 0;
for (const name of files) {
  console.log(`# ${name}`);
  if (!(await runBench(join(benchDir, name), fixedPort > 0 ? fixedPort : await freePort()))) {
    failed += 1;
    console.error(`ui-bench: ${name} failed`);
  }
}
process.exit(failed === 0 ? 0 : 1);
