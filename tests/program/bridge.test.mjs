import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { launch, recordingOpener, tempDir, waitFor } from "./harness.mjs";

const pageReady = "document.querySelector('[data-testid=\"app-root\"]') !== null";

describe("page bridge in the running program", () => {
  let app;
  let opener;
  before(async () => {
    // A stand-in for the desktop's default-handler launcher records what it got.
    opener = recordingOpener(tempDir("quorvel-opener-"));
    app = await launch({ env: { PATH: `${opener.bin}:${process.env.PATH}` } });
    await app.waitWindow();
    await app.waitForScript(pageReady, "the page");
  });
  after(() => app?.stop());

  test("answers, rejections and the in-shell flag", async () => {
    assert.equal(await app.eval(`typeof window.__QUORVEL_SHELL__ === "object" && Object.keys(window).includes("__QUORVEL_SHELL__")`), false);
    assert.equal(await app.eval(`typeof window.__QUORVEL_SHELL__.invoke`), "function");
    const cases = [
      ["app/version", {}, { ok: true, value: "0.2.2" }],
      ["app/name", {}, { ok: true, value: "Quorvel" }],
      ["window/close", {}, { ok: false, error: "Command window/close not allowed by ACL" }],
      ["window/set_title", { title: "x" }, { ok: false, error: "Command window/set_title not allowed by ACL" }],
      ["window/inner_size", {}, { ok: false, error: "Command inner_size not found" }],
      ["dialog/save", {}, { ok: false, error: "Command dialog/save not allowed by ACL" }],
      ["update_helper_status", {}, { ok: false, error: "Command update_helper_status not found" }],
      [
        "reveal_download",
        {},
        { ok: false, error: "invalid args `path` for command `reveal_download`: command reveal_download missing required key path" },
      ],
    ];
    for (const [name, args, expected] of cases) {
      assert.deepEqual(await app.invoke(name, args), expected, name);
    }
  });

  test("an event reaches the page's listener, and stops after unlisten", async () => {
    await app.eval(`(() => {
      window.__events = [];
      window.__QUORVEL_SHELL__.listen("download-finished", (payload) => window.__events.push(payload))
        .then((unlisten) => { window.__unlisten = unlisten; });
      return true;
    })()`);
    await app.waitForScript(`typeof window.__unlisten === "function"`, "the subscription");
    const payload = { url: "http://127.0.0.1:47391/x.mp4", path: "/tmp/x.mp4", success: true };
    await app.emit("download-finished", payload);
    await app.emit("another-event", { ignored: true });
    const events = await app.waitForScript(`window.__events.length ? window.__events : null`, "the event");
    assert.deepEqual(events, [payload]);
    await app.eval(`window.__unlisten().then(() => { window.__unlistened = true; }); true`);
    await app.waitForScript(`window.__unlistened === true`, "the unlisten");
    await app.emit("download-finished", payload);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await app.eval(`window.__events.length`), 1);
  });

  test("a message without this process's key gets no answer", async () => {
    await app.eval(`(() => {
      window.__forged = "pending";
      window.webkit.messageHandlers.quorvel.postMessage({ key: "guess", cmd: "app/version", args: {} })
        .then(() => { window.__forged = "answered"; }, () => { window.__forged = "rejected"; });
      return true;
    })()`);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await app.eval(`window.__forged`), "pending");
    // The genuine bridge still works afterwards.
    assert.deepEqual(await app.invoke("app/version"), { ok: true, value: "0.2.2" });
  });

  test("forged messages beyond the kept few are let go, so they cost nothing", async () => {
    await app.eval(`(() => {
      window.__flood = [];
      for (let i = 0; i < 100; i++) {
        window.__flood.push("pending");
        window.webkit.messageHandlers.quorvel.postMessage({ key: "guess", cmd: "app/version", args: {} })
          .then((v) => { window.__flood[i] = v === undefined ? "let go" : "answered"; },
                () => { window.__flood[i] = "rejected"; });
      }
      return true;
    })()`);
    await app.waitForScript(`window.__flood[0] !== "pending"`, "the first forged call to be let go");
    const flood = await app.eval(`window.__flood`);
    assert.equal(flood[0], "let go");
    assert.equal(flood[99], "pending");
    assert.deepEqual(await app.invoke("app/version"), { ok: true, value: "0.2.2" });
  });

  test("calls whose text the shell cannot take as it is are refused, in full", async () => {
    const cases = [
      ["reveal_download", { path: "\ud800clip.mp4" }, "invalid args for command `reveal_download`: a text holds an unpaired surrogate"],
      ["app/version", { note: "\udfff" }, "invalid args for command `app/version`: a text holds an unpaired surrogate"],
      ["no\u0000such", {}, "Command no\ufffdsuch not found"],
      ["app/ver\u0000sion", {}, "Command app/ver\ufffdsion not allowed by ACL"],
    ];
    for (const [name, args, error] of cases) {
      assert.deepEqual(await app.invoke(name, args, { timeout: 3000 }), { ok: false, error }, JSON.stringify(name));
    }
  });

  test("a _blank link to the web opens in the default browser and the page stays", async () => {
    await app.eval(`(() => {
      const a = document.createElement("a");
      a.href = "https://example.com/help";
      a.target = "_blank";
      a.id = "outside-link";
      a.innerHTML = "<span id='inner'>help</span>";
      document.body.appendChild(a);
      document.getElementById("inner").click();
      return true;
    })()`);
    const lines = await waitFor(opener.opened, { what: "the opener" });
    assert.equal(lines, "https://example.com/help\n");
    assert.equal((await app.state()).url, "quorvel://app/index.html");
    assert.deepEqual(await app.invoke("shell/open", { path: "file:///etc/passwd" }), {
      ok: false,
      error:
        "Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+",
    });
  });
});

