// Starts the real program (with its test probe) and talks to the probe over
// a Unix socket: one JSON object per line each way.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import {
  appendFileSync, chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync,
} from "node:fs";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";

export const program = process.env.QUORVEL_PROGRAM;
export const shippedProgram = process.env.QUORVEL_SHIPPED_PROGRAM;

// Folders a test made go when its file's process ends, after every test has
// stopped what it started, so a test that fails half-way leaves none behind.
const madeFolders = [];
process.on("exit", () => {
  for (const dir of madeFolders) {
    try {
      rmSync(dir, { recursive: true, force: true });
    } catch {
      // Something still writes there; a later clean of the temporary folder takes it.
    }
  }
});

export function tempDir(prefix = "quorvel-test-") {
  const dir = mkdtempSync(path.join(os.tmpdir(), prefix));
  madeFolders.push(dir);
  return dir;
}

// A process's name, state and parent, from /proc; null once it has gone.
// The name is cut at the last ")", as a name may hold one itself.
function processStat(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const close = stat.lastIndexOf(")");
    const [state, ppid] = stat.slice(close + 2).split(" ");
    return { name: stat.slice(stat.indexOf("(") + 1, close), state, ppid: Number(ppid) };
  } catch {
    return null;
  }
}

// Whether a process runs: a zombie waiting for its parent does not count.
export function running(pid) {
  const stat = processStat(pid);
  return stat !== null && stat.state !== "Z";
}

// Processes running the program file at `file` (its current one, not one
// that was replaced), other than `except`.
export function runningFrom(file, except) {
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name) && Number(name) !== except)
    .filter((pid) => {
      try {
        return readlinkSync(`/proc/${pid}/exe`) === file;
      } catch {
        return false;
      }
    })
    .map(Number);
}

// The running processes of the web engine's program `name` (such as
// WebKitWebProcess, which runs pages, or WebKitNetworkProcess, which
// fetches) that the program `parent` started.
export function engineProcesses(parent, name) {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .filter((pid) => {
      const stat = processStat(pid);
      if (stat === null || stat.state === "Z" || stat.ppid !== parent) return false;
      try {
        const [program] = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
        return path.basename(program) === name;
      } catch {
        return false;
      }
    })
    .map(Number);
}

// The web-content processes the program `parent` started.
export const webProcesses = (parent) => engineProcesses(parent, "WebKitWebProcess");

// Processes whose environment holds `entry` (NAME=value) exactly: what a
// program started, and what those started in turn, inherit it.
export function runningWith(entry) {
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes(entry);
      } catch {
        return false;
      }
    })
    .map(Number)
    .filter(running);
}

// Ends every process whose environment holds `entry` and waits until none
// is left, so nothing writes into a folder the caller removes next.
export async function endAllWith(entry, what = "the processes a test started") {
  await waitFor(
    () => {
      const left = runningWith(entry);
      for (const pid of left) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // already gone
        }
      }
      return left.length === 0;
    },
    { timeout: 60_000, interval: 50, what: `${what} to end` },
  );
}

// True when nothing listens on the loopback port: a test that needs the
// fixed backend port checks first, so a leftover backend fails it plainly.
export function portIsFree(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once("error", () => resolve(false));
    server.listen(port, "127.0.0.1", () => server.close(() => resolve(true)));
  });
}

