import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { engineProcesses, launch, recordingOpener, tempDir, waitFor } from "./harness.mjs";

let app;
let home;
let opener;
const finishedList = `window.__heard["download-finished"]`;
before(async () => {
  home = tempDir("quorvel-home-");
  mkdirSync(path.join(home, "Desktop"));
  opener = recordingOpener(home);
  // Like xdg-open without a working handler for these folders.
  writeFileSync(
    path.join(opener.bin, "xdg-open"),
    `#!/bin/sh\nprintf '%s\\n' "$@" >> '${path.join(home, "opened.txt")}'\ncase "$1" in *unopenable*) exit 4;; esac\n`,
  );
  app = await launch({
    dataHome: path.join(home, "data"),
    env: {
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, "config"),
      PATH: `${opener.bin}:${process.env.PATH}`,
      DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/bus",
      // A bare page with the bridge: the real one sets its own download
      // folder at start, which would race with the folder set here.
      QUORVEL_PROBE_FIXTURE: "policy-mismatch",
    },
  });
  await app.waitWindow();
  await app.waitForScript(`document.getElementById("probe") !== null`, "the page");
  await app.listen("download-finished");
});
after(() => app?.stop());

// Downloads a text under a name from the page and answers the
// download-finished payload it brought.
async function downloadFromPage(name, text) {
  await app.eval(`(${finishedList}.length = 0, true)`);
  await app.eval(`(() => {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(new Blob([${JSON.stringify(text)}], { type: "application/octet-stream" }));
    a.download = ${JSON.stringify(name)};
    document.body.appendChild(a);
    a.click();
    return true;
  })()`);
  const [finished] = await app.waitForScript(`${finishedList}.length ? ${finishedList} : null`, "the download");
  return finished;
}

// Follows a link to `address` from the page, as a click on it does.
async function clickLinkTo(address) {
  await app.eval(`(() => {
    const a = document.createElement("a");
    a.href = ${JSON.stringify(address)};
    document.body.appendChild(a);
    a.click();
    a.remove();
    return true;
  })()`);
}

describe("without a chosen folder, downloads go to the user's download folder", () => {
  const downloads = () => path.join(home, "Downloads");
  before(async () => {
    assert.deepEqual(await app.invoke("set_download_dir", { path: null }), { ok: true, value: "" });
  });

  test("and downloads of one name keep each other", async () => {
    mkdirSync(downloads(), { recursive: true });
    const expected = [
      ["first", "t.txt"],
      ["second", "t (2).txt"],
      ["third", "t (3).txt"],
    ];
    for (const [text, name] of expected) {
      const finished = await downloadFromPage("t.txt", text);
      assert.equal(finished.success, true, JSON.stringify(finished));
      assert.equal(finished.path, path.join(downloads(), name));
    }
    for (const [text, name] of expected) assert.equal(readFileSync(path.join(downloads(), name), "utf8"), text);
  });

  test("which is created when it is missing", async () => {
    rmSync(downloads(), { recursive: true, force: true });
    const finished = await downloadFromPage("t.txt", "again");
    assert.equal(finished.success, true, JSON.stringify(finished));
    assert.equal(finished.path, path.join(downloads(), "t.txt"));
    assert.equal(readFileSync(finished.path, "utf8"), "again");
  });
});

