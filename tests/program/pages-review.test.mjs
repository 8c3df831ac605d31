// The highlight review in the real program (WebKitGTK) against the stand-in
// backend: a stored session is opened, reviewed and sent for rendering.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { advanceUntil, launch, portIsFree, tempDir, waitFor, writeBackendStandIn, clickButton, typeIntoElement, visibleText } from "./harness.mjs";

const sourceDir = process.env.QUORVEL_SOURCE_DIR;
const backend = "http://127.0.0.1:47391";
const screenshots = path.join(sourceDir, "docs", "screenshots", "highlights");
const fixture = JSON.parse(readFileSync(path.join(sourceDir, "frontend", "e2e", "fixtures", "review-session.json"), "utf8"));

async function control(pathName, body) {
  const answer = await fetch(backend + pathName, {
    method: body === undefined ? "GET" : "POST",
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(30_000),
  });
  return answer.json();
}

// Finds an element by its role or tag and its text, inside the clip card
// with the given title when one is named.
const inCard = (title) =>
  `[...document.querySelectorAll('[role="checkbox"]')].find((c) => c.querySelector("h3")?.textContent === ${JSON.stringify(title)})`;
const clickText = (text, within = "document") => clickButton(text, { within });
// Option buttons carry a label and a description: they are found by the start.
const clickStarting = (text) => clickButton(text, { match: "start" });

