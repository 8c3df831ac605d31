// A newcomer who comes back, in the real program (WebKitGTK) with the stand-in
// backend the run script puts beside it: rendering some highlights and then
// others keeps the clips of both, a clip deleted in the library stays
// deleted, a window closed in the middle of a render leaves that render
// stopped and resumable, and after reopening, resuming it fills the session
// while the deleted clip is still gone; every clip left plays its own span.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { advanceUntil, launch, playOn, portIsFree, postJson, tempDir, waitFor, writeBackendStandIn, clickButton } from "./harness.mjs";

const sourceDir = process.env.QUORVEL_SOURCE_DIR;
const backendPort = 47391;
const backend = `http://127.0.0.1:${backendPort}`;
const shots = path.join(sourceDir, "docs", "screenshots", "newcomer");
const WATCH = "https://www.youtube.com/watch?v=dQw4w9WgXcQ";

const post = (pathname, body) => postJson(backend + pathname, body);
const get = async (pathname) => (await fetch(backend + pathname, { signal: AbortSignal.timeout(30_000) })).json();
const clipNumbers = async (id) => (await get(`/api/sessions/${id}/clips`)).clips.map((clip) => clip.index);

const heading = (text) => `document.querySelector("h1")?.textContent === ${JSON.stringify(text)}`;
const rail = `document.querySelector('[aria-label="Main navigation"]')`;
const sessionRow = (title) => `[...document.querySelectorAll(".status-row")].find((row) => row.textContent.includes(${JSON.stringify(title)}))`;
const clipTabs = `document.querySelectorAll(".library-clip-tabs button").length`;

async function finishedJob(started) {
  const id = (await started).job.id;
  await waitFor(
    async () => {
      if ((await get(`/api/jobs/${id}`)).status === "complete") return true;
      await post("/__control/advance", { ms: 1000 });
      return false;
    },
    { timeout: 60_000, interval: 100, what: `job ${id} to finish` },
  );
  return get(`/api/jobs/${id}`);
}

async function startProgram(dataHome) {
  await waitFor(() => portIsFree(backendPort), { timeout: 60_000, what: `port ${backendPort} to be free for the stand-in` });
  const app = await launch({ dataHome, env: { QUORVEL_TEST_BACKEND_PORT: String(backendPort) } });
  await app.waitWindow();
  await app.waitForScript(heading("Clip workflow"), "Home", 60_000);
  return app;
}

async function openPage(app, label, ready) {
  await app.waitForScript(clickButton(label, { within: rail }), `the ${label} item`);
  await app.waitForScript(ready, `the ${label} page`);
}

const secondsOf = (code) => {
  const [h, m, s] = code.replace(",", ".").split(":").map(Number);
  return h * 3600 + m * 60 + s;
};

// Steps through the clip tabs of the session open in the library: each tab
// shows the clip the stand-in lists at that place, whose video lasts the
// clip's span. Answers the spans seen. The player is asked to load once per
// clip, and again only after 20 s without its length: every load asked for
// starts the last one over, and a busy engine takes longer than a poll.
async function eachClipPlaysItsSpan(app, id) {
  const { clips } = await get(`/api/sessions/${id}/clips`);
  assert.equal(await app.eval(clipTabs), clips.length);
  const seen = [];
  for (const [at, clip] of clips.entries()) {
    await app.eval(`(document.querySelectorAll(".library-clip-tabs button")[${at}].click(), true)`);
    const span = secondsOf(clip.end_time) - secondsOf(clip.start_time);
    const duration = await app.waitForScript(
      `(() => {
        const v = document.querySelector('[data-testid="library-video"]');
        const src = v?.getAttribute("src") ?? "";
        if (!src.endsWith(${JSON.stringify(clip.video_url)})) return false;
        if (v.readyState < 1) {
          const now = Date.now();
          if (v.__loadFor !== src || now - v.__loadAt > 20_000) {
            [v.__loadFor, v.__loadAt] = [src, now];
            v.load();
          }
          return false;
        }
        return Number.isFinite(v.duration) ? v.duration : false;
      })()`,
      `clip ${clip.index} of ${id} to load in the player`,
      120_000,
    );
    assert.ok(Math.abs(duration - span) < 0.15, `clip ${clip.index} of ${id} lasts ${duration} s, its span ${span} s`);
    seen.push(Number(span.toFixed(1)));
  }
  assert.equal(new Set(clips.map((clip) => clip.video_url)).size, clips.length, "each clip has an address of its own");
  return seen;
}

