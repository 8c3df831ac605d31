// An update walked through the real program: Restart now on the Settings tab
// hands over to the update helper, whose window follows the stand-in backend
// applying and checking the new version, and the program comes back in its
// normal mode. The stand-in keeps what is installed in the shell data folder,
// as a real backend keeps its versions on disk.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import {
  chmodSync, copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, realpathSync, rmSync, writeFileSync,
} from "node:fs";
import path from "node:path";
import { test } from "node:test";

import {
  clickButton, healthy, launch, portIsFree, program, running, runningFrom, tempDir, visibleText, waitFor,
} from "./harness.mjs";

const sourceDir = process.env.QUORVEL_SOURCE_DIR;
const backendPort = 47391;
const screenshots = path.join(sourceDir, "docs", "screenshots", "update");

const quote = (text) => `'${text.replaceAll("'", "'\\''")}'`;
const sha256 = (file) => createHash("sha256").update(readFileSync(file)).digest("hex");

async function control(body) {
  const response = await fetch(`http://127.0.0.1:${backendPort}/__control`, { method: "POST", body: JSON.stringify(body) });
  assert.equal(response.status, 200);
}

async function backendVersion() {
  const response = await fetch(`http://127.0.0.1:${backendPort}/api/update/state`);
  return response.json();
}

// An installed program: the shell and, beside it, the stand-in backend
// program that the shell runs for the service and for its maintenance runs.
function install(root) {
  const app = path.join(root, "app");
  mkdirSync(app);
  const shell = path.join(app, "quorvel");
  copyFileSync(program, shell);
  chmodSync(shell, 0o755);
  const backend = path.join(app, "backend_api");
  writeFileSync(
    backend,
    [
      "#!/bin/sh",
      `exec ${quote(process.execPath)} ${quote(path.join(sourceDir, "frontend", "e2e", "fake-backend.mjs"))} ` +
        `--dist ${quote(path.join(sourceDir, "frontend", "dist"))} "$@"`,
      "",
    ].join("\n"),
    { mode: 0o755 },
  );
  return { shell, backend };
}

const click = (selector) => `(() => {
  const element = document.querySelector(${JSON.stringify(selector)});
  if (!element || element.disabled) return false;
  element.click();
  return true;
})()`;

// From the rail's banner to the Settings tab, then Restart now.
async function restartFromSettings(app, shot) {
  await app.waitForScript(click(".update-banner-main"), "the update banner");
  await app.waitForScript(`document.querySelector('[data-testid="software-update"]') !== null`, "the update tab");
  await app.waitForScript(visibleText("48.0 MB downloaded. Restart to install."), "the ready update");
  if (shot) {
    // The tab fades in; the picture is taken once it has.
    await app.waitForScript(
      `document.getAnimations().every((a) => a.playState !== "running" || a.effect.getTiming().iterations === Infinity)`,
      "the tab to settle",
    );
    await app.screenshot(path.join(screenshots, shot));
  }
  assert.equal(await app.eval(clickButton("Restart now")), true);
}

async function walk({ healthyUpdate, scale }, check) {
  assert.ok(await portIsFree(backendPort), `port ${backendPort} is in use; this test needs it`);
  const root = realpathSync(tempDir("quorvel-update-walk-"));
  const dataHome = path.join(root, "data");
  const shellData = path.join(dataHome, "app.quorvel.desktop");
  const installed = install(root);
  const before = { shell: sha256(installed.shell), backend: sha256(installed.backend) };
  mkdirSync(screenshots, { recursive: true });
  const app = await launch({
    executable: installed.shell,
    dataHome,
    env: {
      QUORVEL_TEST_BACKEND_PORT: String(backendPort),
      FAKE_BACKEND_MEDIA_DIR: path.join(root, "media"),
      ...(scale ? { QUORVEL_TEST_DURATION_SCALE: String(scale) } : {}),
    },
  });
  try {
    await app.waitWindow();
    await waitFor(() => healthy(backendPort), { what: "the backend" });
    await control({ update: { state: "READY", ...(healthyUpdate ? {} : { offer: { healthy: false } }) } });
    await app.eval("location.reload(), true");
    await check({ app, root, shellData, installed, before });
  } catch (failure) {
    const log = path.join(shellData, "backend-stderr.log");
    const record = path.join(shellData, "stand-in-update.json");
    failure.message += `\nshell log:\n${existsSync(log) ? readFileSync(log, "utf8").slice(-3000) : "(none)"}` +
      `\nupdate record:\n${existsSync(record) ? readFileSync(record, "utf8") : "(none)"}`;
    throw failure;
  } finally {
    await app.stop();
    for (const pid of runningFrom(installed.shell)) if (running(pid)) process.kill(pid, "SIGKILL");
    // The backend is a node process running the stand-in for this install.
    await fetch(`http://127.0.0.1:${backendPort}/api/shutdown`, { method: "POST" }).catch(() => {});
    await waitFor(() => portIsFree(backendPort), { what: "the backend to end" }).catch(() => {});
    rmSync(root, { recursive: true, force: true });
  }
}

const helperText = `document.querySelector('[data-testid="update-helper"] p')`;

