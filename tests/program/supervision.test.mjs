import assert from "node:assert/strict";
import { execFile, execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import path from "node:path";
import { describe, test } from "node:test";

import {
  endAllWith, freePort, healthy, launch, portIsFree, reloadPage, running, tempDir, visibleText, waitFor, writeBackendStandIn,
} from "./harness.mjs";

const fakeBackend = process.env.QUORVEL_FAKE_BACKEND;
const sourceDir = process.env.QUORVEL_SOURCE_DIR;
const xWindow = process.env.QUORVEL_X_WINDOW;
const pageReady = "document.querySelector('[data-testid=\"app-root\"]')?.textContent ?? null";

// The pid the latest backend wrote into its record file, or null.
function recordedPid(file) {
  try {
    const match = /^pid=(\d+)$/m.exec(readFileSync(file, "utf8"));
    return match ? Number(match[1]) : null;
  } catch {
    return null;
  }
}

// Ends a backend our program left behind when the test failed early: only
// the fake started with this test's port.
function endLeftover(pid, port) {
  if (pid === null || !running(pid)) return;
  try {
    const args = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
    if (args[0] === fakeBackend && args.includes(String(port))) process.kill(pid, "SIGKILL");
  } catch {
    // already gone
  }
}

// The pid in the record once a backend other than `old` wrote it, else null.
function pidOtherThan(record, old) {
  const pid = recordedPid(record);
  return pid !== null && pid !== old ? pid : null;
}

// Starts the shell with the fake as its installed backend on a free port,
// the fake writing its pid to a record file. `cleanUp` stops the shell and any
// backend it left behind, and removes the folders.
async function launchSupervising(env = {}) {
  const dataHome = tempDir("quorvel-data-");
  const port = await freePort();
  const record = path.join(dataHome, "backend-record.txt");
  const shellData = path.join(dataHome, "app.quorvel.desktop");
  mkdirSync(path.join(shellData, "components"), { recursive: true });
  writeFileSync(path.join(shellData, "components", "active.txt"), `backend=${fakeBackend}\n`);
  const app = await launch({ dataHome, env: { QUORVEL_TEST_BACKEND_PORT: String(port), ...env, QUORVEL_FAKE_RECORD: record } });
  const cleanUp = async () => {
    await app.stop();
    endLeftover(recordedPid(record), port);
    rmSync(dataHome, { recursive: true, force: true });
  };
  return { app, dataHome, record, shellData, port, cleanUp };
}

test("supervises the backend: launched at start, relaunched after a crash, stopped on close", async () => {
  const { app, record, shellData, port, cleanUp } = await launchSupervising({ QUORVEL_TEST_DURATION_SCALE: "3" });
  try {
    await app.waitWindow();
    const first = await waitFor(() => recordedPid(record), { what: "the first backend" });
    await waitFor(() => healthy(port), { what: "the first backend to answer" });

    process.kill(first, "SIGKILL");
    const second = await waitFor(() => pidOtherThan(record, first), { what: "the relaunched backend" });
    await waitFor(() => healthy(port), { what: "the relaunched backend to answer" });

    await app.waitForScript(pageReady, "the page");
    const answer = await app.invoke("restart_backend", {});
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const { waited_ms: waited, ...rest } = answer.value;
    assert.deepEqual(rest, { ok: true, state: "healthy", detail: "" });
    assert.equal(Number.isInteger(waited), true);
    assert.equal(recordedPid(record), second);

    await app.close();
    const { code } = await app.exited;
    assert.equal(code, 0, app.stderr());
    await waitFor(() => !running(second), { what: "the backend to be gone" });
    assert.equal(await healthy(port), false);

    const log = readFileSync(path.join(shellData, "backend-stderr.log"), "utf8");
    assert.deepEqual(
      log.split("\n").filter((line) => line.startsWith("[shell]") && !line.startsWith("[shell] runtime:")),
      ["[shell] the backend exited on its own; starting it again", "[shell] restart: a backend is already answering; nothing to do"],
    );
  } finally {
    await cleanUp();
  }
});

// An install stops the backend before it looks at what it was given; one
// that is refused leaves supervision as it was, so after the user's restart
// a backend that ends on its own comes back by itself.
test("after a refused install and a restart, a backend that is killed comes back on its own", async () => {
  const { app, dataHome, record, shellData, port, cleanUp } = await launchSupervising();
  try {
    await app.waitWindow();
    await app.waitForScript(pageReady, "the page");
    const first = await waitFor(() => recordedPid(record), { what: "the first backend" });
    await waitFor(() => healthy(port), { what: "the first backend to answer" });

    const installer = path.join(dataHome, "gone", "setup.exe");
    const refused = await app.invoke("install_update", {
      mode: "shell",
      installer,
      installerSha256: "0".repeat(64),
      updateId: "v9",
    });
    assert.deepEqual(refused, { ok: false, error: `the downloaded installer is missing: ${installer}` });
    await waitFor(() => !running(first), { what: "the install to stop the backend" });

    const restart = await app.invoke("restart_backend", {});
    assert.equal(restart.ok, true, JSON.stringify(restart));
    assert.equal(restart.value.state, "healthy", JSON.stringify(restart));
    const restarted = recordedPid(record);
    assert.notEqual(restarted, first);

    process.kill(restarted, "SIGKILL");
    const relaunched = await waitFor(() => pidOtherThan(record, restarted), { what: "the backend to come back on its own" });
    await waitFor(() => healthy(port), { what: "the relaunched backend to answer" });
    const log = readFileSync(path.join(shellData, "backend-stderr.log"), "utf8");
    assert.match(log, /^\[shell\] the backend exited on its own; starting it again$/m);

    await app.close();
    const { code } = await app.exited;
    assert.equal(code, 0, app.stderr());
    await waitFor(() => !running(relaunched), { what: "the backend to be gone" });
  } finally {
    await cleanUp();
  }
});

// The holder trickles to every connection until the test ends, so a program
// that waited for a reply to end would never load its page nor close: the
// time limits turn that into a failure (a stuck main loop answers no probe
// request at all).
test("a port holder that answers one byte at a time neither keeps the page from loading nor the window open", {
  timeout: 180_000,
}, async () => {
  const dataHome = tempDir("quorvel-data-");
  const trickling = new Set();
  let connections = 0;
  const holder = net.createServer((socket) => {
    connections++;
    socket.on("error", () => {});
    const timer = setInterval(() => socket.write("x"), 400);
    trickling.add(timer);
    socket.on("close", () => clearInterval(timer));
  });
  await new Promise((resolve) => holder.listen(0, "127.0.0.1", resolve));
  const port = holder.address().port;
  const app = await launch({ dataHome, env: { QUORVEL_TEST_BACKEND_PORT: String(port) } });
  try {
    await app.waitWindow();
    await app.waitForScript(pageReady, "the page");
    assert.ok(connections > 0, "the program never asked the holder");
    await app.close();
    let hang;
    const ended = await Promise.race([
      app.exited,
      new Promise((resolve) => (hang = setTimeout(resolve, 60_000, null))),
    ]);
    clearTimeout(hang);
    assert.ok(ended, "the program was still running a minute after its window was closed");
    assert.equal(ended.code, 0, app.stderr());
    const log = readFileSync(path.join(dataHome, "app.quorvel.desktop", "backend-stderr.log"), "utf8");
    assert.match(log, new RegExp(`^\\[shell\\] port ${port} is held by .+ \\(PID ${process.pid}\\); not starting a backend against it$`, "m"));
  } finally {
    await app.stop();
    trickling.forEach(clearInterval);
    holder.close();
    rmSync(dataHome, { recursive: true, force: true });
  }
});

// However the shell ends, a backend it started ends with it.
describe("every way the shell ends stops the backend it started", () => {
  const xWindowTool = (action, pid) =>
    new Promise((resolve, reject) =>
      execFile(xWindow, [action, String(pid)], (error, stdout, stderr) => (error ? reject(new Error(`${error.message} ${stderr}`)) : resolve())),
    );
  for (const [how, end, expected] of [
    ["another X client destroys its window", (app) => xWindowTool("destroy", app.child.pid), { code: 0, stderr: /^(?!.*X Window System error)/s }],
    ["another X client cuts its display connection", (app) => xWindowTool("kill-client", app.child.pid), { code: 1, stderr: /^/ }],
    ["a request to end from outside", (app) => app.child.kill("SIGTERM"), { code: 143, stderr: /^/ }],
    ["a fault on its main thread", (app) => app.fault(), { code: 101, stderr: /^fatal fault on the main thread: the test probe's fault$/m }],
    // Nothing of the shell runs on these ways out.
    ["killed outright", (app) => app.child.kill("SIGKILL"), { code: null, stderr: /^/ }],
    // The web engine ends the process so when a page process dies as it
    // starts; no core file is left behind by the test.
    ["the web engine's own abort (a trap)", (app) => {
      execFileSync("prlimit", ["--pid", String(app.child.pid), "--core=0"]);
      app.child.kill("SIGTRAP");
    }, { code: null, stderr: /^/ }],
  ]) {
    test(how, async () => {
      const { app, record, port, cleanUp } = await launchSupervising();
      try {
        await app.waitWindow();
        await app.waitForScript(pageReady, "the page");
        const backend = await waitFor(() => recordedPid(record), { what: "the backend" });
        await waitFor(() => healthy(port), { what: "the backend to answer" });
        await end(app);
        const { code } = await app.exited;
        assert.equal(code, expected.code, app.stderr());
        assert.match(app.stderr(), expected.stderr);
        // Nothing of the shell is left to stop it: it was ended on the way out.
        await waitFor(() => !running(backend), { what: "the backend to end with the shell" }).catch(async (error) => {
          error.message += `; its port ${port} ${(await healthy(port)) ? "still answers healthy" : "does not answer"}`;
          throw error;
        });
        assert.equal(await healthy(port), false);
      } finally {
        await cleanUp();
      }
    });
  }
});

// Another copy's backend answers on the port when the window opens, so the
// shell uses it. The shell keeps watching it: once it goes, the window gets
// a backend of its own, and the page reads from that one.
test("a window that uses a backend it did not start gets its own when that one goes", async () => {
  const port = 47391;  // the port the interface is built for: the page reads from it
  assert.ok(await portIsFree(port), `port ${port} is in use; this test needs it`);
  const dir = tempDir("quorvel-in-use-");
  const standIn = writeBackendStandIn(dir);
  // The stand-in started by hand, as another copy's backend would run.
  const byHandMark = `QUORVEL_BY_HAND=${dir}`;
  const byHand = spawn(
    process.execPath,
    [path.join(sourceDir, "frontend", "e2e", "fake-backend.mjs"), "--dist", path.join(sourceDir, "frontend", "dist"),
      "--port", String(port)],
    { env: { ...process.env, QUORVEL_BY_HAND: dir }, stdio: "ignore" },
  );
  const byHandEnded = new Promise((resolve) => byHand.once("exit", resolve));
  const app = await launch({ dataHome: standIn.dataHome, env: { QUORVEL_TEST_BACKEND_PORT: String(port) } });
  const shellLog = path.join(standIn.shellData, "backend-stderr.log");
  const logLines = () => (existsSync(shellLog) ? readFileSync(shellLog, "utf8").split("\n") : []);
  try {
    await waitFor(() => healthy(port), { what: "the stand-in started by hand to answer" });
    await app.waitWindow();
    await app.waitForScript(pageReady, "the page");
    // The shell's own start beside it could not take the port and ended;
    // the page reads from the stand-in started by hand.
    await waitFor(() => logLines().includes("[shell] backend exited but a healthy backend serves the port; using it"), {
      what: "the shell to use the backend it found",
    });
    await app.waitForScript(visibleText("Queue idle"), "the job tracker, from the backend in use");
    const before = standIn.pids();
    assert.equal(before.filter(running).length, 0, "a backend of the shell's own still runs beside the one in use");

    byHand.kill("SIGTERM");
    await byHandEnded;
    await waitFor(
      () => logLines().includes("[shell] the backend in use, which this shell did not start, is gone; starting one of its own"),
      { what: "the shell to see the backend in use go" },
    );
    const own = await waitFor(() => standIn.pids().length > before.length && standIn.pids().at(-1), {
      what: "a backend of the shell's own",
    });
    await waitFor(() => healthy(port), { what: "the shell's own backend to answer" });
    assert.ok(running(own));
    // A fresh page reads from the shell's own backend.
    await reloadPage(app, visibleText("Queue idle"), "the job tracker, from the shell's own backend");
    assert.equal(await app.eval(visibleText("Couldn't reach Quorvel's backend.")), false);

    await app.close();
    const { code } = await app.exited;
    assert.equal(code, 0, app.stderr());
    await waitFor(() => !running(own), { what: "the shell's own backend to end with it" });
  } finally {
    await app.stop();
    if (byHand.exitCode === null && byHand.signalCode === null) byHand.kill("SIGKILL");
    await byHandEnded;
    await endAllWith(byHandMark, "the stand-in started by hand");
    await standIn.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
