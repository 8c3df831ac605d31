// Backend texts among the page's own words, in the real program (WebKitGTK)
// at 1000 by 700 against the stand-in backend: a session whose title and
// status hold an override (U+202E) leaves the page's words in their order; a
// tool of a 400-character name, a version of 42 characters, a creator
// profile of a 500-character name and sessions whose letters carry fifty
// marks stay inside their boxes, nothing is drawn over its neighbour, and no
// control leaves the window.
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, test } from "node:test";

import { clickButton, launch, portIsFree, reloadPage, tempDir, writeBackendStandIn } from "./harness.mjs";

const sourceDir = process.env.QUORVEL_SOURCE_DIR;
const backendPort = 47391;
const shots = (page) => {
  const folder = path.join(sourceDir, "docs", "screenshots", page);
  mkdirSync(folder, { recursive: true });
  return folder;
};
const { layoutFaults } = await import(pathToFileURL(path.join(sourceDir, "frontend", "e2e", "layout-faults.mjs")).href);
const { markedSession } = await import(pathToFileURL(path.join(sourceDir, "frontend", "e2e", "stacked-marks.mjs")).href);

const RLO = "\u202e";
const LONG_TOOL = "t".repeat(400);
const LONG_VERSION = "2.0.0-beta.20261216+build.abcdef0123456789";
const LONG_PROFILE = "N".repeat(500);

let app;
let dir;
let standIn;

async function control(body) {
  const answer = await fetch(`http://127.0.0.1:${backendPort}/__control`, { method: "POST", body: JSON.stringify(body) });
  assert.equal(answer.status, 200);
}

// Where the first character of `after` is drawn, against the box of
// `backend`, inside the first element `holder` finds: after it on its line,
// or on a later line.
const follows = (holder, backend, after) => `(() => {
  const root = document.querySelector(${JSON.stringify(holder)});
  if (!root) return ${JSON.stringify(`no ${holder}`)};
  const boxOf = (text, length) => {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.indexOf(text);
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + length);
      return range.getBoundingClientRect();
    }
    return null;
  };
  const theirs = boxOf(${JSON.stringify(backend)}, ${backend.length});
  const ours = boxOf(${JSON.stringify(after)}, 1);
  if (!theirs || !ours) return "not drawn: " + root.textContent;
  return ours.top >= theirs.bottom - 1 || ours.left >= theirs.right - 1 ? true : \`\${ours.left} before \${theirs.right}\`;
})()`;

const faults = () => app.eval(`JSON.stringify((${layoutFaults.toString()})())`).then(JSON.parse);

before(async () => {
  assert.ok(await portIsFree(backendPort), `port ${backendPort} is in use; this test needs it`);
  dir = tempDir("quorvel-backend-texts-");
  standIn = writeBackendStandIn(dir);
  app = await launch({ dataHome: standIn.dataHome, env: { QUORVEL_TEST_BACKEND_PORT: String(backendPort) } });
  await app.waitWindow();
  await app.waitForScript(`document.getElementById("analysis-readiness") !== null`, "Home", 120_000);
  await control({
    dependencies: { ffmpeg: { installed: true }, [LONG_TOOL]: { installed: false, hint: "Install it." }, deno: { installed: true } },
    answers: {
      "GET /api/update/state": { state: "AVAILABLE", current_version: "0.2.2", target_version: LONG_VERSION, changelog: [], progress: { downloaded: 0 } },
      "GET /api/sessions": { sessions: [{ id: "s1", title: `${RLO}Trip`, status: `${RLO}done`, clips_processed: 1, clips_total: 2 }, markedSession("m1", "Talk number 1"), markedSession("m2", "Talk number 2")] },
    },
  });
  const config = await (await fetch(`http://127.0.0.1:${backendPort}/__control/config`)).json();
  await control({
    config: {
      ...config,
      active_creator_profile: "p1",
      creator_profiles: [{ id: "p1", name: LONG_PROFILE, updated_at: "2026-12-14T10:00:00Z", settings: { caption_template: "blazer" } }],
    },
  });
  await app.resize(1000, 700);
  await app.waitForScript(`window.innerWidth === 1000 && window.innerHeight === 700`, "a window of 1000 by 700");
  // The banner reads the update state once, when the page starts.
  await reloadPage(app, `document.querySelector(".update-banner") !== null && document.querySelectorAll(".readiness-chip").length === 3`, "Home with the long texts");
});