// Starts the program on a stand-in backend holding the reviewed session and
// opens that session's review; `run(app)` gets the rest of the test.
async function withReview(run) {
  // The previous case's stand-in may still be closing its socket.
  await waitFor(() => portIsFree(47391), { timeout: 60_000, what: "port 47391 to be free for the stand-in backend" });
  const dir = tempDir("quorvel-review-");
  const standIn = writeBackendStandIn(dir);
  const { dataHome } = standIn;
  mkdirSync(screenshots, { recursive: true });

  const app = await launch({
    dataHome,
    env: {
      QUORVEL_TEST_BACKEND_PORT: "47391",
      QUORVEL_TEST_DOCUMENT_SCRIPT: path.join(sourceDir, "frontend", "e2e", "player-stand-in.js"),
    },
  });
  try {
    await app.waitWindow();
    await app.waitForScript(visibleText("Queue idle"), "the frame to reach the backend", 120_000);
    await control("/__control", { sessions: fixture });
    await app.waitForScript(clickText("Sessions"), "the Sessions item");
    await app.waitForScript(clickText("View"), "the stored session", 120_000);
    await app.waitForScript(`document.querySelector("h1")?.textContent === "Select highlights"`, "the review page");
    await app.waitForScript(`document.querySelectorAll('[role="checkbox"]').length === 3`, "three clip cards");
    await run(app);
  } finally {
    await app.stop();
    await standIn.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

test("a session is reviewed and sent for rendering in the real web view", async () => {
  await withReview(async (app) => {
    // Leaving a time field without typing keeps the corrected words.
    const aligned = inCard("Captions stay aligned");
    await app.eval(`(() => { const input = ${aligned}.querySelectorAll(".clip-time-grid input")[0]; input.focus(); input.blur(); return true; })()`);
    assert.equal(await app.eval(`${aligned}.textContent.includes("Transcript (Edited)")`), true);

    // The transcript editor fetches the words and keeps the edited ones.
    const first = inCard("Testing the new editor");
    assert.equal(await app.eval(clickText("Transcript", first)), true);
    await app.waitForScript(`document.querySelectorAll(".transcript-word-item input").length > 5`, "the words");
    assert.equal(await app.eval(typeIntoElement(`document.querySelectorAll(".transcript-word-item input")[6]`, "shiny brand")), true);
    assert.equal(await app.eval(clickText("Apply text")), true);
    await app.waitForScript(`${first}.textContent.includes("Transcript (Edited)")`, "the edited mark");

    // A manual clip, then the segment player on the test player.
    assert.equal(await app.eval(clickText("Add manual clip")), true);
    await app.waitForScript(`document.querySelectorAll('[role="checkbox"]').length === 4`, "the manual clip");
    await app.screenshot(path.join(screenshots, "review-page-webkit.png"));

    // The sample runs out a second after the clip's end, so a paused player
    // there says nothing by itself: the page's own pause, past the end, does.
    // Its tick may come late on a busy machine, even after the sample ended,
    // so how far past is not asked.
    assert.equal(
      await app.eval(`(() => {
        const stops = (window.__pageStops = []);
        const pause = window.YT.Player.prototype.pauseVideo;
        window.YT.Player.prototype.pauseVideo = function () {
          stops.push(this.getCurrentTime());
          return pause.call(this);
        };
        return true;
      })()`),
      true,
    );
    assert.equal(await app.eval(clickText("Preview clip", aligned)), true);
    await app.waitForScript(
      `[...document.querySelectorAll(".segment-preview-dialog button")].some((b) => b.textContent.trim() === "Replay" && !b.disabled)`,
      "the player to be ready",
      30000,
    );
    await app.waitForScript(
      `(() => { const v = document.querySelector(".segment-preview-dialog video"); return !!v && v.paused && v.currentTime >= 10.9 && window.__pageStops.length > 0; })()`,
      "the page to pause the player at the clip's end",
      30000,
    );
    const stops = await app.eval(`window.__pageStops`);
    assert.ok(stops.every((at) => at >= 10.9), `the page paused the player at ${stops.join(", ")}, before the clip's end`);
    await app.screenshot(path.join(screenshots, "segment-player-webkit.png"));
    assert.equal(await app.eval(clickText("Close preview")), true);

    assert.equal(await app.eval(clickText("Process selected")), true);
    await app.waitForScript(`document.querySelector("h1")?.textContent === "Processing"`, "the processing board");
    await control("/__control/advance", { ms: 1000 });
    await app.waitForScript(visibleText("Preparing source"), "the render job on the board");

    const requests = await control("/__control/requests");
    const renders = requests.filter((entry) => entry.method === "POST" && entry.path === "/api/clips/process");
    assert.equal(renders.length, 1);
    const body = renders[0].body;
    assert.equal(body.url, fixture[0].detail.url);
    assert.deepEqual(
      body.highlights.map((clip) => [clip.title, clip.start_time, clip.end_time, clip.duration_seconds]),
      [
        ["Testing the new editor", "00:00:02,000", "00:00:08,500", 6.5],
        ["Captions stay aligned", "00:00:09,000", "00:00:11,000", 2],
        ["Render and check", "00:00:06,000", "00:00:11,900", 5.9],
        ["Manual clip 4", "00:00:11,900", "00:01:11,900", 60],
      ],
    );
    assert.deepEqual(body.highlights[1].caption_words_override, fixture[0].detail.highlights[1].caption_words_override);
    assert.deepEqual(
      body.highlights[0].caption_words_override.words.filter((word) => ["shiny", "brand"].includes(word.word)),
      [
        { word: "shiny", start: 5, end: 5.21 },
        { word: "brand", start: 5.21, end: 5.42 },
      ],
    );
    assert.equal(body.highlights[0].segment_id, "seg-0001");
    assert.equal(requests.some((entry) => entry.origin === null && entry.path === "/api/clips/process"), false);
  });
});

test("a facecam box is drawn on a real frame and a speaker crop is previewed in the real web view", async () => {
  await withReview(async (app) => {
    await app.waitForScript(clickStarting("Gaming"), "the Gaming style");
    await app.waitForScript(clickStarting("Manual"), "the manual facecam source");
    await app.waitForScript(clickText("Load video frame"), "the frame load");
    const picture = `document.querySelector('[role="application"] img')`;
    await advanceUntil(app, backend, `${picture}?.naturalWidth === 640`, "a real frame");
    // A drag across the frame, as the picker's pointer events.
    assert.equal(
      await app.eval(`(() => {
        const surface = document.querySelector('[role="application"]');
        const r = surface.getBoundingClientRect();
        const at = (type, fx, fy) => surface.dispatchEvent(new PointerEvent(type, {
          bubbles: true, cancelable: true, pointerId: 1, pointerType: "mouse", isPrimary: true, button: 0, buttons: type === "pointerup" ? 0 : 1,
          clientX: r.left + r.width * fx, clientY: r.top + r.height * fy }));
        at("pointerdown", 0.68, 0.06);
        at("pointermove", 0.8, 0.2);
        at("pointermove", 0.95, 0.4);
        at("pointerup", 0.95, 0.4);
        return true;
      })()`),
      true,
    );
    await app.waitForScript(visibleText("Facecam box set."), "the drawn box");
    await app.eval(`(document.querySelector('[role="application"]').scrollIntoView({ block: "center" }), true)`);
    await app.screenshot(path.join(screenshots, "facecam-box-webkit.png"));

    await app.waitForScript(clickStarting("Podcast"), "the Podcast style");
    await app.waitForScript(clickStarting("Manual"), "the manual speaker source");
    await app.waitForScript(clickText("Load video frame"), "the speaker frame load");
    const speakerPicture = `document.querySelector(".speaker-picker-surface img")`;
    await advanceUntil(app, backend, `${speakerPicture}?.naturalWidth === 640`, "the speaker frame");
    await app.waitForScript(clickText("See preview"), "the crop preview");
    const crop = `document.querySelector('img[alt="9:16 speaker crop"]')?.src?.startsWith("data:image/") === true`;
    await advanceUntil(app, backend, crop, "the crop preview image");
    await app.eval(`(document.querySelector('img[alt="9:16 speaker crop"]').scrollIntoView({ block: "center" }), true)`);
    await app.screenshot(path.join(screenshots, "face-tracking-preview-webkit.png"));
  });
});

test("a time field reached by Tab takes the typed time in place of its own", async () => {
  await withReview(async (app) => {
    const aligned = inCard("Captions stay aligned");
    const field = (n) => `${aligned}.querySelectorAll(".clip-time-grid input")[${n}]`;
    await app.eval(`(${field(0)}.focus(), true)`);
    await app.keys(["Tab"]);
    await app.waitForScript(`document.activeElement === ${field(1)}`, "the End field to take the focus");
    await app.keys(["0", ":", "1", "2"]);
    await app.waitForScript(`${field(1)}.value.endsWith("12")`, "the typed time");
    assert.equal(await app.eval(`${field(1)}.value`), "0:12");
    await app.keys(["Tab"]);
    await app.waitForScript(`${field(1)}.value === "00:00:12"`, "the End field at rest");
  });
});
