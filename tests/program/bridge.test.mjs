import assert from "node:assert/strict";
import { chmodSync, chownSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { execFileSync, spawn } from "node:child_process";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { launch, program, recordingOpener, tempDir, waitFor } from "./harness.mjs";

// The bridge, the window and the single instance are the shell's, the same
// for any page of the application's own, so the program here shows a plain
// one: the interface's idle page, with no backend answering, keeps a core
// busy drawing, and on a busy machine that slowed every step of this file
// down past its time limit.
const plain = { QUORVEL_PROBE_FIXTURE: "plain" };
const pageReady = `document.getElementById("probe") !== null && typeof window.__QUORVEL_SHELL__?.invoke === "function"`;
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The key as the page's own script would hand it to the message channel, if
// the page can see that channel at all; a stand-in when it cannot.
async function keyTheMainWorldSees(app) {
  await app.eval(`(() => {
    window.__seenKey = null;
    const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvel;
    if (channel) {
      const post = channel.postMessage;
      channel.postMessage = function (message) { window.__seenKey = message && message.key; return post.call(this, message); };
    }
    return true;
  })()`);
  assert.deepEqual(await app.invoke("app/version"), { ok: true, value: "0.2.2" });
  return (await app.eval(`window.__seenKey`)) ?? "no key in sight";
}

// What a frame's script gets when it posts a genuine-looking call straight to
// the message channel: "unreachable" when the channel is not there for it.
function postFromFrame(target, key, address) {
  return `(() => {
    const channel = ${target}.webkit && ${target}.webkit.messageHandlers && ${target}.webkit.messageHandlers.quorvel;
    if (!channel) return "unreachable";
    const slot = String(Math.random());
    (window.__framePosts = window.__framePosts || {})[slot] = "pending";
    channel.postMessage({ key: ${JSON.stringify(key)}, cmd: "shell/open", args: { path: ${JSON.stringify(address)} } })
      .then(() => { window.__framePosts[slot] = "answered"; }, () => { window.__framePosts[slot] = "rejected"; });
    return slot;
  })()`;
}

describe("page bridge in the running program", () => {
  let app;
  let opener;
  before(async () => {
    // A stand-in for the desktop's default-handler launcher records what it got.
    opener = recordingOpener(tempDir("quorvel-opener-"));
    app = await launch({ env: { PATH: `${opener.bin}:${process.env.PATH}`, ...plain } });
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
    // A listener still subscribed hears the next one; the removed one, which
    // would have heard it in the same turn, stays silent.
    await app.listen("download-finished");
    await app.emit("download-finished", payload);
    await app.waitForScript(`window.__heard["download-finished"].length === 1`, "the listener still subscribed");
    assert.equal(await app.eval(`window.__events.length`), 1);
  });

  // Only the bridge's own world holds the channel; these post there as a
  // script that got hold of it without the key would.
  test("a message without this process's key gets no answer", async () => {
    await app.evalInBridgeWorld(`(() => {
      window.__forged = "pending";
      window.webkit.messageHandlers.quorvel.postMessage({ key: "guess", cmd: "app/version", args: {} })
        .then(() => { window.__forged = "answered"; }, () => { window.__forged = "rejected"; });
      return true;
    })()`);
    // The genuine bridge still works afterwards; its answer comes after any
    // the forged message would have had.
    assert.deepEqual(await app.invoke("app/version"), { ok: true, value: "0.2.2" });
    assert.equal(await app.evalInBridgeWorld(`window.__forged`), "pending");
  });

  test("forged messages beyond the kept few are let go, so they cost nothing", async () => {
    await app.evalInBridgeWorld(`(() => {
      window.__flood = [];
      for (let i = 0; i < 100; i++) {
        window.__flood.push("pending");
        window.webkit.messageHandlers.quorvel.postMessage({ key: "guess", cmd: "app/version", args: {} })
          .then((v) => { window.__flood[i] = v === undefined ? "let go" : "answered"; },
                () => { window.__flood[i] = "rejected"; });
      }
      return true;
    })()`);
    await waitFor(() => app.evalInBridgeWorld(`window.__flood[0] !== "pending"`), {
      what: "the first forged call to be let go",
    });
    const flood = await app.evalInBridgeWorld(`window.__flood`);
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
      assert.deepEqual(await app.invoke(name, args), { ok: false, error }, JSON.stringify(name));
    }
  });

  test("arguments nested too deeply are refused and the program goes on", async () => {
    // Sent as any script of the page could, past invoke()'s own JSON writer.
    const send = (levels) =>
      app.eval(`(() => {
        const id = 1e9 + ${levels};
        const answers = (window.__deepAnswers = window.__deepAnswers || {});
        document.addEventListener("quorvel-bridge:answer", (event) => {
          const outcome = JSON.parse(event.detail);
          if (outcome.id === id) answers[${levels}] = outcome;
        });
        const detail = '{"id":' + id + ',"cmd":"app/version","args":' + "[".repeat(${levels}) + "]".repeat(${levels}) + "}";
        document.dispatchEvent(new CustomEvent("quorvel-bridge:call", { detail }));
        return true;
      })()`);
    const refused = "invalid args for command `app/version`: the arguments are nested more than 64 levels deep";
    const cases = [
      [64, { ok: true, reply: JSON.stringify("0.2.2") }],
      [65, { ok: false, error: refused }],
      [20000, { ok: false, error: refused }],
    ];
    for (const [levels, expected] of cases) {
      await send(levels);
      const answer = await app.waitForScript(`(window.__deepAnswers || {})[${levels}] ?? null`, `the answer at ${levels} levels`);
      const { id, ...rest } = answer;
      assert.deepEqual(rest, expected, `${levels} levels`);
    }
    assert.deepEqual(await app.invoke("app/version"), { ok: true, value: "0.2.2" });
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

test("a window has one open dialog at a time, however often its page asks", async () => {
  const app = await launch({ env: plain });
  try {
    await app.waitWindow();
    await app.waitForScript(pageReady, "the page");
    await app.eval(`(() => {
      window.__dialogs = [];
      for (let i = 0; i < 18; i++) {
        window.__QUORVEL_SHELL__.invoke("dialog/open", i % 2 ? null : 7)
          .then((value) => window.__dialogs.push({ ok: true, value }), (error) => window.__dialogs.push({ ok: false, error }));
      }
      return true;
    })()`);
    await app.waitForScript(`window.__dialogs.length >= 17`, "the calls to be answered");
    await settle(500);
    const refused = { ok: false, error: "a dialog is already open in this window" };
    assert.deepEqual(await app.eval(`window.__dialogs`), Array(17).fill(refused));
  } finally {
    await app.stop();
  }
});

describe("who can reach the message channel", () => {
  let server;
  let app;
  let opener;
  before(async () => {
    opener = recordingOpener(tempDir("quorvel-opener-"));
    server = http.createServer((request, response) => {
      const url = new URL(request.url, "http://127.0.0.1");
      const port = server.address().port;
      response.writeHead(200, { "Content-Type": "text/html" });
      if (url.pathname === "/top.html") {
        // A foreign page that holds a frame of yet another origin.
        response.end(`<!doctype html><body><script>
          window.__results = [];
          window.addEventListener("message", (event) => window.__results.push(event.data));
        </script><iframe src="http://localhost:${port}/inner.html${url.search}"></iframe></body>`);
      } else {
        response.end(`<!doctype html><body><script>
          const key = new URLSearchParams(location.search).get("key");
          const report = (what) => parent.postMessage(what, "*");
          const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvel;
          if (!channel) report("unreachable");
          else channel.postMessage({ key, cmd: "shell/open", args: { path: "https://example.com/from-foreign-frame" } })
            .then(() => report("answered"), () => report("rejected"));
        </script></body>`);
      }
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    app = await launch({ env: { PATH: `${opener.bin}:${process.env.PATH}`, ...plain } });
    await app.waitWindow();
    await app.waitForScript(pageReady, "the page");
  });
  after(async () => {
    await app?.stop();
    server?.close();
  });

  test("frames inside the app's page cannot call the shell, its own script still can", async () => {
    const key = await keyTheMainWorldSees(app);
    await app.eval(`(() => {
      for (const [id, source] of [["blank-frame", null], ["srcdoc-frame", "<p>inside</p>"]]) {
        const frame = document.createElement("iframe");
        frame.id = id;
        if (source !== null) frame.srcdoc = source;
        document.body.appendChild(frame);
      }
      return true;
    })()`);
    await app.waitForScript(`document.getElementById("srcdoc-frame").contentDocument.querySelector("p") !== null`, "the frames");
    const outcomes = [];
    for (const id of ["blank-frame", "srcdoc-frame"]) {
      const frame = `document.getElementById(${JSON.stringify(id)}).contentWindow`;
      outcomes.push([id, await app.eval(postFromFrame(frame, key, `https://example.com/from-${id}`))]);
    }
    await settle(800);
    for (const [id, outcome] of outcomes) {
      const result = outcome === "unreachable" ? outcome : await app.eval(`window.__framePosts[${JSON.stringify(outcome)}]`);
      assert.ok(["unreachable", "pending"].includes(result), `${id}: ${result}`);
    }
    assert.equal(opener.opened(), "");
    assert.deepEqual(await app.invoke("app/version"), { ok: true, value: "0.2.2" });
  });

  test("a foreign page and its frames do not see the channel", async () => {
    const key = await keyTheMainWorldSees(app);
    const top = `http://127.0.0.1:${server.address().port}/top.html?key=${encodeURIComponent(key)}`;
    await app.navigate(top);
    await app.waitForScript(`Array.isArray(window.__results) && window.__results.length === 1`, "the foreign frame");
    assert.deepEqual(await app.eval(`window.__results`), ["unreachable"]);
    assert.equal(await app.eval(postFromFrame("window", key, "https://example.com/from-foreign-page")), "unreachable");
    await settle(500);
    assert.equal(opener.opened(), "");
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
    const app = await launch({ env: { HOME: home, XDG_CONFIG_HOME: config, ...plain } });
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
  // A hidden window main that shows again is how a hand-over is seen.
  const hideMain = async (first) => {
    await first.hide();
    assert.equal((await first.state()).visible, false);
  };
  const mainShowsAgain = (first, what = "window main to show again") => waitFor(async () => (await first.state()).visible, { what });

  // Runs `body` with a running copy whose window main is hidden; ends the
  // copy and removes its runtime folder.
  async function withHiddenMain(body) {
    const runtimeDir = tempDir("quorvel-runtime-");
    const first = await launch({ runtimeDir, env: plain });
    try {
      await first.waitWindow();
      await first.waitForScript(pageReady, "the page");
      await hideMain(first);
      await body(first, runtimeDir);
    } finally {
      await first.stop();
      rmSync(runtimeDir, { recursive: true, force: true });
    }
  }

  test("a second launch whose argument or working folder is not UTF-8 still hands over", async () => {
    const runtimeDir = tempDir("quorvel-runtime-");
    const base = tempDir("quorvel-bytes-");
    const first = await launch({ runtimeDir, env: plain });
    try {
      await first.waitWindow();
      await first.waitForScript(pageReady, "the page");
      // Node hands a program texts only: the shell makes the bytes.
      const cases = [
        ["an argument", `exec "$SHELL_UNDER_TEST" "$(printf '/tmp/clip-\\377\\376.mp4')"`],
        ["a working folder", `d=$(printf '%s/dir-\\351' "$BYTES_BASE") && mkdir "$d" && cd "$d" && exec "$SHELL_UNDER_TEST"`],
      ];
      for (const [what, script] of cases) {
        await hideMain(first);
        const second = await launch({
          runtimeDir,
          executable: "/bin/sh",
          args: ["-c", script],
          env: { SHELL_UNDER_TEST: program, BYTES_BASE: base, ...plain },
        });
        try {
          const { code, signal } = await second.exited;
          assert.deepEqual({ code, signal }, { code: 0, signal: null }, `${what}: ${second.stderr()}`);
        } finally {
          await second.stop();
        }
        await mainShowsAgain(first, `window main to show again after ${what}`);
      }
    } finally {
      await first.stop();
      rmSync(base, { recursive: true, force: true });
      rmSync(runtimeDir, { recursive: true, force: true });
    }
  });

  // Over the 1 MiB the running copy reads in one line: the second copy used
  // to be dropped without an answer and opened a second full window.
  test("a second launch with 1.5 MB of arguments opens no second window and brings window main back", async () => {
    await withHiddenMain(async (first, runtimeDir) => {
      // One argument may hold at most 128 KiB on Linux; a control character
      // travels as six bytes in the line: two arguments of 125 KiB of them
      // make a line of 1.5 MB.
      const args = Array.from({ length: 2 }, () => "\x01".repeat(125 * 1024));
      const second = await launch({ runtimeDir, args, env: plain });
      try {
        // A second window would keep the copy running: whichever comes first.
        const outcome = await Promise.race([
          second.exited.then(() => "exited"),
          second.waitWindow("main", 120_000).then(() => "a second window", () => "exited"),
        ]);
        assert.equal(outcome, "exited", second.stderr());
        const { code } = await second.exited;
        assert.equal(code, 0, second.stderr());
      } finally {
        await second.stop();
      }
      await mainShowsAgain(first);
    });
  });

  // Where the usual place for the key cannot be used, and whatever the
  // environment of each launch, the copies of one user and data folder meet
  // in a private place: the second launch is handed over.
  describe("whatever the folders", () => {
    const key = `app.quorvel.desktop-${process.getuid()}`;
    const privateRuntime = (tmp) => {
      const runtime = path.join(tmp, "runtime");
      mkdirSync(runtime, { mode: 0o700 });
      chmodSync(runtime, 0o700);
      return runtime;
    };
    // No runtime folder in the environment at all, as in a start from a
    // scheduler or a script.
    const noRuntime = { env: { XDG_RUNTIME_DIR: undefined } };
    // A process that prepares something, says "ready" and then stays until
    // `end` closes its input: the holder of a mount namespace or of a lock.
    const standBy = async (command, args) => {
      const holder = spawn(command, args, { stdio: ["pipe", "pipe", "pipe"] });
      let said = "";
      holder.stderr.on("data", (chunk) => (said += chunk));
      const ended = new Promise((resolve) => holder.on("exit", resolve));
      const ready = await new Promise((resolve) => {
        holder.stdout.on("data", (chunk) => chunk.toString().includes("ready") && resolve(true));
        ended.then(() => resolve(false));
      });
      assert.ok(ready, `${command}: ${said}`);
      return {
        pid: holder.pid,
        end: async () => {
          holder.stdin.end();
          await ended;
        },
      };
    };
    // `folder` on a small file system of its own (tmpfs `options`), which
    // `spoil`, a shell script given the folder as $1 and `more` after it,
    // then fills. It is mounted in a mount namespace of its own, which the
    // copies are started into and which goes with them.
    const onSmallFileSystem = async (folder, options, spoil, ...more) => {
      mkdirSync(folder, { recursive: true });
      const holder = await standBy("unshare", [
        "--mount", "--propagation", "private", "--", "sh", "-c",
        `umask 077 && mount -t tmpfs -o ${options},mode=0700 quorvel-full "$1" || exit 1\n${spoil}\n` +
          "echo ready && exec cat >/dev/null",
        "sh", folder, ...more,
      ]);
      return { executable: "nsenter", args: [`--target=${holder.pid}`, "--mount", "--", program], end: holder.end };
    };
    // A runtime folder with no inode left but for its lock file.
    const fullRuntime = async (tmp) => {
      const runtime = path.join(tmp, "full-runtime");
      const { end, ...into } = await onSmallFileSystem(
        runtime,
        "nr_inodes=2",
        '(: > "$1/$2") || exit 1\n' +
          'if (: > "$1/one-more") 2>/dev/null; then echo "$1 is not full" >&2; exit 1; fi',
        `${key}.lock`,
      );
      const start = { runtimeDir: runtime, ...into };
      return {
        first: start,
        second: start,
        logged:
          `[shell] the single-instance socket cannot be made in ${runtime}: ` +
          "No space left on device (os error 28); trying the next place",
        end,
      };
    };
    // The program's data folder with no byte left, as on a full disk; both
    // launches share a runtime folder.
    const fullData = async (tmp, dataHome) => {
      const { end, ...into } = await onSmallFileSystem(
        path.join(dataHome, "app.quorvel.desktop"),
        "size=4k",
        'cat /dev/zero > "$1/filler" 2>/dev/null\n' +
          'if (printf x > "$1/one-more") 2>/dev/null; then echo "$1 is not full" >&2; exit 1; fi\n' +
          'rm -f "$1/one-more"',
      );
      const start = { runtimeDir: privateRuntime(tmp), ...into };
      return { first: start, second: start, end };
    };
    // The data folder's lock held by a process that is not the program,
    // with `line` in it; both launches share a runtime folder.
    const heldDataLock = (line, held) => async (tmp, dataHome) => {
      const folder = path.join(dataHome, "app.quorvel.desktop", "instance");
      mkdirSync(folder, { recursive: true, mode: 0o700 });
      chmodSync(folder, 0o700);
      writeFileSync(path.join(folder, "instance.lock"), line(tmp));
      const { end } = await standBy("flock", [
        "--nonblock", path.join(folder, "instance.lock"), "sh", "-c", "echo ready && exec cat >/dev/null",
      ]);
      const start = { runtimeDir: privateRuntime(tmp) };
      const logged = `[shell] the single-instance lock in ${folder} ${held}; trying the next place`;
      return { first: start, second: start, logged, end };
    };
    const noAddress = "is held, but not with an address this copy can use";
    const noCopyThere = "is held, but the copy at its address cannot be reached";
    const places = [
      ["the temporary folder's key folder belongs to another user", (tmp) => {
        mkdirSync(path.join(tmp, key));
        chownSync(path.join(tmp, key), 65534, 65534);
        return "";
      }],
      ["the temporary folder's key folder is open to all (0777)", (tmp) => {
        mkdirSync(path.join(tmp, key));
        chmodSync(path.join(tmp, key), 0o777);
        return "";
      }],
      ["the runtime folder's path is too long for a socket", (tmp) => {
        const deep = path.join(tmp, ...Array.from({ length: 6 }, () => "r".repeat(20)));
        mkdirSync(deep, { recursive: true, mode: 0o700 });
        return deep;
      }],
      ["the lock path in the runtime folder is a folder", (tmp) => {
        const runtime = path.join(tmp, "runtime");
        mkdirSync(path.join(runtime, `${key}.lock`), { recursive: true, mode: 0o700 });
        chmodSync(runtime, 0o700);
        return runtime;
      }],
      // A desktop launch and one from a terminal, a script or a scheduler.
      ["a first launch with a runtime folder, a second without", (tmp) => ({
        first: { runtimeDir: privateRuntime(tmp) },
        second: noRuntime,
      })],
      ["a first launch without a runtime folder, a second with one", (tmp) => ({
        first: noRuntime,
        second: { runtimeDir: privateRuntime(tmp) },
      })],
      ["a full runtime folder holding a lock", fullRuntime],
      // Where the data folder's lock cannot say where the first copy
      // listens, the second finds it through the runtime folder's.
      ["the data folder on a full file system", fullData],
      ["the data lock held by another process, with no line in it", heldDataLock(() => "", noAddress)],
      ["the data lock held by another process, naming a FIFO", heldDataLock((tmp) => {
        execFileSync("mkfifo", [path.join(tmp, "fifo")]);
        return `${path.join(tmp, "fifo")}\n`;
      }, noCopyThere)],
      ["the data lock held by another process, naming a regular file", heldDataLock((tmp) => {
        writeFileSync(path.join(tmp, "file"), "");
        return `${path.join(tmp, "file")}\n`;
      }, noCopyThere)],
      ["the data lock held by another process, naming a path of 4,000 bytes",
        heldDataLock(() => `/${"a".repeat(3999)}\n`, noAddress)],
      ["the data lock held by another process, with no line end",
        heldDataLock((tmp) => path.join(tmp, "x.sock"), noAddress)],
      ["the data lock held by another process, with a NUL in its line",
        heldDataLock((tmp) => `${path.join(tmp, "x")}\0y.sock\n`, noAddress)],
    ];
    for (const [what, prepare] of places) {
      test(`${what}: a second launch exits 0 and opens no second window`, { skip: process.getuid() !== 0 && "needs root" }, async () => {
        const tmp = tempDir("quorvel-places-");
        const shared = path.join(tmp, "shared");
        mkdirSync(shared);
        const dataHome = path.join(tmp, "data");
        const setting = await prepare(shared, dataHome);
        const { first: firstWith, second: secondWith, logged, end } =
          typeof setting === "string" ? { first: { runtimeDir: setting }, second: { runtimeDir: setting } } : setting;
        const start = (options) => launch({ dataHome, ...options, env: { TMPDIR: shared, ...plain, ...options.env } });
        const first = await start(firstWith);
        try {
          await first.waitWindow();
          await first.waitForScript(pageReady, "the page");
          await hideMain(first);
          const second = await start(secondWith);
          try {
            const outcome = await Promise.race([
              second.exited.then(() => "exited"),
              second.waitWindow("main", 120_000).then(() => "a second window", () => "exited"),
            ]);
            assert.equal(outcome, "exited", second.stderr());
            assert.deepEqual(await second.exited, { code: 0, signal: null }, second.stderr());
          } finally {
            await second.stop();
          }
          await mainShowsAgain(first);
          if (logged) {
            const log = readFileSync(path.join(dataHome, "app.quorvel.desktop", "backend-stderr.log"), "utf8");
            assert.ok(log.split("\n").includes(logged), log);
          }
        } finally {
          await first.stop();
          await end?.();
          rmSync(tmp, { recursive: true, force: true });
        }
      });
    }
  });

  test("a second launch hands over, exits 0 and brings window main back", async () => {
    await withHiddenMain(async (first, runtimeDir) => {
      const second = await launch({ runtimeDir, args: ["--some-file", "x.mp4"], env: plain });
      try {
        const { code } = await second.exited;
        assert.equal(code, 0, second.stderr());
        await assert.rejects(second.waitWindow("main", 500));
      } finally {
        await second.stop();
      }
      await mainShowsAgain(first);
      // The update helper takes no part in the hand-over.
      const helper = await launch({ runtimeDir, args: ["--update-helper"], env: plain });
      try {
        await helper.waitWindow();
        assert.equal(helper.child.exitCode, null);
      } finally {
        await helper.stop();
      }
    });
  });
});
