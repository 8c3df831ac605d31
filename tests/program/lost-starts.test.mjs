// Starts of backend work in the real program: a render whose answer the
// stand-in drops after making (and finishing) it shows what it made and is
// never started a second time;
// an upload under way when the page's process is killed is found again by
// the page the shell loads in its place, which offers no second upload
// while the stand-in's publish job runs.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { clickButton, launch, tempDir, waitFor, webProcesses, writeBackendStandIn } from "./harness.mjs";

const backend = "http://127.0.0.1:47391";
const screenshots = path.join(process.env.QUORVEL_SOURCE_DIR, "docs", "screenshots", "program");
const control = (body) => fetch(`${backend}/__control`, { method: "POST", body: JSON.stringify(body) });
const advance = (ms) => fetch(`${backend}/__control/advance`, { method: "POST", body: JSON.stringify({ ms }) });
const requests = async () => (await (await fetch(`${backend}/__control/requests`)).json()).map((entry) => ({ ...entry, line: `${entry.method} ${entry.path}` }));
const asked = async (line) => (await requests()).filter((entry) => entry.line === line);
const activeJobs = async () => (await (await fetch(`${backend}/api/jobs/active`)).json()).jobs;
const rail = `document.querySelector('[aria-label="Main navigation"]')`;
const footer = `document.querySelector(".library-youtube-footer")`;
const uploadButton = `[...${footer}.querySelectorAll("button")].pop()`;

let app;
let standIn;

before(async () => {
  const dir = tempDir("quorvel-starts-");
  standIn = writeBackendStandIn(dir);
  mkdirSync(screenshots, { recursive: true });
  app = await launch({ dataHome: standIn.dataHome, env: { HOME: dir, QUORVEL_TEST_BACKEND_PORT: "47391" } });
  await app.waitWindow();
  await app.waitForScript(`document.querySelector("h1")?.textContent === "Clip workflow"`, "the frame", 60000);
});

after(async () => {
  await app?.stop();
  await standIn?.stop();
});

test("a render whose answer is dropped after the stand-in made and finished it shows its clips, and no second render is sent", async () => {
  assert.equal(await app.eval(clickButton("Sessions", { within: rail })), true);
  await app.waitForScript(clickButton("View", { match: "includes" }), "the session's View");
  await app.waitForScript(`[...document.querySelectorAll("h1,h2,h3")].some((heading) => heading.textContent === "Select clips")`, "the review");
  // The stand-in renders, its clock runs the render to its end, and the answer is cut.
  await control({ lose: { "POST /api/clips/process": { as: "cut", advanceMs: 60_000 } } });
  assert.equal(await app.eval(clickButton("Process selected", { match: "includes" })), true);
  const shown = await app.waitForScript(
    `document.querySelector(".library-preview-header") ? "the rendered clips" : [...document.querySelectorAll("button")].some((button) => button.textContent.includes("Retry")) ? "a Retry" : null`,
    "what the page shows after the lost answer",
    60000,
  );
  if (shown === "a Retry") {
    // A user told the render failed presses Retry.
    assert.equal(await app.eval(clickButton("Retry", { match: "includes" })), true);
    await waitFor(async () => (await asked("POST /api/clips/process")).length > 1 || null, { what: "a second render", timeout: 10_000 }).catch(() => {});
  }
  const renders = await asked("POST /api/clips/process");
  assert.equal(renders.length, 1, `renders sent: ${renders.length}; the page showed ${shown}`);
  assert.equal(renders[0].lost, "cut");
  assert.equal(shown, "the rendered clips");
  await app.waitForScript(`document.querySelector(".library-preview-header")?.textContent.includes("Creator podcast: best moments")`, "the session's clips");
  assert.equal((await activeJobs()).filter((job) => job.kind === "process_clips").length, 0);
  await app.screenshot(path.join(screenshots, "lost-render-answer.png"));
  assert.equal(await app.eval(`(document.querySelector(".library-preview-close").click(), true)`), true);
});

test("an upload under way when the page's process is killed is found again after the reload: its button stays held while the publish job runs", async () => {
  assert.equal(await app.eval(clickButton("Library", { within: rail })), true);
  await app.waitForScript(clickButton("Creator podcast: best moments", { match: "includes" }), "the demo session's card", 60000);
  await app.waitForScript(`(() => { const button = ${uploadButton}; return button && !button.disabled && button.textContent.trim() === "Upload PRIVATE"; })()`, "the upload offered", 60000);
  assert.equal(await app.eval(clickButton("Upload PRIVATE", { within: footer })), true);
  await app.waitForScript(`document.querySelector('[role="alertdialog"]') !== null`, "the upload notice");
  assert.equal(await app.eval(clickButton("Continue anyway", { within: `document.querySelector('[role="alertdialog"]')` })), true);
  await app.waitForScript(`document.querySelector('[data-testid="publish-progress"]') !== null`, "the publish's progress");
  const publishes = await asked("POST /api/youtube/studio/publish");
  assert.equal(publishes.length, 1);

  // The page's process ends under the window; the shell loads the page again.
  await app.eval("window.__beforeTheEnd = true");
  const victims = await waitFor(() => {
    const found = webProcesses(app.child.pid);
    return found.length > 0 && found;
  }, { what: "the page's process" });
  for (const pid of victims) process.kill(pid, "SIGKILL");
  await app.waitForScript(`window.__beforeTheEnd !== true && document.querySelector("h1")?.textContent === "Clip workflow"`, "the page loaded again", 60000);

  assert.equal(await app.eval(clickButton("Library", { within: rail })), true);
  await app.waitForScript(clickButton("Creator podcast: best moments", { match: "includes" }), "the demo session's card", 60000);
  const held = await app.waitForScript(
    `(() => { const button = ${uploadButton}; const progress = document.querySelector('[data-testid="publish-progress"]'); return button && progress ? { label: button.textContent.trim(), disabled: button.disabled } : null; })()`,
    "the upload button after the reload",
    60000,
  );
  assert.deepEqual(held, { label: "Publishing...", disabled: true });
  assert.equal((await activeJobs()).filter((job) => job.kind === "youtube_publish").length, 1);
  await app.screenshot(path.join(screenshots, "upload-after-page-process-ended.png"));

  // The job is followed to its end, and never sent a second time.
  await advance(6_500);
  await app.waitForScript(
    `(() => { const button = ${uploadButton}; return button && button.disabled && button.textContent.trim() === "Already published to main"; })()`,
    "the publish's end",
    60000,
  );
  assert.equal((await asked("POST /api/youtube/studio/publish")).length, 1);
});