// Page scripts for evaluate: whether a text shows; a click on the enabled
// element whose text is `label` (false when there is none), among `selector`
// matches within the `within` expression, the text compared exactly, by
// "includes" or by "start"; and typing a value the way a person does, so
// React's own handlers run (it follows the value setter of the element's
// prototype and an input event; `leave` also sends the focus away).
export const visibleText = (text) => `document.body.innerText.includes(${JSON.stringify(text)})`;
export const clickButton = (label, { within = "document", selector = "button", match = "exact" } = {}) => {
  const test = { exact: "text === wanted", includes: "text.includes(wanted)", start: "text.startsWith(wanted)" }[match];
  return `(() => {
  const root = ${within};
  const wanted = ${JSON.stringify(label)};
  const found = root && [...root.querySelectorAll(${JSON.stringify(selector)})].find((element) => {
    // A button's words as read out: a label kept in place but hidden does not count.
    const copy = element.cloneNode(true);
    copy.querySelectorAll('[aria-hidden="true"]').forEach((hidden) => hidden.remove());
    const text = copy.textContent.trim();
    return ${test};
  });
  if (!found || found.disabled) return false;
  found.click();
  return true;
})()`;
};
export const typeIntoElement = (element, text, { leave = false } = {}) => `(() => {
  const input = ${element};
  if (!input) return false;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, ${JSON.stringify(text)});
  input.dispatchEvent(new Event("input", { bubbles: true }));
  ${leave ? 'input.dispatchEvent(new FocusEvent("focusout", { bubbles: true }));' : ""}
  return true;
})()`;
export const typeInto = (selector, text, options) => typeIntoElement(`document.querySelector(${JSON.stringify(selector)})`, text, options);

// A port on 127.0.0.1 that was free a moment ago, picked below 32768, where
// the system hands out no source ports for outgoing connections: another
// test's connect cannot take it before the program listens.
export async function freePort() {
  const tryPort = (port) =>
    new Promise((resolve) => {
      const server = net.createServer();
      server.on("error", () => resolve(null));
      server.listen(port, "127.0.0.1", () => {
        const bound = server.address().port;
        server.close(() => resolve(bound));
      });
    });
  for (let attempt = 0; attempt < 200; attempt++) {
    const port = await tryPort(20000 + Math.floor(Math.random() * 12768));
    if (port !== null) return port;
  }
  const port = await tryPort(0);
  if (port === null) throw new Error("no free port on 127.0.0.1");
  return port;
}

// Whether a backend answers its health request on the port.
export function healthy(port) {
  return new Promise((resolve) => {
    const request = http.get({ host: "127.0.0.1", port, path: "/api/health", timeout: 1000 }, (response) => {
      let body = "";
      response.on("data", (chunk) => (body += chunk));
      response.on("end", () => resolve(body.includes('"runtime_kind"')));
    });
    request.on("error", () => resolve(false));
    request.on("timeout", () => request.destroy());
  });
}

// Whether an ffmpeg started under this test process runs: the stand-in
// backend makes its media (clip cuts, thumbnails, burned caption frames) on
// first use, and on a machine shared with other work one such run has taken
// many seconds. Each run is bounded by the stand-in itself.
export function makingMedia() {
  const parentOf = new Map();
  const ffmpegs = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const stat = processStat(name);
    if (stat === null || stat.state === "Z") continue;
    parentOf.set(Number(name), stat.ppid);
    if (stat.name === "ffmpeg") ffmpegs.push(Number(name));
  }
  return ffmpegs.some((pid) => {
    for (let at = parentOf.get(pid); at !== undefined && at > 1; at = parentOf.get(at)) if (at === process.pid) return true;
    return false;
  });
}

