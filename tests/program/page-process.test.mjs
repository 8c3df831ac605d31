// The process that runs the page can end under the window (memory pressure,
// a media fault, a page script that exhausts it): the shell notes it and
// loads the page again, but not for a page that keeps ending its process.
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync, rmSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { launch, tempDir, waitFor } from "./harness.mjs";

const pageReady = "document.querySelector('[data-testid=\"app-root\"]')?.textContent ?? null";

// The web-content processes the program started.
function webProcesses(parent) {
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
        const [state, ppid] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        const [program] = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
        return state !== "Z" && Number(ppid) === parent && path.basename(program) === "WebKitWebProcess";
      } catch {
        return false;
      }
    })
    .map(Number);
}

async function killWebProcesses(app) {
  const victims = await waitFor(() => {
    const found = webProcesses(app.child.pid);
    return found.length > 0 && found;
  }, { what: "the page's process" });
  for (const pid of victims) process.kill(pid, "SIGKILL");
}

test("a page whose process was killed comes back and says so in the shell log, three times in a row but not four", async () => {
  const dataHome = tempDir("quorvel-data-");
  const shellLog = path.join(dataHome, "app.quorvel.desktop", "backend-stderr.log");
  const pageLines = () =>
    (existsSync(shellLog) ? readFileSync(shellLog, "utf8") : "").split("\n").filter((line) => line.includes("the page's process"));
  // Every reload counts as one right after the one before.
  const app = await launch({ dataHome, env: { QUORVEL_TEST_PAGE_RELOAD_WINDOW_MS: "3600000" } });
  try {
    await app.waitWindow();
    await app.waitForScript(pageReady, "the page");
    for (const round of [1, 2, 3]) {
      await app.eval("window.__beforeTheEnd = true");
      await killWebProcesses(app);
      await app.waitForScript(`window.__beforeTheEnd !== true && (${pageReady})`, `the page again (${round})`, 60000);
      assert.deepEqual(
        pageLines(),
        Array(round).fill("[shell] the page's process ended (it crashed or was killed); loading the page again"),
      );
    }
    await app.eval("window.__beforeTheEnd = true");
    await killWebProcesses(app);
    await waitFor(() => pageLines().length === 4, { what: "the shell to give up on the page" });
    assert.equal(
      pageLines()[3],
      "[shell] the page's process ended (it crashed or was killed) again right after it was loaded; not loading it again until the app restarts",
    );
    assert.deepEqual(webProcesses(app.child.pid), []);
    // The window is still the program's: it closes as ever.
    await app.close();
    const { code } = await app.exited;
    assert.equal(code, 0, app.stderr());
  } finally {
    await app.stop();
    rmSync(dataHome, { recursive: true, force: true });
  }
});

// The tests' display has only software GL, in which the web view's GPU
// painting threads have crashed under load; the tests have the page painted on
// the CPU. A web view that stops honouring that would bring the crashes back.
test("under the tests' display the page's process runs no GPU painting threads", async () => {
  const dataHome = tempDir("quorvel-data-");
  const app = await launch({ dataHome });
  try {
    await app.waitWindow();
    await app.waitForScript(pageReady, "the page");
    const threads = webProcesses(app.child.pid).flatMap((pid) =>
      readdirSync(`/proc/${pid}/task`).map((task) => {
        try {
          return readFileSync(`/proc/${pid}/task/${task}/comm`, "utf8").trim();
        } catch {
          return "";
        }
      }),
    );
    assert.ok(threads.length > 0, "no page process found");
    assert.deepEqual(threads.filter((name) => name.startsWith("SkiaGPU")), []);
  } finally {
    await app.stop();
    rmSync(dataHome, { recursive: true, force: true });
  }
});