test("a page download lands in the chosen folder under a free name and is reported once", async () => {
  const folder = path.join(home, "clips", "new folder");
  assert.deepEqual(await app.invoke("set_download_dir", { path: `  ${folder}  ` }), { ok: true, value: folder });
  writeFileSync(path.join(folder, "name.ext"), "older");
  const finished = await downloadFromPage("name.ext", "fresh bytes");
  const target = path.join(folder, "name (2).ext");
  assert.equal(finished.path, target);
  assert.equal(finished.success, true);
  assert.match(finished.url, /^blob:/);
  assert.equal(readFileSync(target, "utf8"), "fresh bytes");
  assert.equal(readFileSync(path.join(folder, "name.ext"), "utf8"), "older");
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await app.eval(`${finishedList}.length`), 1);

  assert.deepEqual(await app.invoke("reveal_download", { path: target }), { ok: true, value: null });
  const lines = await waitFor(opener.opened, { what: "the file manager" });
  assert.equal(lines, `${folder}\n`);
  assert.deepEqual(await app.invoke("reveal_download", { path: path.join(folder, "gone.ext") }), {
    ok: false,
    error: "that download is no longer on disk",
  });
  assert.deepEqual(await app.invoke("set_download_dir", { path: "relative" }), {
    ok: false,
    error: "The download folder must be an absolute path.",
  });
  // Arguments without a `path` of the right type are refused, not read as a clearing.
  for (const [args, kind] of [[5, "integer `5`"], ["s", 'string "s"'], [[], "sequence"]]) {
    assert.deepEqual(await app.invoke("set_download_dir", args), {
      ok: false,
      error: `invalid args \`path\` for command \`set_download_dir\`: invalid type: ${kind}, expected a map`,
    });
  }
});

// Removed after it was chosen, the folder failed every later download until
// the page chose it again: it is made again as the web view's own is, and
// where it cannot be, the download fails and the log says why.
test("a chosen folder removed since is made again, or the log says it is gone", async () => {
  const folder = path.join(home, "removed clips");
  assert.deepEqual(await app.invoke("set_download_dir", { path: folder }), { ok: true, value: folder });
  const cases = [
    ["removed", () => {}, { success: true, path: path.join(folder, "back.txt") }],
    ["a file in its place", () => writeFileSync(folder, "not a folder"), { success: false }],
  ];
  for (const [what, replace, expected] of cases) {
    rmSync(folder, { recursive: true, force: true });
    replace();
    const finished = await downloadFromPage("back.txt", what);
    assert.equal(finished.success, expected.success, `${what}: ${JSON.stringify(finished)}`);
    if (expected.success) {
      assert.equal(finished.path, expected.path, what);
      assert.equal(readFileSync(finished.path, "utf8"), what);
    }
  }
  const log = readFileSync(path.join(home, "data", "app.quorvel.desktop", "backend-stderr.log"), "utf8");
  const told = `[shell] download refused: the download folder ${folder} is gone and cannot be made again: `;
  const lines = log.split("\n").filter((line) => line.startsWith(told));
  assert.deepEqual(lines, [`${told}Not a directory (os error 20)`], log);
  rmSync(folder, { force: true });
});

// The folder made would be the part before the NUL, while every later name
// in "the folder" looked taken: the first download spun the window for good.
test("a download folder with a NUL is refused, and a later download finishes", async () => {
  const folder = path.join(home, "kept clips");
  assert.deepEqual(await app.invoke("set_download_dir", { path: folder }), { ok: true, value: folder });
  for (const bad of [`${path.join(home, "nul clips")}\u0000`, `${path.join(home, "nul clips")}\u0000/../x`]) {
    assert.deepEqual(await app.invoke("set_download_dir", { path: bad }), {
      ok: false,
      error:
        "invalid args `path` for command `set_download_dir`: the text holds a NUL character, which the system would read as its end",
    });
  }
  assert.equal(existsSync(path.join(home, "nul clips")), false);
  const finished = await downloadFromPage("after.txt", "still works");
  assert.equal(finished.success, true, JSON.stringify(finished));
  assert.equal(finished.path, path.join(folder, "after.txt"));
  assert.equal(readFileSync(finished.path, "utf8"), "still works");
});

// "Open folder" answers what became of it: with no file manager on the bus
// and an opener that fails, the page hears of the failure.
test("opening the folder of a download reports the opener's failure", async () => {
  const folder = path.join(home, "unopenable");
  assert.deepEqual(await app.invoke("set_download_dir", { path: folder }), { ok: true, value: folder });
  const finished = await downloadFromPage("kept.txt", "bytes");
  assert.equal(finished.success, true, JSON.stringify(finished));
  assert.deepEqual(await app.invoke("reveal_download", { path: finished.path }), {
    ok: false,
    error: "could not open the file manager: the desktop could not open it (xdg-open ended with code 4)",
  });
});

