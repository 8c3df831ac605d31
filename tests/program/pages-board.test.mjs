// An AI highlight job followed on the processing board to its end, and the
// session it made on the Sessions page, in the real program's web view
// against the stand-in backend (whose clock this test moves); and a board
// opened on a job with a long log.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { launch, playOn, portIsFree, postJson, writeBackendStandIn, tempDir, clickButton as click, typeInto, reloadPage, waitFor } from "./harness.mjs";

const sourceDir = process.env.QUORVEL_SOURCE_DIR;
const backendPort = 47391;
const backend = `http://127.0.0.1:${backendPort}`;
const shots = (page) => path.join(sourceDir, "docs", "screenshots", page);

const post = (pathname, body) => postJson(backend + pathname, body);

const advance = (ms) => post("/__control/advance", { ms });

const clickButton = (label, scope = "document") => click(label, { within: scope });


const rail = `document.querySelector('[aria-label="Main navigation"]')`;

const stageState = (label) => `(() => {
  const card = [...document.querySelectorAll(".processing-stage-card")].find((c) => c.textContent.includes(${JSON.stringify(label)}));
  return card ? [...card.classList].filter((name) => name === "active" || name === "done").join(" ") || "waiting" : null;
})()`;

test("an AI job runs from start to the finished board, and its session is listed", async () => {
  assert.ok(await portIsFree(backendPort), `port ${backendPort} is in use; this test needs it`);
  const dir = tempDir("quorvel-board-");
  const standIn = writeBackendStandIn(dir);
  const { dataHome } = standIn;
  for (const page of ["home", "processing", "sessions"]) mkdirSync(shots(page), { recursive: true });

  const app = await launch({ dataHome, env: { QUORVEL_TEST_BACKEND_PORT: String(backendPort) } });
  try {
    await app.waitWindow();
    await app.waitForScript(`document.querySelector("h1")?.textContent === "Clip workflow"`, "Home", 60_000);

    // Every tool ready; Home reads them when the page loads.
    const tools = ["ffmpeg", "ffmpeg_remote", "ffprobe", "h264_encoder", "aac_encoder", "deno", "yt_dlp"];
    await post("/__control", { dependencies: Object.fromEntries(tools.map((tool) => [tool, { installed: true, path: `/opt/${tool}` }])) });
    await reloadPage(app, `document.querySelector("button.primary-cta") !== null`, "Home again");
    await app.waitForScript(typeInto('input[spellcheck="false"]', "https://www.youtube.com/watch?v=dQw4w9WgXcQ"), "the address field");
    await app.waitForScript(typeInto('input[type="number"]', "3"), "the clip count");
    await app.waitForScript(`(() => { const b = document.querySelector("button.primary-cta"); return b && !b.disabled; })()`, "a ready start button");
    await app.screenshot(path.join(shots("home"), "home-ready-for-board.png"));
    await app.eval(`(document.querySelector("button.primary-cta").click(), true)`);
    await app.waitForScript(`document.body.innerText.includes("Processing board")`, "the processing board");

    await advance(2000);
    await app.waitForScript(`${stageState("Subtitle extraction")} === "active"`, "the subtitle stage");
    assert.equal(await app.eval(stageState("Prepare source")), "done");
    await app.waitForScript(`document.querySelector(".log-line.is-detail") !== null`, "a detail line in the log");
    assert.equal(await app.eval(`document.querySelector(".log-line.is-step .log-line-mark")?.textContent`), "✓");
    // The frame reads the active list, a long job's log and all, in a worker:
    // the backend is asked for it again and again, the page itself never
    // fetches it, not even at the start.
    const askedFor = async (address) =>
      (await (await fetch(`${backend}/__control/requests`)).json()).filter((entry) => entry.path === address);
    await waitFor(async () => (await askedFor("/api/jobs/active")).length >= 4, { timeout: 60_000, what: "the frame asking for the active list" });
    const asked = await askedFor("/api/jobs/active");
    assert.equal(asked[0].origin, "quorvel://app");
    const fetchedOnPage = (address) =>
      app.eval(`performance.getEntriesByType("resource").filter((entry) => entry.name.endsWith(${JSON.stringify(address)})).length`);
    assert.equal(await fetchedOnPage("/api/jobs/active"), 0, "the page read the active list itself");
    await app.screenshot(path.join(shots("processing"), "board-mid-job.png"));
    await app.eval(`(document.querySelector('[data-testid="job-log"]').scrollIntoView({ block: "end" }), true)`);
    await app.screenshot(path.join(shots("processing"), "board-log-mid-job.png"));
    await app.eval(`(window.scrollTo(0, 0), true)`);

    await advance(2000);
    await app.waitForScript(`document.querySelector(".queue-message")?.textContent.includes("Finished.")`, "the finished job");
    // The ended job is asked for on its own once a second, also in the worker,
    // as is the board's first read, started as its code loads.
    await waitFor(async () => (await askedFor("/api/jobs/job-1")).length >= 4, { timeout: 60_000, what: "the board asking for the ended job" });
    assert.equal(await fetchedOnPage("/api/jobs/job-1"), 0, "the page read the ended job itself");
    assert.equal(await app.eval(`document.querySelectorAll(".processing-stage-card.done").length`), 3);
    assert.equal(await app.eval(`[...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Review clips")`), true);
    await app.screenshot(path.join(shots("processing"), "board-finished.png"));

    // A render of the found highlights: the board follows it by itself.
    const session = await (await fetch(`${backend}/api/sessions/session-001`)).json();
    const requests = await (await fetch(`${backend}/__control/requests`)).json();
    const starts = requests.filter((entry) => entry.method === "POST" && entry.path === "/api/highlights/find");
    assert.equal(starts.length, 1);
    assert.equal(starts[0].origin, "quorvel://app");
    assert.deepEqual([starts[0].body.url, starts[0].body.num_clips], ["https://www.youtube.com/watch?v=dQw4w9WgXcQ", 3]);
    const render = await post("/api/clips/process", {
      url: session.session.url,
      session_dir: session.session.session_dir,
      highlights: session.session.highlights,
      reframe_mode: "face_tracking",
    });
    await advance(2000 + 3 * 1500);
    await app.waitForScript(`document.querySelectorAll(".processing-clip-row.is-completed").length === 1`, "the first rendered clip");
    await app.waitForScript(clickButton("Preview"), "the Preview button");
    // The first clip's own video: the sample cut to its span.
    await app.waitForScript(
      `/\\/api\\/library\\/media\\/session-001\\/clip_01\\.mp4\\?start=/.test(document.querySelector(".processing-inline-video")?.getAttribute("src") ?? "")`,
      "the preview video",
    );
    // The web view plays the rendered clip the stand-in serves with ranges.
    await playOn(app, ".processing-inline-video", "the preview to play");
    await app.screenshot(path.join(shots("processing"), "clip-preview.png"));
    await app.waitForScript(clickButton("Close preview"), "the close button");
    await app.waitForScript(clickButton("Cancel"), "the Cancel button");
    await app.waitForScript(`[...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Resume remaining")`, "Resume remaining");
    assert.equal(render.job.kind, "process_clips");
    await app.screenshot(path.join(shots("processing"), "render-cancelled.png"));

    await app.waitForScript(clickButton("Sessions", rail), "the Sessions item");
    await app.waitForScript(`document.querySelector(".status-row")?.textContent.includes("AI highlights")`, "the new session");
    // The new session comes first, above the ones the stand-in starts with.
    assert.equal(await app.eval(`document.querySelector(".status-row small")?.textContent`), "partial · 1/3");
    await app.screenshot(path.join(shots("sessions"), "sessions.png"));

    await app.waitForScript(clickButton("Logs"), "the Logs button");
    await app.waitForScript(`[...document.querySelectorAll(".session-diagnostics-dialog .log-line-text")].some((l) => l.textContent.includes("Clip 1 rendered"))`, "the session's log");
    await app.screenshot(path.join(shots("sessions"), "sessions-diagnostics.png"));
  } finally {
    await app.stop();
    await standIn.stop();
  }
});

