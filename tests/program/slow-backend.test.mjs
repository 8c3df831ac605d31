// A backend busy for a while, in the real program: inside the shell each
// address the page has not asked for lately costs a preflight before the
// request itself. With the stand-in answering both the preflight and the
// sessions list only after 11 s, the first visit of Sessions waits for them,
// shows the rows, and never says the backend is not answering.
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { clickButton, launch, tempDir, writeBackendStandIn } from "./harness.mjs";

const backend = "http://127.0.0.1:47391";
const screenshots = path.join(process.env.QUORVEL_SOURCE_DIR, "docs", "screenshots", "sessions");
const control = async (body) => assert.equal((await fetch(`${backend}/__control`, { method: "POST", body: JSON.stringify(body) })).status, 200);
const asked = async (method, address) =>
  (await (await fetch(`${backend}/__control/requests`)).json()).filter((entry) => entry.method === method && entry.path === address);
const rail = `document.querySelector('[aria-label="Main navigation"]')`;
const BUSY_MS = 11_000;

// Kept in the page from the moment it is set up: whether any words saying
// the backend is away were ever shown.
const watchAwayWords = `(() => {
  window.__awayWords = [];
  const words = ["Couldn't reach Quorvel's backend", "is not answering", "not responding on this PC"];
  const look = () => {
    const text = document.body.innerText;
    for (const word of words) if (text.includes(word) && !window.__awayWords.includes(word)) window.__awayWords.push(word);
  };
  new MutationObserver(look).observe(document, { subtree: true, childList: true, characterData: true });
  look();
  return true;
})()`;

let app;
let standIn;
let dir;

before(async () => {
  dir = tempDir("quorvel-slow-");
  standIn = writeBackendStandIn(dir);
  mkdirSync(screenshots, { recursive: true });
  app = await launch({ dataHome: standIn.dataHome, env: { HOME: dir, QUORVEL_TEST_BACKEND_PORT: "47391" } });
  await app.waitWindow();
  await app.waitForScript(`document.querySelector("h1")?.textContent === "Clip workflow"`, "the frame", 60_000);
  await app.waitForScript(`document.body.innerText.includes("Queue idle")`, "the frame reaching the backend", 60_000);
});

after(async () => {
  await app?.stop();
  await standIn?.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test("the first Sessions visit waits for a preflight and a list each answered after 11 s, and shows the rows", async () => {
  assert.deepEqual(await asked("GET", "/api/sessions"), [], "nothing read the list before the visit");
  await control({ slow: { "OPTIONS /api/sessions": BUSY_MS, "GET /api/sessions": BUSY_MS } });
  assert.equal(await app.eval(watchAwayWords), true);
  assert.equal(await app.eval(clickButton("Sessions", { within: rail })), true);
  await app.waitForScript(
    `[...document.querySelectorAll(".status-row")].some((row) => row.textContent.includes("Creator podcast: best moments"))`,
    "the session rows",
    120_000,
  );
  await app.screenshot(path.join(screenshots, "program-slow-backend-rows.png"));

  // The preflight and the read each took their 11 s, one after the other.
  const [preflight] = await asked("OPTIONS", "/api/sessions");
  const reads = await asked("GET", "/api/sessions");
  assert.ok(preflight, "the preflight reached the stand-in");
  assert.equal(reads.length, 1);
  assert.equal(reads[0].status, 200);
  assert.ok(preflight.answeredAt - preflight.at >= BUSY_MS, `the preflight was answered after ${preflight.answeredAt - preflight.at} ms`);
  assert.ok(reads[0].answeredAt - preflight.at >= 2 * BUSY_MS, `the list came ${reads[0].answeredAt - preflight.at} ms after the preflight was asked`);
  assert.deepEqual(await app.eval(`window.__awayWords`), []);
  assert.equal(await app.eval(`document.querySelector('[role="alert"]') === null`), true, "no error is shown");
});