// A step starts only once the media the page asked for has been made. The
// stand-in makes it on first use, which a backend serving its files does
// not; meanwhile each request for it holds one of the browser's few
// connections to the backend, and the page's own bounded reads and commands
// wait behind them until they fail. Each ffmpeg run is bounded by the
// stand-in; the whole wait by MEDIA_GRACE_MS.
async function mediaMade(what) {
  const started = Date.now();
  while (makingMedia()) {
    if (Date.now() - started > MEDIA_GRACE_MS) throw new Error(`the stand-in still made media after ${MEDIA_GRACE_MS / 1000} s, before ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const waited = Date.now() - started;
  if (waited > 5000) noteLongWait(`waited ${(waited / 1000).toFixed(1)} s for the stand-in's media before ${what}`);
}

// A wait that went past its bound and passed leaves no failure to read, so
// it is told on the error stream and, for a whole run, in
// test-results/program-long-waits.log.
function noteLongWait(line) {
  const test = path.basename(process.argv[1] ?? "");
  console.error(line);
  if (!process.env.QUORVEL_BUILD_DIR) return;
  try {
    const log = path.join(process.env.QUORVEL_BUILD_DIR, "test-results", "program-long-waits.log");
    mkdirSync(path.dirname(log), { recursive: true });
    appendFileSync(log, `${test}: ${line}\n`);
  } catch {
    // the note is only a help
  }
}

// Waits until `predicate` gives a truthy value. `timeout` bounds the step
// itself: time past it while the stand-in still makes media is the
// stand-in's, so the wait goes on (up to MEDIA_GRACE_MS more in all), and
// the step gets a fresh `timeout` capped at half a minute once it is done.
const MEDIA_GRACE_MS = 240_000;
export function waitFor(predicate, { timeout = 60_000, interval = 100, what = "condition" } = {}) {
  const started = Date.now();
  let deadline = started + timeout;
  const overdue = () => {
    if (Date.now() <= deadline) return false;
    if (Date.now() < started + timeout + MEDIA_GRACE_MS && makingMedia()) {
      deadline = Date.now() + Math.min(timeout, 30_000);
      return false;
    }
    return true;
  };
  return new Promise((resolve, reject) => {
    const tick = async () => {
      let value;
      try {
        value = await predicate();
      } catch (error) {
        value = undefined;
        if (overdue()) return reject(error);
      }
      if (value) {
        if (deadline > started + timeout) noteLongWait(`waited ${((Date.now() - started) / 1000).toFixed(1)} s for ${what}, past its bound while the stand-in made media`);
        return resolve(value);
      }
      if (overdue()) return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(tick, interval);
    };
    tick();
  });
}

// Posts JSON to a stand-in's address and returns its JSON answer.
export async function postJson(address, body) {
  const answer = await fetch(address, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
    signal: AbortSignal.timeout(10_000),
  });
  assert.ok(answer.ok, `${new URL(address).pathname} answered ${answer.status}`);
  return answer.json();
}

// Moves the stand-in backend's clock a second at a time until the page shows
// what `script` looks for: its jobs step on that clock, the pages poll each second.
export async function advanceUntil(app, backend, script, what) {
  await waitFor(
    async () => {
      if (await app.eval(script)) return true;
      await postJson(`${backend}/__control/advance`, { ms: 1000 });
      return false;
    },
    { timeout: 90_000, interval: 500, what },
  );
}

// A stand-in for the desktop's default-handler launcher in `folder`/bin that
// records each address it gets; put `bin` first on the program's PATH.
export function recordingOpener(folder) {
  const bin = path.join(folder, "bin");
  mkdirSync(bin, { recursive: true });
  const record = path.join(folder, "opened.txt");
  writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${record}'\n`);
  chmodSync(path.join(bin, "xdg-open"), 0o755);
  return { bin, opened: () => (existsSync(record) ? readFileSync(record, "utf8") : "") };
}

export async function launch({ args = [], env = {}, argv0, dataHome, runtimeDir, executable = program } = {}) {
  const dir = tempDir();
  const socketPath = path.join(dir, "probe.sock");
  const windows = [];
  const pending = new Map();
  let nextId = 1;
  let connection;
  // A program started by the one launched here (the update helper, the
  // program it relaunches) inherits the probe's address and connects in its
  // turn; requests go to the latest one. Each entry: { socket, windows }.
  const programs = [];
  const windowWaiters = [];

  const server = net.createServer((socket) => {
    connection = socket;
    const program = { socket, windows: [] };
    programs.push(program);
    let buffered = "";
    socket.setEncoding("utf8");
    socket.on("data", (chunk) => {
      buffered += chunk;
      let newline;
      while ((newline = buffered.indexOf("\n")) >= 0) {
        const message = JSON.parse(buffered.slice(0, newline));
        buffered = buffered.slice(newline + 1);
        if (message.event === "window") {
          windows.push(message.label);
          program.windows.push(message.label);
          windowWaiters.splice(0).forEach((wake) => wake());
        } else if (pending.has(message.id)) {
          const { resolve, reject } = pending.get(message.id);
          pending.delete(message.id);
          if (message.ok) resolve(message.value);
          else reject(new Error(message.error));
        }
      }
    });
    // A program that ends cannot answer what it was asked.
    socket.on("error", () => {});
    socket.on("close", () => {
      for (const [id, entry] of pending) {
        if (entry.socket !== socket) continue;
        pending.delete(id);
        entry.reject(new Error("the program went away"));
      }
    });
  });
  await new Promise((resolve) => server.listen(socketPath, resolve));

  const child = spawn(executable, args, {
    argv0,
    env: {
      ...process.env,
      XDG_DATA_HOME: dataHome ?? path.join(dir, "data"),
      XDG_RUNTIME_DIR: runtimeDir ?? dir,
      // No accessibility bus: its launcher outlives the program and would
      // hold the program's output pipes open.
      NO_AT_BRIDGE: "1",
      // Nor a session bus: without one, GLib would start a bus daemon that
      // outlives the test and keeps its output pipes open.
      DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/quorvel-test-bus",
      QUORVEL_PROBE_SOCKET: socketPath,
      ...env,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk) => (stderr += chunk));
  child.stdout.resume();
  // Once the program has ended, every request it can no longer answer fails
  // instead of waiting forever.
  let ended = null;
  const exited = new Promise((resolve) => {
    const end = (error, outcome) => {
      ended = error;
      for (const { reject } of pending.values()) reject(ended);
      pending.clear();
      resolve(outcome);
    };
    child.on("exit", (code, signal) => end(new Error(`the program ended (code ${code}, signal ${signal}); stderr: ${stderr}`), { code, signal }));
    // A program that could not be started never exits: without this, ending
    // the test would wait for it until the file's time limit.
    child.on("error", (error) => end(new Error(`the program could not be started: ${error.message}`), { code: null, signal: null, error }));
  });

  const request = (op, params = {}) => {
    if (!connection) return Promise.reject(new Error("the probe is not connected"));
    if (ended && connection === programs[0]?.socket) return Promise.reject(ended);
    if (connection.destroyed) return Promise.reject(new Error("the program went away"));
    const id = nextId++;
    const socket = connection;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject, socket });
      connection.write(JSON.stringify({ id, op, ...params }) + "\n");
    });
  };

  // The stand-in's last requests, one line each, with a run of the same
  // answered request (the frame's polls) as one line: the request that
  // matters is rarely the last.
  const lastRequests = (asked) => {
    const seconds = (ms) => (typeof ms === "number" ? (ms / 1000).toFixed(1) : "?");
    const runs = [];
    for (const r of asked) {
      const outcome = r.status ?? (r.cut ? "cut" : (r.error ?? (r.closedAt !== undefined ? "given up unanswered" : "not answered yet")));
      const key = `${r.method} ${r.path} -> ${outcome}`;
      const last = runs.at(-1);
      if (last?.key === key && r.status !== undefined) {
        last.count += 1;
        last.to = r.at;
      } else {
        const ended = r.answeredAt ?? r.closedAt;
        runs.push({ key, count: 1, from: r.at, to: r.at, took: ended === undefined ? null : ended - r.at });
      }
    }
    return runs.slice(-20).map(({ key, count, from, to, took }) =>
      count > 1
        ? `  ${seconds(from)}–${seconds(to)} ${key} ×${count}`
        : `  ${seconds(from)} ${key}${took === null ? "" : ` in ${seconds(took)} s`}`,
    );
  };

  // What a step that ran out of time left behind, for its failure to tell:
  // the page's words, a picture of the window, and the stand-in's last requests.
  const backendPort = env.QUORVEL_TEST_BACKEND_PORT;
  const within = (promise) => Promise.race([promise, new Promise((_, fail) => setTimeout(() => fail(new Error("no answer")), 5000))]);
  const whatWasSeen = async (what) => {
    const lines = [];
    try {
      const text = await within(request("eval", { script: `document.body.innerText.replace(/\\s+/g, " ").slice(0, 800)` }));
      lines.push(`the page said: ${text}`);
    } catch (error) {
      lines.push(`the page could not be read: ${error.message}`);
    }
    if (process.env.QUORVEL_BUILD_DIR) {
      const shot = path.join(process.env.QUORVEL_BUILD_DIR, "test-results", "program-failures", `${what.replace(/[^\w-]+/g, "-").slice(0, 80)}.png`);
      try {
        mkdirSync(path.dirname(shot), { recursive: true });
        await within(request("screenshot", { path: shot, window: "main" }));
        lines.push(`the window: ${shot}`);
      } catch {
        // no window to take
      }
    }
    if (backendPort) {
      try {
        const asked = await (await fetch(`http://127.0.0.1:${backendPort}/__control/requests`, { signal: AbortSignal.timeout(5000) })).json();
        lines.push("the stand-in's last requests (s since it started):", ...lastRequests(asked));
      } catch (error) {
        lines.push(`the stand-in's requests could not be read: ${error.message}`);
      }
    }
    return `\n${lines.join("\n")}`;
  };

  return {
    child,
    exited,
    stderr: () => stderr,
    async waitWindow(label = "main", timeout = 60_000) {
      const deadline = Date.now() + timeout;
      while (!windows.includes(label)) {
        if (Date.now() > deadline || child.exitCode !== null || child.signalCode !== null) {
          throw new Error(`no window ${label}; ${ended ? ended.message : `stderr: ${stderr}`}`);
        }
        await Promise.race([
          new Promise((wake) => windowWaiters.push(wake)),
          new Promise((wake) => setTimeout(wake, 200)),
        ]);
      }
    },
    // Waits until the `count`-th program to connect (the launched one is the
    // first) has reported its window.
    async waitProgram(count, label = "main", timeout = 90_000) {
      const deadline = Date.now() + timeout;
      while (!programs[count - 1]?.windows.includes(label)) {
        if (Date.now() > deadline) throw new Error(`no window ${label} from program ${count}; stderr: ${stderr}`);
        await Promise.race([
          new Promise((wake) => windowWaiters.push(wake)),
          new Promise((wake) => setTimeout(wake, 200)),
        ]);
      }
    },
    eval: (script, window = "main") => request("eval", { script, window }),
    // Runs a script beside the bridge's own, where the message channel is.
    evalInBridgeWorld: (script, window = "main") => request("eval", { script, window, world: "bridge" }),
    state: (window = "main") => request("state", { window }),
    close: (window = "main") => request("close", { window }),
    // A broken invariant met on the program's event-loop thread.
    fault: () => request("fault"),
    screenshot: (file, window = "main") => request("screenshot", { path: file, window }),
    // Gives the window this size, below the program's smallest one too.
    resize: (width, height, window = "main") => request("resize", { width, height, window }),
    hide: (window = "main") => request("hide", { window }),
    // Presses keys as the keyboard does: names ("Tab") or single characters.
    keys: (keys, window = "main") => request("keys", { keys, window }),
    // Asks the window to go to an address; answers the address it reports at once.
    navigate: (url, window = "main") => request("navigate", { url, window }),
    emit: (event, payload) => request("emit", { event, payload }),
    // Calls the page bridge from inside the page and waits for its answer:
    // { ok: true, value } or { ok: false, error }.
    async invoke(name, args, { timeout = 60_000 } = {}) {
      const slot = `r${nextId++}`;
      await request("eval", {
        script: `(() => {
          const slots = (window.__probeAnswers = window.__probeAnswers || {});
          window.__QUORVEL_SHELL__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args ?? {})}).then(
            (value) => { slots[${JSON.stringify(slot)}] = { ok: true, value }; },
            (error) => { slots[${JSON.stringify(slot)}] = { ok: false, error }; });
          return true;
        })()`,
      });
      // Read back as JSON text: values handed out of the page lose the
      // order of their keys.
      const text = await waitFor(
        () => request("eval", { script: `JSON.stringify((window.__probeAnswers || {})[${JSON.stringify(slot)}] ?? null)` })
          .then((answer) => (answer === "null" ? null : answer)),
        { timeout, what: `the answer to ${name}` },
      );
      return JSON.parse(text);
    },
    // Subscribes the page to an event; its payloads gather in
    // window.__heard[event].
    async listen(event) {
      await request("eval", {
        script: `(() => {
          const heard = (window.__heard = window.__heard || {});
          heard[${JSON.stringify(event)}] = [];
          window.__QUORVEL_SHELL__.listen(${JSON.stringify(event)}, (p) => heard[${JSON.stringify(event)}].push(p))
            .then(() => { heard[${JSON.stringify(event)}].listening = true; });
          return true;
        })()`,
      });
      await waitFor(() => request("eval", { script: `window.__heard[${JSON.stringify(event)}].listening === true` }), {
        what: `the subscription to ${event}`,
      });
    },
    async waitForScript(script, what, timeout = 60_000) {
      try {
        await mediaMade(what);
        return await waitFor(() => request("eval", { script }), { timeout, what });
      } catch (error) {
        error.message += await whatWasSeen(what);
        throw error;
      }
    },
    // Ends the program and everything it started (its web processes, its
    // backend, a program it relaunched, and theirs), and waits for all.
    async stop() {
      const startedBy = `QUORVEL_PROBE_SOCKET=${socketPath}`;
      const endedByItself = child.exitCode !== null || child.signalCode !== null;
      if (!endedByItself) child.kill("SIGKILL");
      await exited;
      // After a program ends by itself, its web view's processes finish what
      // they write (local storage among it) and then leave; only what is
      // still there after that is ended.
      if (endedByItself) {
        await waitFor(() => runningWith(startedBy).length === 0, { timeout: 20_000, what: "the web view's processes" }).catch(
          () => {},
        );
      }
      await endAllWith(startedBy, "what the program started");
      child.stdout.destroy();
      child.stderr.destroy();
      server.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A script that keeps, in window.__errors, what the page throws or logs as
// an error from now on (once per document), so a test whose page goes wrong
// can say why.
export const recordPageErrors = `(() => {
  if (window.__errors) return true;
  window.__errors = [];
  addEventListener("error", (e) => window.__errors.push(String(e.message || e.error)));
  addEventListener("unhandledrejection", (e) => window.__errors.push(String(e.reason && (e.reason.stack || e.reason))));
  const original = console.error;
  console.error = (...args) => { window.__errors.push(args.map(String).join(" ").slice(0, 2000)); original(...args); };
  return true;
})()`;

// A page state that lasts only a while (a toast that closes by itself) is
// caught by an observer in the page, set up before the action that brings
// it: polling from outside can miss it on a busy machine. `seen(what)` waits
// until `condition` (a script) has held once since.
export async function watchFor(app, condition) {
  const name = `w${Math.random().toString(36).slice(2)}`;
  await app.eval(`(() => {
    const seen = (window.__seen = window.__seen || {});
    seen.${name} = false;
    const observer = new MutationObserver(() => check());
    const check = () => {
      if (seen.${name} || !(${condition})) return;
      seen.${name} = true;
      observer.disconnect();
    };
    observer.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
    check();
    return true;
  })()`);
  return { seen: (what) => app.waitForScript(`window.__seen?.${name} === true`, what) };
}

// Reloads the page and waits until `ready` (a script) gives a truthy value in
// the new document, which it returns. The old one is marked first: until the
// reload replaces it, it still answers, and often already what `ready` asks.
export async function reloadPage(app, ready, what, timeout = 60_000) {
  await app.eval(`(window.__replacedByReload = true, location.reload(), true)`);
  return app.waitForScript(`window.__replacedByReload !== true && (${ready})`, what, timeout);
}

// Plays the video `selector` finds on, as a user pressing play would: the web
// view here starts no video by itself, and a busy engine may hold a paused
// one at its metadata. The element is found again on every try, since a page
// may draw a new one for the same clip. A playhead that stands still for
// 20 s gets pause and play, as a user would give it: a busy engine has left a
// playing clip at its first frame for minutes, still loading. On a hang, says
// what the player showed.
export async function playOn(app, selector, what, timeout = 120_000) {
  const player = `document.querySelector(${JSON.stringify(selector)})`;
  await app
    .waitForScript(
      `(() => {
        const v = ${player};
        if (!v) return false;
        v.muted = true;
        const now = Date.now();
        if (v.__seenTime !== v.currentTime) [v.__seenTime, v.__movedAt] = [v.currentTime, now];
        if (v.paused) {
          v.__movedAt = now;
          v.play().catch(() => {});
        } else if (now - v.__movedAt > 20_000) {
          window.__playNudges = (window.__playNudges ?? 0) + 1;
          v.pause();
        }
        return v.currentTime > 0.3 && !v.paused;
      })()`,
      what,
      timeout,
    )
    .catch(async (error) => {
      const seen = await app
        .eval(
          `(() => { const v = ${player}; return JSON.stringify({ heading: document.querySelector("h1")?.textContent, src: v?.getAttribute("src"), readyState: v?.readyState, networkState: v?.networkState, paused: v?.paused, currentTime: v?.currentTime, error: v?.error?.code, hidden: document.hidden, pausedAndPlayedAgain: window.__playNudges ?? 0 }); })()`,
        )
        .catch(() => "nothing");
      const text = await app.eval(`document.body.innerText.slice(0, 600)`).catch(() => "");
      throw new Error(`${error.message}; the player showed ${seen}, the page ${JSON.stringify(text)}`);
    });
}

// A backend_api in `dir` that runs the interface's stand-in backend, named
// as the active backend of a data home in `dir` (give the program
// `dataHome`). Each start adds its pid to `starts` (`pids`); `stop` ends the
// ones a killed program leaves behind holding the port, found by a mark in
// their environment: a recorded pid may since name another process. While
// `down` exists it exits at once, as a backend that crashes on start.
export function writeBackendStandIn(dir) {
  const script = path.join(dir, "backend_api");
  const starts = path.join(dir, "starts.txt");
  const down = path.join(dir, "down");
  const quote = (text) => `'${text.replaceAll("'", "'\\''")}'`;
  writeFileSync(
    script,
    [
      "#!/bin/sh",
      `[ -e ${quote(down)} ] && exit 1`,
      `echo $$ >> ${quote(starts)}`,
      `export QUORVEL_STAND_IN=${quote(script)}`,
      `exec ${quote(process.execPath)} ${quote(path.join(process.env.QUORVEL_SOURCE_DIR, "frontend", "e2e", "fake-backend.mjs"))} ` +
        `--dist ${quote(path.join(process.env.QUORVEL_SOURCE_DIR, "frontend", "dist"))} "$@"`,
      "",
    ].join("\n"),
  );
  chmodSync(script, 0o755);
  const dataHome = path.join(dir, "data");
  const shellData = path.join(dataHome, "app.quorvel.desktop");
  mkdirSync(path.join(shellData, "components"), { recursive: true });
  writeFileSync(path.join(shellData, "components", "active.txt"), `backend=${script}\n`);
  const pids = () =>
    existsSync(starts) ? readFileSync(starts, "utf8").split("\n").filter(Boolean).map(Number) : [];
  const stop = () => endAllWith(`QUORVEL_STAND_IN=${script}`, "the stand-in backend");
  return { script, down, pids, stop, dataHome, shellData };
}
