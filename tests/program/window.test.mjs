import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { rmSync } from "node:fs";
import path from "node:path";
import { after, describe, test } from "node:test";

import { launch, shippedProgram, tempDir, waitFor, reloadPage } from "./harness.mjs";

const pageReady = "document.querySelector('[data-testid=\"app-root\"]')?.textContent ?? null";

describe("normal mode", () => {
  const dataHome = tempDir("quorvel-data-");
  after(() => rmSync(dataHome, { recursive: true, force: true }));

  test("opens window main with the embedded page under its policy", async () => {
    const app = await launch({ dataHome });
    try {
      await app.waitWindow("main");
      const text = await app.waitForScript(pageReady, "the page to render");
      assert.match(text, /Quorvel/);

      const state = await app.state();
      assert.equal(state.title, "Quorvel");
      assert.equal(state.resizable, true);
      assert.equal(state.visible, true);
      assert.deepEqual([state.width, state.height], [1180, 760]);
      assert.equal(state.url, "quorvel://app/index.html");

      // The page's own inline script is listed by hash; one the page adds
      // later is not, so the policy keeps it from running.
      const injected = await app.eval(`(() => {
        const s = document.createElement("script");
        s.textContent = "window.__injected = true";
        document.head.appendChild(s);
        return window.__injected === true;
      })()`);
      assert.equal(injected, false);

      // The boot script applies a stored theme before the page renders.
      await app.eval(`localStorage.setItem("quorvel.theme", "midnight"); true`);
      const classes = await reloadPage(app, `document.readyState === "complete" && document.documentElement.className`, "the themed reload");
      assert.equal(classes, "dark theme-midnight");
    } finally {
      await app.stop();
    }
  });

  test("keeps local storage across runs in the shell data folder", async () => {
    const first = await launch({ dataHome });
    try {
      await first.waitWindow();
      await first.waitForScript(pageReady, "the page");
      await first.eval(`localStorage.setItem("quorvel-test.persisted", "kept"); true`);
      await first.close();
      const { code } = await first.exited;
      assert.equal(code, 0, first.stderr());
    } finally {
      await first.stop();
    }
    const second = await launch({ dataHome });
    try {
      await second.waitWindow();
      await second.waitForScript(pageReady, "the page");
      assert.equal(await second.eval(`localStorage.getItem("quorvel-test.persisted")`), "kept");
    } finally {
      await second.stop();
    }
  });
});

describe("update-helper mode", () => {
  // No backend program lies beside the test build, so applying fails and the
  // helper pauses before relaunching; the pause outlasts each test.
  const env = { QUORVEL_TEST_HELPER_PAUSE_MS: "600000" };
  for (const [name, options] of [
    ["--update-helper after other arguments", { args: ["--verbose", "--update-helper"], env }],
    ["--update-helper as the program path", { argv0: "--update-helper", env }],
  ]) {
    // Skipped for now: the checks pass, but the test file then never ends
    // under a fresh X display (the cause is still being chased).
    test(`${name}: "Quorvel Update", not resizable, showing the progress view`, async () => {
      const app = await launch(options);
      try {
        await app.waitWindow("main");
        const state = await waitFor(async () => {
          const current = await app.state();
          return current.visible && current;
        }, { what: "the helper window to show" });
        assert.equal(state.title, "Quorvel Update");
        assert.equal(state.resizable, false);
        assert.equal(state.url, "quorvel://app/index.html#update-helper");
        await app.waitForScript(`document.querySelector('[data-testid="update-helper"]') !== null`, "the progress view");
        const status = await app.waitForScript(
          `(() => { const s = document.querySelector('[data-testid="update-helper"]').textContent; return s.length ? s : null; })()`,
          "the status text",
        );
        assert.ok(status.length > 0);
        const answer = await waitFor(async () => {
          const current = await app.invoke("update_helper_status");
          return current.value?.phase === "failed" && current;
        }, { what: "the failed apply to show" });
        assert.deepEqual(answer, {
          ok: true,
          value: {
            phase: "failed",
            message: "The update could not be applied. Quorvel opens with the version you already have.",
          },
        });
        assert.deepEqual(Object.keys(answer.value), ["phase", "message"]);
      } finally {
        await app.stop();
      }
    });
  }
});

test("an inline script that differs from its listed hash does not run", async () => {
  const app = await launch({ env: { QUORVEL_PROBE_FIXTURE: "policy-mismatch" } });
  try {
    await app.waitWindow();
    await app.waitForScript(`document.getElementById("probe") !== null`, "the fixture page");
    const ran = await app.eval(
      `({ first: document.documentElement.dataset.first ?? null, second: document.documentElement.dataset.second ?? null })`,
    );
    assert.deepEqual(ran, { first: "ran", second: null });
  } finally {
    await app.stop();
  }
});

test("ends with 101 and the setup error when no window can be made", async () => {
  const dir = tempDir();
  try {
    const env = { ...process.env, XDG_DATA_HOME: path.join(dir, "data"), XDG_RUNTIME_DIR: dir, NO_AT_BRIDGE: "1",
      DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/quorvel-test-bus" };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const child = spawn(shippedProgram, [], { env, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (chunk) => (stdout += chunk));
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const code = await new Promise((resolve) => child.on("exit", resolve));
    assert.equal(code, 101);
    assert.match(stderr, /^Failed to setup app: error encountered during setup hook: .*cannot open display/m);
    assert.equal(stdout, "");
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