describe("answers that hold bytes which are not UTF-8", () => {
  test("the startup log lands in a Desktop folder whose name is not UTF-8, and the page gets its path", async () => {
    const home = tempDir("quorvel-home-");
    const config = path.join(home, "config");
    mkdirSync(config);
    const desktop = Buffer.concat([Buffer.from(`${home}/Schreibtisch-`), Buffer.from([0xff, 0xfe])]);
    mkdirSync(desktop);
    writeFileSync(
      path.join(config, "user-dirs.dirs"),
      Buffer.concat([Buffer.from('XDG_DESKTOP_DIR="'), desktop, Buffer.from('"\n')]),
    );
    const app = await launch({ env: { HOME: home, XDG_CONFIG_HOME: config } });
    try {
      await app.waitWindow();
      await app.waitForScript(pageReady, "the page");
      const answer = await app.invoke("scrape_startup_logs", {});
      assert.deepEqual(answer, { ok: true, value: `${home}/Schreibtisch-\ufffd\ufffd/quorvel-startup-log.txt` });
      const written = Buffer.concat([desktop, Buffer.from("/quorvel-startup-log.txt")]);
      assert.match(readFileSync(written, "utf8"), /0\.2\.2/);
      assert.equal(app.child.exitCode, null);
    } finally {
      await app.stop();
    }
  });
});

describe("single instance", () => {
  test("a second launch hands over, exits 0 and brings window main back", async () => {
    const runtimeDir = tempDir("quorvel-runtime-");
    const first = await launch({ runtimeDir });
    try {
      await first.waitWindow();
      await first.waitForScript(pageReady, "the page");
      await first.hide();
      assert.equal((await first.state()).visible, false);
      const second = await launch({ runtimeDir, args: ["--some-file", "x.mp4"] });
      try {
        const { code } = await second.exited;
        assert.equal(code, 0, second.stderr());
        await assert.rejects(second.waitWindow("main", 500));
      } finally {
        await second.stop();
      }
      await waitFor(async () => (await first.state()).visible, { what: "window main to show again" });
      // The update helper takes no part in the hand-over.
      const helper = await launch({ runtimeDir, args: ["--update-helper"] });
      try {
        await helper.waitWindow();
        assert.equal(helper.child.exitCode, null);
      } finally {
        await helper.stop();
      }
    } finally {
      await first.stop();
    }
  });
});