// Watches for the first frame that draws a long log in the panel: the
// newest line must be in view in that very frame, not after a glide.
const watchLogPanel = (newest) => `(() => {
  window.__firstLongFrame = null;
  const look = () => {
    const panel = document.querySelector('[data-testid="job-log"]');
    const lines = panel && panel.querySelector(".log-lines");
    if (!panel || !lines || lines.offsetHeight < panel.clientHeight * 10) return requestAnimationFrame(look);
    const box = panel.getBoundingClientRect();
    const text = [...panel.querySelectorAll(".log-line-text")].find((line) => line.textContent === ${JSON.stringify(newest)});
    const line = text && text.getBoundingClientRect();
    window.__firstLongFrame = {
      newestInView: Boolean(line) && line.top >= box.top - 1 && line.bottom <= box.bottom + 1,
      fromBottom: Math.round(panel.scrollHeight - panel.scrollTop - panel.clientHeight),
    };
  };
  requestAnimationFrame(look);
  return true;
})()`;

test("a board opened on a job with 10,000 log lines shows the newest line at once", async () => {
  assert.ok(await portIsFree(backendPort), `port ${backendPort} is in use; this test needs it`);
  const dir = tempDir("quorvel-board-log-");
  const standIn = writeBackendStandIn(dir);
  mkdirSync(shots("processing"), { recursive: true });
  const app = await launch({ dataHome: standIn.dataHome, env: { QUORVEL_TEST_BACKEND_PORT: String(backendPort) } });
  try {
    await app.waitWindow();
    await app.waitForScript(`document.querySelector("h1")?.textContent === "Clip workflow"`, "Home", 60_000);
    const count = 10_000;
    const logs = Array.from({ length: count }, (_, i) => `✓ Step ${i + 1}`);
    await post("/__control", { jobs: [{ id: "job-long-log", kind: "find_highlights", status: "running", stage: "analysis", progress: 0.5, message: "Analyzing", logs }] });
    await app.waitForScript(`document.querySelector(".global-job-tracker") !== null`, "the tracker following the job");
    await app.eval(watchLogPanel(`Step ${count}`));
    await app.waitForScript(click("AI analysis", { within: `document.querySelector(".topbar")`, match: "start" }), "the tracker");
    const first = JSON.parse(await app.waitForScript(`window.__firstLongFrame && JSON.stringify(window.__firstLongFrame)`, "the first frame with the log"));
    assert.deepEqual(first, { newestInView: true, fromBottom: 0 });
    await app.eval(`(document.querySelector('[data-testid="job-log"]').scrollIntoView({ block: "end" }), true)`);
    await app.screenshot(path.join(shots("processing"), "board-long-log.png"));
  } finally {
    await app.stop();
    await standIn.stop();
  }
});
