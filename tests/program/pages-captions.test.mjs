// The caption studio in the real program: WebKitGTK draws the live caption,
// asks the stand-in's caption renderer for a layout and a burned frame, and
// shows the frame over the preview.
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { launch, tempDir, writeBackendStandIn, clickButton, reloadPage, waitFor } from "./harness.mjs";

const sourceDir = process.env.QUORVEL_SOURCE_DIR;
const backendPort = 47391;
const screenshots = path.join(sourceDir, "docs", "screenshots", "caption-studio");

const clickNav = (label) =>
  clickButton(label, { within: `document.querySelector('[role="navigation"][aria-label="Main navigation"]')` });

const burnedFrameShown = `(() => {
  const img = document.querySelector(".caption-video-surface .caption-burn-frame");
  const live = document.querySelector(".caption-preview-live");
  // Shown, and done fading in over the live caption.
  return !!img && img.complete && img.naturalWidth > 0 && img.src.startsWith("blob:") &&
    live.classList.contains("caption-preview-settled") && img.getAnimations().length === 0 &&
    getComputedStyle(live).opacity === "0" && img.naturalWidth + "x" + img.naturalHeight;
})()`;

const cardsBurned = `document.querySelectorAll(".caption-mini-frame.has-burn").length === 8`;

// Reloads and opens the studio in the fresh document, not the one going away.
async function reloadIntoStudio(app) {
  await reloadPage(app, clickNav("Caption Studio"), "the Caption Studio entry after the reload");
}

async function control(body) {
  const answer = await fetch(`http://127.0.0.1:${backendPort}/__control`, { method: "POST", body: JSON.stringify(body) });
  assert.equal(answer.status, 200);
}

// How many of the studio's own frame requests (the cards ask with card=1)
// the stand-in has answered with a frame.
async function studioFramesServed() {
  const asked = await (await fetch(`http://127.0.0.1:${backendPort}/__control/requests`, { signal: AbortSignal.timeout(10_000) })).json();
  return asked.filter((r) => r.path.startsWith("/api/caption-preset-frame/") && !r.path.includes("card=1") && r.status === 200).length;
}

// A burned frame over the preview, once the stand-in has served one more:
// its renderer's time is the stand-in's, and only the drawing is the page's.
async function nextBurnedFrame(app, served) {
  await waitFor(async () => (await studioFramesServed()) > served, { what: "the stand-in to serve the studio's frame" });
  return app.waitForScript(burnedFrameShown, "a burned frame over the preview");
}

test("the caption studio shows a burned frame from the backend in both themes", async () => {
  const dir = tempDir("quorvel-captions-");
  const standIn = writeBackendStandIn(dir);
  const { dataHome } = standIn;
  mkdirSync(screenshots, { recursive: true });

  const app = await launch({ dataHome, env: { QUORVEL_TEST_BACKEND_PORT: String(backendPort) } });
  try {
    await app.waitWindow();
    await app.waitForScript(`document.querySelector('[role="navigation"][aria-label="Main navigation"]') !== null`, "the frame");
    await control({ config: { theme: "light", ui_language: "en", caption_template: "modern-podcast" } });
    // The frame every caption is burned on, made once before the studio
    // asks: the sample video's first encode is the stand-in's setup, not
    // part of any wait for the page.
    assert.equal((await fetch(`http://127.0.0.1:${backendPort}/__media/frame.jpg?t=4&w=640`)).status, 200);
    let served = await studioFramesServed();
    await reloadIntoStudio(app);
    await app.waitForScript(`document.querySelector(".caption-preset-card.active")?.title.startsWith("Pulse")`, "the stored preset");

    const size = await nextBurnedFrame(app, served);
    assert.match(size, /^\d+x\d+$/);
    await app.waitForScript(cardsBurned, "the gallery cards' frames", 60000);
    await app.screenshot(path.join(screenshots, "program-studio-light.png"));

    await control({ config: { theme: "dark", ui_language: "en", caption_template: "modern-podcast" } });
    served = await studioFramesServed();
    await reloadIntoStudio(app);
    await app.waitForScript(`document.documentElement.classList.contains("dark")`, "the dark theme");
    await nextBurnedFrame(app, served);
    await app.waitForScript(cardsBurned, "the gallery cards' frames", 60000);
    await app.screenshot(path.join(screenshots, "program-studio-dark.png"));
  } finally {
    await app.stop();
    await standIn.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
