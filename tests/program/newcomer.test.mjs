// A newcomer's first clip in the real program (WebKitGTK) with the stand-in
// backend the run script puts beside it: Home starts a job, the board follows
// it, the review sends the render, and "Open library" plays the new clips.
// Closing and starting the program again finds the session still there.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { advanceUntil, launch, playOn, portIsFree, postJson, tempDir, waitFor, writeBackendStandIn, clickButton, typeInto, reloadPage } from "./harness.mjs";

const sourceDir = process.env.QUORVEL_SOURCE_DIR;
const backendPort = 47391;
const backend = `http://127.0.0.1:${backendPort}`;
const shots = path.join(sourceDir, "docs", "screenshots", "newcomer");
const TOOLS = ["ffmpeg", "ffmpeg_remote", "ffprobe", "h264_encoder", "aac_encoder", "deno", "yt_dlp"];

const post = (pathname, body) => postJson(backend + pathname, body);

const heading = (text) => `document.querySelector("h1")?.textContent === ${JSON.stringify(text)}`;
const rail = `document.querySelector('[aria-label="Main navigation"]')`;

async function startProgram(dataHome) {
  await waitFor(() => portIsFree(backendPort), { timeout: 60_000, what: `port ${backendPort} to be free for the stand-in` });
  const app = await launch({ dataHome, env: { QUORVEL_TEST_BACKEND_PORT: String(backendPort) } });
  await app.waitWindow();
  return app;
}

test("a newcomer's job goes from Home to its clips playing in the library, and is there after a restart", async () => {
  const dir = tempDir("quorvel-newcomer-");
  const standIn = writeBackendStandIn(dir);
  mkdirSync(shots, { recursive: true });

  let app = await startProgram(standIn.dataHome);
  try {
    await app.waitForScript(heading("Clip workflow"), "Home", 60_000);
    await post("/__control", { dependencies: Object.fromEntries(TOOLS.map((tool) => [tool, { installed: true, path: `/usr/bin/${tool}` }])) });
    await reloadPage(app, `document.querySelector("button.primary-cta") !== null`, "Home again");
    await app.waitForScript(typeInto('input[spellcheck="false"]', "https://www.youtube.com/watch?v=dQw4w9WgXcQ"), "the address field");
    await app.waitForScript(typeInto('input[type="number"]', "2"), "the clip count");
    await app.waitForScript(`(() => { const b = document.querySelector("button.primary-cta"); return b && !b.disabled; })()`, "a ready start button");
    await app.screenshot(path.join(shots, "1-home.png"));
    await app.eval(`(document.querySelector("button.primary-cta").click(), true)`);

    // The AI job on the board, to its end.
    await app.waitForScript(`document.body.innerText.includes("Processing board")`, "the processing board");
    await post("/__control/advance", { ms: 2000 });
    await app.waitForScript(`document.querySelector(".processing-stage-card.done") !== null`, "a finished stage");
    await app.screenshot(path.join(shots, "2-board-analysing.png"));
    await advanceUntil(app, backend, clickButton("Review clips"), "Review clips on the finished board");

    // The review of the two highlights found, sent for rendering as they are.
    await app.waitForScript(heading("Select highlights"), "the review page");
    await app.waitForScript(`document.querySelectorAll('[role="checkbox"][aria-checked="true"]').length === 2`, "two selected clips");
    await app.screenshot(path.join(shots, "3-review.png"));
    await app.waitForScript(clickButton("Process selected"), "Process selected");

    // The render on the board, to "Open library".
    await app.waitForScript(heading("Processing"), "the board following the render");
    await advanceUntil(app, backend, `document.querySelectorAll(".processing-clip-row.is-completed").length === 2`, "both clips rendered");
    await app.screenshot(path.join(shots, "4-board-rendered.png"));
    await app.waitForScript(clickButton("Open library"), "Open library");

    // The library opens the new session with its first clip in the player,
    // and pressing play plays it on.
    const player = `document.querySelector('[data-testid="library-video"]')`;
    await app.waitForScript(
      `/\\/api\\/library\\/media\\/session-001\\/clip_01\\.mp4\\?start=/.test(${player}?.getAttribute("src") ?? "")`,
      "the new clip in the library's player",
      120_000,
    );
    assert.equal(await app.eval(`document.body.innerText.includes("Highlight 1")`), true);
    await playOn(app, '[data-testid="library-video"]', "the clip to play on");
    await app.screenshot(path.join(shots, "5-library-playing.png"));
  } finally {
    await app.stop();
    await standIn.stop();
  }

  // The stand-in kept the session in the shell data folder.
  app = await startProgram(standIn.dataHome);
  try {
    await app.waitForScript(heading("Clip workflow"), "Home after the restart", 60_000);
    await app.waitForScript(clickButton("Sessions", { within: rail }), "the Sessions item");
    await app.waitForScript(`document.querySelector(".status-row")?.textContent.includes("AI highlights")`, "the kept session");
    assert.equal(await app.eval(`document.querySelector(".status-row small")?.textContent`), "rendered · 2/2");
    await app.screenshot(path.join(shots, "6-sessions-after-restart.png"));
  } finally {
    await app.stop();
    await standIn.stop();
  }
});