after(async () => {
  await app?.stop();
  await standIn?.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test("Home: a tool of a 400-character name and a version of 42 characters stay in their boxes", async () => {
  await app.screenshot(path.join(shots("frame"), "program-update-banner-long-version.png"));
  assert.deepEqual(await faults(), []);
  assert.equal(await app.eval(clickButton("Details")), true);
  await app.waitForScript(`document.querySelector(".readiness-detail-grid") !== null`, "the details");
  await app.eval(`(document.querySelector('[aria-label="Runtime readiness"]').scrollIntoView({ block: "end" }), true)`);
  await app.screenshot(path.join(shots("home"), "program-home-long-tool-name.png"));
  assert.deepEqual(await faults(), []);
});

test("Sessions: a title and status holding an override leave the page's words in their order", async () => {
  assert.equal(await app.eval(clickButton("Sessions", { selector: '[role="navigation"] button' })), true);
  await app.waitForScript(`document.querySelector(".status-row") !== null`, "the session's row");
  assert.equal(await app.eval(follows(".status-row .status-copy small", "done", "1/2")), true);
  await app.screenshot(path.join(shots("sessions"), "program-sessions-override-title.png"));
  assert.equal(await app.eval(clickButton("Delete")), true);
  await app.waitForScript(`document.querySelector('[role="alertdialog"]') !== null`, "the confirmation");
  assert.equal(await app.eval(follows('[role="alertdialog"]', "Trip", "and all rendered clips")), true);
  await app.screenshot(path.join(shots("sessions"), "program-sessions-override-title-delete.png"));
  assert.equal(await app.eval(clickButton("Cancel")), true);
});

// This web view draws the fifty marks of a letter over one another, not as
// the column other engines stack above and below the line; what keeps such
// a column in its box (the text boxes clip above and below themselves) must
// take effect here as well.
test("Sessions: titles and statuses whose letters carry fifty marks stay in their rows", async () => {
  await app.waitForScript(`document.querySelectorAll(".status-row").length === 3 && document.querySelector('[role="alertdialog"]') === null`, "the rows, the confirmation gone");
  await app.eval(`(document.querySelector('[data-session-id="m2"]').scrollIntoView({ block: "end" }), true)`);
  await app.screenshot(path.join(shots("sessions"), "program-sessions-stacked-marks.png"));
  assert.deepEqual(await faults(), []);
  const clipping = await app.eval(
    `JSON.stringify([...document.querySelectorAll('[data-session-id="m1"] .status-copy > *')].map((line) => getComputedStyle(line).overflowY))`,
  );
  assert.deepEqual(JSON.parse(clipping), ["clip", "clip"]);
});

test("Settings: the active creator profile's badge of a 500-character name stays in the window", async () => {
  assert.equal(await app.eval(clickButton("Settings", { selector: '[role="navigation"] button' })), true);
  const summary = `[...document.querySelectorAll(".collapsible-summary")].find((button) => button.textContent.startsWith("Creator profiles"))`;
  await app.waitForScript(`${summary} !== undefined`, "the creator profiles card");
  await app.eval(`(${summary}.scrollIntoView({ block: "center" }), true)`);
  // A section fades in when its tab is shown; the picture is taken after.
  await app.waitForScript(`document.getAnimations().every((motion) => motion.animationName !== "settings-fade-in" || motion.playState === "finished")`, "the fade-in");
  await app.screenshot(path.join(shots("settings"), "program-settings-long-profile-name.png"));
  assert.deepEqual(await faults(), []);
  const badge = await app.eval(`JSON.stringify(${summary}.querySelector(".collapsible-summary-meta > span").getBoundingClientRect())`).then(JSON.parse);
  assert.ok(badge.height < 700 && badge.width > 100, `the badge is ${badge.width} by ${badge.height} px`);
});