test("a deleted clip stays gone, and a render cut short by closing the window resumes after reopening", async () => {
  const dir = tempDir("quorvel-newcomer-return-");
  const standIn = writeBackendStandIn(dir);
  mkdirSync(shots, { recursive: true });

  let app = await startProgram(standIn.dataHome);
  try {
    // A first session of five highlights: two of them rendered (the
    // newcomer's walk shows these steps in the pages; here the backend is
    // asked directly), then two others from the review page.
    const found = await finishedJob(post("/api/highlights/find", { url: WATCH, num_clips: 5, subtitle_lang: "en", clip_duration: "off" }));
    const first = found.result.session_dir.split("/").pop();
    const chosen = [0, 1].map((at) => found.result.highlights[at]);
    await finishedJob(post("/api/clips/process", { url: WATCH, session_dir: found.result.session_dir, highlights: chosen, reframe_mode: "centered", centered_background: "black" }));
    assert.deepEqual(await clipNumbers(first), [1, 2]);
    await openPage(app, "Sessions", `${sessionRow("AI highlights")} !== undefined`);
    await app.waitForScript(clickButton("View", { within: sessionRow("AI highlights") }), "View on the first session");
    await app.waitForScript(heading("Select highlights"), "the review page");
    await app.waitForScript(`document.querySelectorAll('[role="checkbox"]').length === 5`, "five highlights");
    await app.waitForScript(clickButton("Deselect all"), "Deselect all");
    await app.eval(`(() => { const cards = document.querySelectorAll('[role="checkbox"]'); cards[3].click(); cards[4].click(); return true; })()`);
    await app.waitForScript(
      `[...document.querySelectorAll('[role="checkbox"]')].map((card) => card.getAttribute("aria-checked")).join() === "false,false,false,true,true"`,
      "highlights 4 and 5 chosen",
    );
    await app.waitForScript(clickButton("Process selected"), "Process selected");
    await app.waitForScript(heading("Processing"), "the board following the second render");
    await advanceUntil(app, backend, `document.querySelectorAll(".processing-clip-row.is-completed").length === 2`, "both other clips rendered");
    await app.waitForScript(clickButton("Open library"), "Open library");
    // The clips of both renders are there.
    await app.waitForScript(`${clipTabs} === 4`, "the four clips of both renders", 120_000);
    assert.deepEqual(await clipNumbers(first), [1, 2, 4, 5]);
    await app.screenshot(path.join(shots, "7a-library-both-renders.png"));

    // Its second clip is deleted in the library.
    await app.eval(`(document.querySelectorAll(".library-clip-tabs button")[1].click(), true)`);
    await app.waitForScript(`document.querySelector(".library-clip-tabs button.active")?.textContent.includes("Highlight 2")`, "the second clip");
    await app.waitForScript(clickButton("Delete clip", { within: `document.querySelector(".library-preview-side")` }), "Delete clip");
    await app.waitForScript(clickButton("Delete clip", { within: `document.querySelector('[role="alertdialog"]')` }), "the confirmation");
    await app.waitForScript(`${clipTabs} === 3`, "three clips left");
    // Time goes on; the clip stays deleted, also after the frame has asked
    // the backend what changed (it asks for the active jobs each second).
    await post("/__control/advance", { ms: 5000 });
    const activeReads = async () => (await get("/__control/requests")).filter((entry) => entry.path === "/api/jobs/active").length;
    const readsBefore = await activeReads();
    await waitFor(async () => (await activeReads()) >= readsBefore + 2, { what: "the frame to ask the backend again after the clock moved" });
    assert.deepEqual(await clipNumbers(first), [1, 4, 5]);
    assert.equal(await app.eval(clipTabs), 3);
    await app.screenshot(path.join(shots, "7-library-clip-deleted.png"));
    await app.eval(`(document.querySelector('button[aria-label="Close preview"]').click(), true)`);

    // A second session from hand-entered ranges, rendered from its review;
    // the window is closed while the render works on its second clip.
    const ranges = [0, 4, 8].map((at) => ({ start_time: `00:00:0${at},000`, end_time: `00:00:0${at + 3},000` }));
    const manual = await finishedJob(post("/api/highlights/manual", { url: WATCH, ranges, subtitle_lang: "en" }));
    assert.equal(manual.status, "complete");
    await openPage(app, "Sessions", `${sessionRow("Manual clips")} !== undefined`);
    await app.waitForScript(clickButton("View", { within: sessionRow("Manual clips") }), "View on the new session");
    await app.waitForScript(heading("Select highlights"), "the review page");
    await app.waitForScript(`document.querySelectorAll('[role="checkbox"][aria-checked="true"]').length === 3`, "three selected clips");
    await app.waitForScript(clickButton("Process selected"), "Process selected");
    await app.waitForScript(heading("Processing"), "the board following the render");
    // The clock stops while the second clip renders, so the board can show it.
    const [render] = (await get("/api/jobs/active")).jobs;
    await waitFor(
      async () => {
        const rows = (await get(`/api/jobs/${render.id}`)).detail?.clips ?? [];
        if (rows.some((row) => row.render_status === "running") && rows.some((row) => row.render_status === "completed")) return true;
        await post("/__control/advance", { ms: 500 });
        return false;
      },
      { timeout: 60_000, interval: 100, what: "the render's first clip done and its second under way" },
    );
    await app.waitForScript(
      `document.querySelectorAll(".processing-clip-row.is-completed").length === 1 && document.querySelectorAll(".processing-clip-row.is-running").length === 1`,
      "the board showing the first clip rendered and the second under way",
    );
    await app.screenshot(path.join(shots, "8-board-before-closing.png"));
    await app.close();
    const { code } = await app.exited;
    assert.equal(code, 0, app.stderr());
  } finally {
    await app.stop();
    await standIn.stop();
  }

  app = await startProgram(standIn.dataHome);
  try {
    // The render shows as stopped, with the two clips it had left to resume.
    await openPage(app, "Sessions", `${sessionRow("Manual clips")} !== undefined`);
    assert.equal(await app.eval(`${sessionRow("Manual clips")}.querySelector("small").textContent`), "partial · 1/3");
    assert.equal(await app.eval(`${sessionRow("AI highlights")}.querySelector("small").textContent`), "rendered · 3/4");
    await app.waitForScript(clickButton("Logs", { within: sessionRow("Manual clips") }), "Logs");
    const diagnostics = await app.waitForScript(
      `(() => {
        const dialog = document.querySelector(".session-diagnostics-dialog");
        const text = dialog?.innerText ?? "";
        return text.includes("The backend stopped before this job finished.") ? text : null;
      })()`,
      "the stopped render's log",
    );
    assert.match(diagnostics, /cancelled/);
    assert.equal(await app.eval(`document.querySelector(".session-diagnostics-dialog [role='alert']") === null`), true, diagnostics);
    await app.waitForScript(clickButton("Close", { within: `document.querySelector(".session-diagnostics-dialog")` }), "closing the diagnostics");
    await app.screenshot(path.join(shots, "9-sessions-after-reopening.png"));

    await app.waitForScript(clickButton("Resume remaining", { within: sessionRow("Manual clips") }), "Resume remaining");
    await app.waitForScript(heading("Processing"), "the board following the resumed render");
    await advanceUntil(app, backend, clickButton("Open library"), "Open library on the finished render");
    await app.waitForScript(`${clipTabs} === 3`, "the resumed session's three clips in the library", 120_000);
    await playOn(app, '[data-testid="library-video"]', "the resumed session's first clip to play");
    await app.screenshot(path.join(shots, "10-library-resumed-session.png"));
    assert.deepEqual(await eachClipPlaysItsSpan(app, "session-002"), [3, 3, 3]);

    // The deleted clip is still gone; the others of that session play their spans.
    await app.eval(`(document.querySelector('button[aria-label="Close preview"]').click(), true)`);
    const card = `[...document.querySelectorAll(".library-card")].find((element) => element.textContent.includes("AI highlights"))`;
    await app.waitForScript(`${card}?.textContent.includes("3 clips") === true`, "the first session's card with three clips");
    assert.deepEqual(await clipNumbers("session-001"), [1, 4, 5]);
    assert.deepEqual(await clipNumbers("session-002"), [1, 2, 3]);
    await app.eval(`(${card}.querySelector(".library-card-info").scrollIntoView({ block: "end" }), true)`);
    await app.screenshot(path.join(shots, "11-library-deleted-clip-still-gone.png"));
    await app.waitForScript(`(${card}.click(), true)`, "the first session's card");
    await app.waitForScript(`${clipTabs} === 3`, "the first session's three clips");
    assert.deepEqual(await eachClipPlaysItsSpan(app, "session-001"), [2.2, 2.2, 2.2]);
    await app.screenshot(path.join(shots, "12-library-first-session-kept-clips.png"));
  } finally {
    await app.stop();
    await standIn.stop();
  }
});