describe("a name the file system would not take as it is", () => {
  let folder;
  before(async () => {
    folder = path.join(home, "long names");
    assert.deepEqual(await app.invoke("set_download_dir", { path: folder }), { ok: true, value: folder });
  });

  const han = "\u526a"; // 3 bytes in UTF-8
  const cases = [
    // Cut to leave room for the web view's part file, as every name is.
    ["a title of 180 Han characters is cut to fit", `${han.repeat(180)}.mp4`, [`${han.repeat(80)}.mp4`]],
    [
      "a 253-byte name downloaded twice is cut and keeps its number",
      `${"a".repeat(249)}.mp4`,
      [`${"a".repeat(240)}.mp4`, `${"a".repeat(236)} (2).mp4`],
    ],
    ["a line feed becomes a blank", "Clip\nTitle.mp4", ["Clip Title.mp4"]],
  ];
  for (const [what, name, saved] of cases) {
    test(what, async () => {
      for (const [index, expected] of saved.entries()) {
        const finished = await downloadFromPage(name, `copy ${index}`);
        assert.equal(finished.success, true, JSON.stringify(finished));
        assert.equal(finished.path, path.join(folder, expected));
        assert.equal(readFileSync(finished.path, "utf8"), `copy ${index}`);
      }
    });
  }
});

// Downloads from the backend's address go through the web view's network
// side, which writes a part file beside the target first, under the target's
// name with a suffix of its own: the name has to leave room for it.
describe("a download from the backend lands whatever script its name is in", () => {
  let folder;
  let server;
  before(async () => {
    folder = path.join(home, "backend names");
    assert.deepEqual(await app.invoke("set_download_dir", { path: folder }), { ok: true, value: folder });
    // Stands for the backend on its port: answers each file under the name asked for.
    server = http.createServer((request, response) => {
      const name = new URL(request.url, "http://127.0.0.1").searchParams.get("name") ?? "";
      response.writeHead(200, {
        "Content-Type": "application/octet-stream",
        "Content-Disposition": `attachment; filename*=UTF-8''${encodeURIComponent(name)}`,
      });
      response.end(`bytes of ${request.url}`);
    });
    await new Promise((resolve, reject) => server.once("error", reject).listen(47391, "127.0.0.1", resolve));
  });
  after(() => new Promise((resolve) => (server ? server.close(resolve) : resolve())));

  async function downloadFromBackend(name, copy) {
    await app.eval(`(${finishedList}.length = 0, true)`);
    await clickLinkTo(`http://127.0.0.1:47391/file?name=${encodeURIComponent(name)}&copy=${copy}`);
    const [finished] = await app.waitForScript(`${finishedList}.length ? ${finishedList} : null`, "the download");
    return { finished, body: `bytes of /file?name=${encodeURIComponent(name)}&copy=${copy}` };
  }

  const han = "\u526a"; // 3 bytes in UTF-8
  const clapper = "\u{1F3AC}"; // 4 bytes in UTF-8
  const cases = [];
  for (let bytes = 240; bytes <= 255; bytes += 1) {
    const count = Math.floor((bytes - 4) / 3);
    cases.push([`${bytes} bytes of Han`, `${han.repeat(count)}${"a".repeat(bytes - 4 - count * 3)}.mp4`]);
  }
  cases.push(["100 Han characters", `${han.repeat(100)}.mp4`], ["62 emoji", `${clapper.repeat(62)}.mp4`]);
  // Such a name from the backend gives way to the address's own name in the
  // web view; one the page gives its download reaches the shell without a name.
  for (const nameless of ["..", ".", "....", " "]) cases.push([`the page's name ${JSON.stringify(nameless)}`, nameless]);

  for (const [what, name] of cases) {
    test(`${what}, twice`, async () => {
      const nameless = what.startsWith("the page's name");
      for (const copy of [1, 2]) {
        const { finished, body } = nameless
          ? { finished: await downloadFromPage(name, `copy ${copy}`), body: `copy ${copy}` }
          : await downloadFromBackend(name, copy);
        assert.equal(finished.success, true, `${what}, copy ${copy}: ${JSON.stringify(finished)}`);
        assert.equal(path.dirname(finished.path), folder, JSON.stringify(finished));
        assert.equal(readFileSync(finished.path, "utf8"), body);
        assert.ok(Buffer.byteLength(path.basename(finished.path)) + ".wkdownload".length <= 255, finished.path);
        if (nameless) {
          assert.equal(path.basename(finished.path), copy === 1 ? "quorvel-download" : "quorvel-download (2)");
        }
      }
      // Nothing of it is left half-written beside the files.
      assert.deepEqual(readdirSync(folder).filter((entry) => entry.endsWith(".wkdownload")), []);
      for (const entry of readdirSync(folder)) rmSync(path.join(folder, entry));
    });
  }
});

