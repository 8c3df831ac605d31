#!/usr/bin/env node
// How long the Sessions page takes to open on a long list, and how long one
// deletion takes from the confirmation to the row leaving the screen.
//
//   BENCH_DIST=frontend/dist [CHROMIUM_PATH=/usr/bin/chromium] [BENCH_PORT=47700]
//   node tests/bench/ui/sessions.bench.mjs
//
// Prints "label: value unit" lines. Starts the stand-in backend and Chromium
// and ends both before it exits.
import { benchStandIn, openFromRail, runBench } from "./standIn.mjs";
import { manySessions } from "../../../frontend/e2e/stand-in/sessionRecords.mjs";

const standIn = benchStandIn(47700);
const { base, control } = standIn;
const SIZES = [1_000, 10_000];
// A page that never shows its rows counts as this long, so one slow build
// cannot hold the bench forever.
const GIVE_UP_MS = 120_000;

const sessions = (count) =>
  manySessions(count, {
    prefix: "bench",
    title: (i) => `Bench session ${i}`,
    summary: (i) => ({
      clips_processed: i % 4,
      clips_total: 3,
      resumable: i % 5 === 0,
      resumable_clips: 1,
      last_job_status: i % 3 === 0 ? "complete" : "",
    }),
  });

const ms = (value) => (Number.isFinite(value) ? `${Math.round(value)} ms` : `> ${GIVE_UP_MS} ms`);

runBench(standIn, async (browser) => {
  for (const count of SIZES) {
    await control("/__control/reset");
    await control("/__control", { sessions: sessions(count) });
    const { page, open } = await openFromRail(browser, base, "Sessions", ".status-row", GIVE_UP_MS);
    console.log(`sessions open ${count} rows: ${ms(open)}`);

    const target = "bench-00002";
    await page.locator(`[data-session-id="${target}"]`).getByRole("button", { name: "Delete" }).click();
    await page.getByRole("alertdialog").waitFor();
    const removed = await page.evaluate(
      ({ target, giveUp }) =>
        new Promise((finish) => {
          // The deletion's answer comes from the stand-in; the page's own part
          // is the press itself and the drawing after the answer.
          const times = {};
          const original = window.fetch;
          window.fetch = async (...given) => {
            const answer = await original(...given);
            times.answered = performance.now();
            window.fetch = original;
            return answer;
          };
          const start = performance.now();
          [...document.querySelectorAll('[role="alertdialog"] button')].find((button) => button.textContent.includes("Delete session")).click();
          times.pressed = performance.now() - start;
          const check = () => {
            if (document.querySelector(`[data-session-id="${target}"]`) === null) {
              requestAnimationFrame(() =>
                setTimeout(() => {
                  const end = performance.now();
                  finish({ total: end - start, page: times.pressed + (end - times.answered) });
                }, 0),
              );
            } else if (performance.now() - start > giveUp) finish({ total: Number.POSITIVE_INFINITY, page: Number.POSITIVE_INFINITY });
            else setTimeout(check, 2);
          };
          check();
        }),
      { target, giveUp: GIVE_UP_MS },
    );
    console.log(`sessions delete ${count} rows: ${ms(removed.total)}`);
    console.log(`sessions delete ${count} rows, page's part: ${ms(removed.page)}`);
    await page.close();
  }
});
