// Home in the real program (WebKitGTK) against the stand-in backend: the
// readiness card from its tool states, and the gaming editor driving the test
// player over the real sample video. The video site's script cannot load
// here, so the player stand-in runs as a document script before the page.
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { launch, portIsFree, tempDir, writeBackendStandIn, clickButton, typeInto as typeText } from "./harness.mjs";

const sourceDir = process.env.QUORVEL_SOURCE_DIR;
const backendPort = 47391;
const screenshots = path.join(sourceDir, "docs", "screenshots", "home");
const playerStandIn = path.join(sourceDir, "frontend", "e2e", "player-stand-in.js");
const TOOLS = ["ffmpeg", "ffmpeg_remote", "ffprobe", "h264_encoder", "aac_encoder", "deno", "yt_dlp"];

async function control(body) {
  const answer = await fetch(`http://127.0.0.1:${backendPort}/__control`, { method: "POST", body: JSON.stringify(body) });
  assert.equal(answer.status, 200);
}

const card = `document.querySelector('[aria-label="Runtime readiness"]')`;
const clickText = (selector, text) => clickButton(text, { selector });
// Home's time fields take their value when the focus leaves them.
const typeInto = (selector, text) => typeText(selector, text, { leave: true });
const video = `document.querySelector("video[data-player-stand-in]")`;

test("Home shows the tools' readiness and plays a gaming moment on the test player", async () => {
  assert.ok(await portIsFree(backendPort), `port ${backendPort} is in use; this test needs it`);
  const dir = tempDir("quorvel-home-");
  const standIn = writeBackendStandIn(dir);
  const { dataHome } = standIn;
  mkdirSync(screenshots, { recursive: true });

  const app = await launch({
    dataHome,
    env: { QUORVEL_TEST_BACKEND_PORT: String(backendPort), QUORVEL_TEST_DOCUMENT_SCRIPT: playerStandIn },
  });
  try {
    await app.waitWindow();
    // The stand-in's start state reports deno missing.
    await app.waitForScript(`${card}?.innerText.includes("Setup required: deno")`, "the readiness card", 120_000);
    assert.match(await app.eval(`${card}.innerText`), /3\/4 tools ready/);
    assert.equal(await app.eval(`document.getElementById("analysis-readiness").textContent`), "Enter a valid YouTube URL to continue.");

    // Every tool installed; Home checks again when it is opened again.
    await control({ dependencies: Object.fromEntries(TOOLS.map((name) => [name, { installed: true }])) });
    assert.equal(await app.eval(clickText('[role="navigation"] button', "Sessions")), true);
    await app.waitForScript(`document.getElementById("analysis-readiness") === null`, "Home to go away");
    assert.equal(await app.eval(clickText('[role="navigation"] button', "Home")), true);
    await app
      .waitForScript(`${card}?.innerText.includes("Runtime ready") && ${card}.innerText.includes("7/7 tools ready")`, "all tools ready")
      .catch(async (error) => assert.fail(`${error.message}: ${await app.eval(`${card}?.innerText ?? document.body.innerText`)} ${JSON.stringify((await (await fetch(`http://127.0.0.1:${backendPort}/__control/requests`)).json()).filter((r) => r.path.includes("dependencies") || r.path.includes("control")))}`));

    assert.equal(await app.eval(typeInto('input[placeholder^="https://www.youtube.com"]', "https://youtu.be/dQw4w9WgXcQ")), true);
    await app.waitForScript(`document.getElementById("analysis-readiness").textContent === "Ready for AI analysis."`, "AI ready");
    await app.screenshot(path.join(screenshots, "program-home-ai.png"));

    // The select opens on a click that is not a mouse press, as on touch.
    assert.equal(await app.eval(`(document.querySelector('[role="combobox"][aria-label="Selection"]').click(), true)`), true);
    await app.waitForScript(clickText('[role="option"]', "Manual gaming compilation (16:9)"), "the gaming option");
    await app.waitForScript(`${video} !== null && window.__playerStandIn.created.length >= 1`, "the test player");
    assert.deepEqual(await app.eval(`window.__playerStandIn.created.at(-1)`), { videoId: "dQw4w9WgXcQ", playerVars: { rel: 0, playsinline: 1 } });
    await app.waitForScript(`document.querySelector('[aria-label="Compilation timeline overview"]') !== null`, "the sample's duration", 120_000);

    assert.equal(await app.eval(typeInto('.gaming-start-field input', "0:01")), true);
    assert.equal(await app.eval(typeInto('.gaming-end-field input', "0:03")), true);
    await app.waitForScript(`!document.querySelector('[aria-label="Preview moment 1"]').disabled`, "a valid moment");
    // The page stops the preview on its own tick, which a busy machine runs
    // late: what counts is that the page paused the player at the moment's
    // end (less the page's tolerance) and the sample did not run to its own
    // end, not how soon after the end the tick came. The playing is read
    // from the ranges the element played, which a slow probe cannot miss.
    assert.equal(
      await app.eval(`(() => {
        const pauses = (window.__pageStops = []);
        const player = window.__playerStandIn.players.at(-1);
        const pause = player.pauseVideo;
        player.pauseVideo = function () {
          pauses.push({ at: this.getCurrentTime(), ended: this._video.ended });
          return pause.call(this);
        };
        return true;
      })()`),
      true,
    );
    assert.equal(await app.eval(`(document.querySelector('[aria-label="Preview moment 1"]').click(), true)`), true);
    await app.waitForScript(
      `(() => { const played = ${video}.played; for (let i = 0; i < played.length; i += 1) if (played.end(i) > 1.2) return true; return false; })()`,
      "the sample playing",
      120_000,
    );
    await app.screenshot(path.join(screenshots, "program-home-gaming.png"));
    await app.waitForScript(`(window.__pageStops.length > 0 && ${video}.paused) || ${video}.ended`, "the preview to stop", 120_000);
    const { pauses, stoppedAt, ended, length } = await app.eval(
      `({ pauses: window.__pageStops, stoppedAt: ${video}.currentTime, ended: ${video}.ended, length: ${video}.duration })`,
    );
    assert.ok(pauses.length > 0, `the page never paused the preview; the sample ran to its end (${length} s)`);
    assert.ok(pauses[0].at >= 2.95, `the page paused at ${pauses[0].at}, before the moment's end`);
    assert.equal(pauses[0].ended, false, `the sample ran to its own end (${length} s) before the page paused it`);
    assert.ok(stoppedAt >= 2.95 && !ended && stoppedAt < length, `stopped at ${stoppedAt} of ${length} (ended: ${ended})`);
    assert.equal(
      await app.eval(`document.getElementById("analysis-readiness").textContent`),
      "Ready to merge 1 moment · 0:02.",
    );
  } finally {
    await app.stop();
    await standIn.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
