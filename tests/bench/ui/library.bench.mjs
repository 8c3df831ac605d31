#!/usr/bin/env node
// How long the library and the Sessions page take to open on a long history,
// and on a history holding one ten-megabyte title, and the main thread's time
// over that open; and how many cards the library draws for the long one.
//
//   BENCH_DIST=frontend/dist [CHROMIUM_PATH=/usr/bin/chromium] [BENCH_PORT=47710]
//   [BENCH_RUNS=3] [BENCH_CASES=10000,title] node tests/bench/ui/library.bench.mjs
//
// BENCH_CASES picks the cases: history lengths, and "title" for the long title.
//
// Prints "label: value unit" lines. Starts the stand-in backend and Chromium
// and ends both before it exits.
import { benchLine, benchStandIn, openFromRail, runBench } from "./standIn.mjs";
import { manySessions } from "../../../frontend/e2e/stand-in/sessionRecords.mjs";

const standIn = benchStandIn(47710);
const { base, control } = standIn;
const SIZES = [5_000, 10_000, 50_000];
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const CASES = (process.env.BENCH_CASES ?? "").split(",").filter(Boolean);
const chosen = (name) => CASES.length === 0 || CASES.includes(name);
// A page that never shows its list counts as this long, so one slow build
// cannot hold the bench forever.
const GIVE_UP_MS = 120_000;
const LONG_TITLE = `Long title ${"x".repeat(10 * 1024 * 1024)}`;

const sessions = (count, title = (i) => `Bench session ${i}`) => manySessions(count, { prefix: "bench", title });

const PAGES = [
  { name: "library", item: "Library", entry: ".library-card" },
  { name: "sessions", item: "Sessions", entry: ".status-row" },
];

// Opens the page from the rail on a started application and returns how long
// until its first entry is drawn, the main thread's time meanwhile, and how
// many entries are drawn then.
async function openOnce(browser, target) {
  const { page, open, mainThread } = await openFromRail(browser, base, target.item, target.entry, GIVE_UP_MS);
  try {
    const drawn = await page.evaluate((entry) => document.querySelectorAll(entry).length, target.entry);
    return { open, mainThread, drawn };
  } finally {
    await page.close();
  }
}

runBench(standIn, async (browser) => {
  const cases = [
    ...SIZES.map((count) => ({ name: String(count), label: `${count} sessions`, list: () => sessions(count), targets: PAGES.slice(0, 1) })),
    { name: "title", label: "a 10 MB title", list: () => sessions(3, (i) => (i === 1 ? LONG_TITLE : `Bench session ${i}`)), targets: PAGES },
  ].filter((entry) => chosen(entry.name));
  for (const { label, list, targets } of cases) {
    await control("/__control/reset");
    await control("/__control", { sessions: list() });
    for (const target of targets) {
      const times = [];
      const tasks = [];
      const cpu = [];
      let drawn = 0;
      for (let run = 0; run < RUNS; run += 1) {
        const result = await openOnce(browser, target);
        if (Number.isFinite(result.open)) {
          times.push(result.open);
          tasks.push(result.mainThread.task);
          cpu.push(result.mainThread.cpu);
        }
        drawn = result.drawn;
      }
      benchLine(`${target.name} open, ${label}`, times, "ms");
      benchLine(`${target.name} open main thread, ${label}`, tasks, "ms");
      benchLine(`${target.name} open main thread cpu, ${label}`, cpu, "ms");
      console.log(`${target.name} entries drawn, ${label}: ${drawn} entries`);
    }
  }
});
