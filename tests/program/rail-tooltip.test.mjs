// The collapsed rail's labels in the real window. A label given as `title` is
// shown by GTK in a tooltip window of its own, which GTK withdraws only on
// the next pointer or key event it sees: a page that changes under a resting
// pointer kept the old label floating over the new page.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { clickButton, launch, portIsFree, tempDir, visibleText, waitFor, webProcesses, writeBackendStandIn } from "./harness.mjs";

const sourceDir = process.env.QUORVEL_SOURCE_DIR;
const xWindow = process.env.QUORVEL_X_WINDOW;
const fixture = JSON.parse(readFileSync(path.join(sourceDir, "frontend", "e2e", "fixtures", "review-session.json"), "utf8"));

// The tooltip windows the program shows now, as WIDTHxHEIGHT+X+Y.
function tooltipWindows(pid) {
  try {
    return execFileSync(xWindow, ["tooltips", String(pid)], { encoding: "utf8" }).trim().split("\n");
  } catch (error) {
    if (error.status === 2) return [];
    throw error;
  }
}

const pointerTo = (x, y) => execFileSync(xWindow, ["pointer", String(Math.round(x)), String(Math.round(y))]);

test("a label of the collapsed rail does not stay over the processing board after Process selected is pressed with the pointer on Home", async () => {
  await waitFor(() => portIsFree(47391), { timeout: 60_000, what: "port 47391 to be free for the stand-in backend" });
  const dir = tempDir("quorvel-rail-tooltip-");
  const standIn = writeBackendStandIn(dir);
  const app = await launch({ dataHome: standIn.dataHome, env: { QUORVEL_TEST_BACKEND_PORT: "47391" } });
  const stopped = [];
  try {
    await app.waitWindow();
    await app.waitForScript(visibleText("Queue idle"), "the frame to reach the backend", 120_000);
    await fetch("http://127.0.0.1:47391/__control", { method: "POST", body: JSON.stringify({ sessions: fixture }), signal: AbortSignal.timeout(30_000) });
    await app.waitForScript(clickButton("Sessions"), "the Sessions item");
    await app.waitForScript(clickButton("View"), "the stored session", 120_000);
    await app.waitForScript(`document.querySelector("h1")?.textContent === "Select highlights"`, "the review page");
    assert.equal(await app.eval(`(document.querySelector(".rail-toggle").click(), true)`), true);
    await app.waitForScript(`document.querySelector(".app-shell").classList.contains("rail-collapsed")`, "the collapsed rail");

    // Where Home and the page's heading are on the screen (the web view fills the window).
    const spots = JSON.parse(
      await app.eval(`JSON.stringify((() => {
        const centre = (element) => { const r = element.getBoundingClientRect(); return [screenX + r.left + r.width / 2, screenY + r.top + r.height / 2]; };
        return { home: centre(document.querySelector(".rail-item")), heading: centre(document.querySelector("h1")) };
      })())`),
    );
    pointerTo(...spots.heading);
    await app.waitForScript(`document.querySelector("h1").matches(":hover")`, "the pointer on the heading");
    assert.equal(
      await app.eval(`(() => {
        const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Process selected");
        button.focus();
        return document.activeElement === button;
      })()`),
      true,
    );

    // The pointer comes to rest on Home as Enter is pressed, while the page's
    // process is busy (held here): the page sees the pointer on Home only
    // after the key, and the board comes with no pointer motion after it.
    stopped.push(...webProcesses(app.child.pid));
    assert.ok(stopped.length > 0, "no page process found");
    for (const pid of stopped) process.kill(pid, "SIGSTOP");
    try {
      pointerTo(spots.home[0] + 12, spots.home[1] + 6);
      pointerTo(...spots.home);
      await app.keys(["Return"]);
    } finally {
      for (const pid of stopped.splice(0)) process.kill(pid, "SIGCONT");
    }
    await app.waitForScript(`document.querySelector("h1")?.textContent === "Processing"`, "the processing board");
    // The page takes in the pointer's rest on Home when its process next
    // runs, which on a busy machine may be after the board is drawn.
    await app.waitForScript(`document.querySelector(".rail-item").matches(":hover")`, "the pointer to rest on Home");

    // GTK shows a tooltip half a second after the page names one; watch
    // well past that. The page's own label went with the review page.
    const watchUntil = Date.now() + 4000;
    while (Date.now() < watchUntil) {
      assert.deepEqual(tooltipWindows(app.child.pid), [], "a tooltip window over the processing board");
      await new Promise((wake) => setTimeout(wake, 100));
    }
    assert.equal(await app.eval(`document.querySelector(".rail-tooltip") === null`), true);

    // Moving on Home shows its label again, drawn by the page.
    pointerTo(spots.home[0] + 4, spots.home[1]);
    await app.waitForScript(`document.querySelector(".rail-tooltip")?.textContent === "Home"`, "Home's label on the next movement");
    assert.deepEqual(tooltipWindows(app.child.pid), []);
  } finally {
    for (const pid of stopped) process.kill(pid, "SIGCONT");
    await app.stop();
    await standIn.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
