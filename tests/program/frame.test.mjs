// The real user interface in the real program, against the stand-in backend
// on the port the interface is built for.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { clickButton, launch, portIsFree, running, tempDir, visibleText, waitFor, writeBackendStandIn, reloadPage } from "./harness.mjs";

const sourceDir = process.env.QUORVEL_SOURCE_DIR;
const backendPort = 47391;
const screenshots = path.join(sourceDir, "docs", "screenshots", "program");

const networkTitle = "Couldn't reach Quorvel's backend.";


test("the frame shows, and Restart backend on the error panel brings back a backend that died", async () => {
  assert.ok(await portIsFree(backendPort), `port ${backendPort} is in use; this test needs it`);
  const dir = tempDir("quorvel-frame-");
  const standIn = writeBackendStandIn(dir);
  const { dataHome, shellData } = standIn;
  mkdirSync(screenshots, { recursive: true });

  // The page's start-up retries shortened to four tries a quarter second
  // apart, so the backend-down panel comes in about a second, not a minute.
  const app = await launch({
    dataHome,
    env: { QUORVEL_TEST_BACKEND_PORT: String(backendPort), QUORVEL_TEST_PAGE_RETRY: "4,250" },
  });
  try {
    await app.waitWindow();
    await app.waitForScript(
      `document.querySelector('[role="navigation"][aria-label="Main navigation"]') !== null && ` +
        `document.querySelector("h1")?.textContent === "Clip workflow"`,
      "the frame",
    );
    const [first] = await waitFor(() => standIn.pids().length > 0 && standIn.pids(), { what: "the first backend" });
    // Home has reached the backend: its status strip leaves the waiting state.
    await app.waitForScript(visibleText("Queue idle"), "the job tracker");
    assert.equal(await app.eval(visibleText(networkTitle)), false);
    await app.screenshot(path.join(screenshots, "frame.png"));

    // The backend dies and every start after it fails, so the shell gives up
    // relaunching it; a fresh page then cannot reach it.
    writeFileSync(standIn.down, "");
    process.kill(first, "SIGKILL");
    const shellLog = path.join(shellData, "backend-stderr.log");
    await waitFor(
      () => existsSync(shellLog) && readFileSync(shellLog, "utf8").includes("keeps exiting right after it starts"),
      { what: "the shell to stop relaunching" },
    );
    await reloadPage(app, visibleText(networkTitle), "the network error panel", 120_000);
    assert.equal(await app.eval(visibleText("Restart backend")), true);

    rmSync(standIn.down);
    const before = standIn.pids().length;
    // Once the restarted backend answers, the page reads again by itself,
    // and the panel goes with what the restart said.
    assert.equal(await app.eval(clickButton("Restart backend")), true);
    await app.waitForScript(`!${visibleText(networkTitle)} && !${visibleText("Restart backend")}`, "the panel to clear by itself", 60000);
    assert.equal(standIn.pids().length, before + 1, "one backend started by the restart");
    assert.ok(running(standIn.pids().at(-1)));
    assert.equal(await app.eval(`document.querySelector("h1")?.textContent`), "Clip workflow");
    assert.equal(await app.eval(`document.querySelector('[role="alert"]') === null`), true);
    await app.screenshot(path.join(screenshots, "restart-backend.png"));
  } finally {
    await app.stop();
    await standIn.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