// The web engine fetches in a process of its own. When that process dies
// during a download, the engine tells nothing more of it: the download ends
// as failed all the same, the page hears of it, and neither the part file
// nor the empty file that held the name stays behind to push the next
// download of that name to "(2)".
test("a download whose network process dies ends as failed and leaves nothing behind", async () => {
  const folder = path.join(home, "cut short");
  assert.deepEqual(await app.invoke("set_download_dir", { path: folder }), { ok: true, value: folder });
  // Stands for the backend: sends one file slowly, for as long as it is
  // fetched, and the same name whole when asked again.
  const server = http.createServer((request, response) => {
    const headers = { "Content-Type": "application/octet-stream", "Content-Disposition": "attachment; filename=clip.mp4" };
    if (!request.url.startsWith("/slow")) {
      response.writeHead(200, headers);
      response.end("whole");
      return;
    }
    response.writeHead(200, { ...headers, "Content-Length": String(1 << 30) });
    const drip = setInterval(() => response.write(Buffer.alloc(1024, 120)), 50);
    response.on("close", () => clearInterval(drip));
  });
  await new Promise((resolve, reject) => server.once("error", reject).listen(47391, "127.0.0.1", resolve));
  try {
    await app.eval(`(${finishedList}.length = 0, true)`);
    await clickLinkTo("http://127.0.0.1:47391/slow");
    const part = path.join(folder, "clip.mp4.wkdownload");
    await waitFor(() => existsSync(part) && statSync(part).size > 0, { what: "the download's part file" });
    const fetching = engineProcesses(app.child.pid, "WebKitNetworkProcess");
    assert.ok(fetching.length > 0, "no network process");
    for (const pid of fetching) process.kill(pid, "SIGKILL");

    const [finished] = await app.waitForScript(`${finishedList}.length ? ${finishedList} : null`, "the download's end");
    assert.deepEqual(finished, { url: "http://127.0.0.1:47391/slow", path: path.join(folder, "clip.mp4"), success: false });
    assert.deepEqual(readdirSync(folder), []);

    await app.eval(`(${finishedList}.length = 0, true)`);
    await clickLinkTo("http://127.0.0.1:47391/again");
    const [again] = await app.waitForScript(`${finishedList}.length ? ${finishedList} : null`, "the next download");
    assert.deepEqual(again, { url: "http://127.0.0.1:47391/again", path: path.join(folder, "clip.mp4"), success: true });
    assert.equal(readFileSync(again.path, "utf8"), "whole");
  } finally {
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  }
});

test("the startup-log report goes to the Desktop", async () => {
  const answer = await app.invoke("scrape_startup_logs", {});
  const report = path.join(home, "Desktop", "quorvel-startup-log.txt");
  assert.deepEqual(answer, { ok: true, value: report });
  assert.match(readFileSync(report, "utf8"), /^Quorvel startup logs\nversion: 0\.2\.2\nos: linux\n/);
});