test("Restart now installs the update through the helper and the new version starts", { timeout: 180000 }, async () => {
  await walk({ healthyUpdate: true }, async ({ app, shellData, installed }) => {
    await restartFromSettings(app, "ready.png");
    const { code } = await app.exited;
    assert.equal(code, 0, "the program ends to let the helper work");

    // The helper is the second program; the program it relaunches the third.
    await app.waitProgram(2);
    await app.waitProgram(3, "main", 60000);
    const [relaunched] = await waitFor(() => {
      const found = runningFrom(installed.shell, app.child.pid);
      return found.length === 1 && found;
    }, { what: "the relaunched program alone" });
    assert.doesNotMatch(readFileSync(`/proc/${relaunched}/cmdline`, "utf8"), /--update-helper/);

    const record = JSON.parse(readFileSync(path.join(shellData, "stand-in-update.json"), "utf8"));
    assert.deepEqual(record.healthReports, [{ ok: true, origin: "quorvel://app" }]);
    assert.equal(record.installed, "0.3.0");

    // The new version's start proves itself to whatever replaced the shell.
    const updates = path.join(shellData, "updates");
    const signal = await waitFor(() => readdirSync(updates).find((name) => name.startsWith("startup-success-")), {
      what: "the startup signal",
    });
    assert.match(signal, /^startup-success-stand-in-0\.3\.0-/);
    assert.equal(readFileSync(path.join(updates, signal), "utf8"), "ok");
    assert.equal(existsSync(path.join(updates, "shell-update.txt")), false);
    const id = signal.slice("startup-success-".length);
    assert.match(readFileSync(path.join(shellData, "backend-stderr.log"), "utf8"), new RegExp(`\\[shell\\] startup signal written for update ${id}`));

    const state = await backendVersion();
    assert.equal(state.state, "INSTALLED");
    assert.equal(state.current_version, "0.3.0");
    await app.waitForScript(`document.querySelector("h1")?.textContent === "Clip workflow"`, "the relaunched frame");
  });
});

test("a new version that never answers healthy ends in the helper's failure, and the installed one stays", { timeout: 240000 }, async () => {
  await walk({ healthyUpdate: false, scale: 5 }, async ({ app, shellData, installed, before }) => {
    const dataFile = path.join(shellData, "my-notes.txt");
    writeFileSync(dataFile, "kept");
    await restartFromSettings(app);
    assert.equal((await app.exited).code, 0);

    await app.waitProgram(2);
    await app.waitForScript(`document.querySelector('[data-testid="update-helper"]') !== null`, "the helper view");
    assert.equal((await app.state()).title, "Quorvel Update");
    await app.waitForScript(visibleText("Checking the new version..."), "the check of the new version", 120_000);
    await app.screenshot(path.join(screenshots, "helper-checking.png"));
    const failed = "The install did not finish, so Quorvel opens with the version you already have. Your files are untouched.";
    await app.waitForScript(visibleText(failed), "the helper's failure", 60000);
    assert.equal(
      await app.eval(`${helperText}.title`),
      "The new version did not start, so Quorvel keeps the previous one. Your files are untouched.",
    );
    assert.equal(await app.eval(`document.querySelector(".update-installing-bar")`), null);
    await app.screenshot(path.join(screenshots, "helper-failed.png"));

    await app.waitProgram(3, "main", 60000);
    await waitFor(() => healthy(backendPort), { what: "the previous version's backend" });
    const state = await backendVersion();
    assert.equal(state.state, "ROLLBACK");
    assert.equal(state.current_version, "0.2.2");
    assert.equal(sha256(installed.shell), before.shell);
    assert.equal(sha256(installed.backend), before.backend);
    assert.equal(readFileSync(dataFile, "utf8"), "kept");
    const updates = path.join(shellData, "updates");
    assert.deepEqual(existsSync(updates) ? readdirSync(updates) : [], []);
    await app.waitForScript(`document.querySelector("h1")?.textContent === "Clip workflow"`, "the relaunched frame");
  });
});

// The shell stops the backend before it looks at the install it was handed;
// when it then refuses, the section restarts the backend and the program
// goes on with one.
test("an install the shell refuses leaves the program with a backend that answers", { timeout: 180000 }, async () => {
  await walk({ healthyUpdate: true }, async ({ app, shellData }) => {
    await control({
      answers: { "POST /api/update/prepare-install": { mode: "shell", installer: "/nonexistent/setup.sh", update_id: "zz1" } },
    });
    await restartFromSettings(app);

    await app.waitForScript(
      visibleText("Quorvel could not start the install from here. Close Quorvel, open it again, then retry."),
      "the refusal",
    );
    // The section's sentence alone: the shell's own English refusal is not shown.
    assert.ok(!(await app.eval(visibleText("the downloaded installer is missing"))));
    // Said at once; the backend is being brought back meanwhile, and the
    // section says so until the restart has answered.
    await app.waitForScript(`!${visibleText("Starting Quorvel's backend again...")}`, "the end of the backend's restart");
    await waitFor(() => healthy(backendPort), { what: "a backend after the refusal" });
    // Only a backend the restart launched itself gives this line.
    assert.match(readFileSync(path.join(shellData, "backend-stderr.log"), "utf8"), /\[shell\] restart: the backend answered again/);
    assert.equal(app.child.exitCode, null);
    // Nothing was installed; the update waits to be tried again.
    const state = await backendVersion();
    assert.equal(state.state, "READY");
    assert.equal(state.current_version, "0.2.2");
  });
});
