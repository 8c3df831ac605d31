import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { launch, tempDir, waitFor } from "./harness.mjs";

let app;
let home;
let opened;
before(async () => {
  home = tempDir("quorvel-home-");
  mkdirSync(path.join(home, "Desktop"));
  const bin = path.join(home, "bin");
  mkdirSync(bin);
  opened = path.join(home, "opened.txt");
  writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
  chmodSync(path.join(bin, "xdg-open"), 0o755);
  app = await launch({
    env: {
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, "config"),
      PATH: `${bin}:${process.env.PATH}`,
      DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/bus",
      // A bare page with the bridge: the real one sets its own download
      // folder at start, which would race with the folder set here.
      QUORVEL_PROBE_FIXTURE: "policy-mismatch",
    },
  });
  await app.waitWindow();
  await app.waitForScript(`document.getElementById("probe") !== null`, "the page");
});
after(() => app?.stop());

test("a page download lands in the chosen folder under a free name and is reported once", async () => {
  const folder = path.join(home, "clips", "new folder");
  assert.deepEqual(await app.invoke("set_download_dir", { path: `  ${folder}  ` }), { ok: true, value: folder });
  writeFileSync(path.join(folder, "name.ext"), "older");
  await app.eval(`(() => {
    window.__downloads = [];
    window.__QUORVEL_SHELL__.listen("download-finished", (p) => window.__downloads.push(p))
      .then(() => { window.__listening = true; });
    return true;
  })()`);
  await app.waitForScript(`window.__listening === true`, "the subscription");
  await app.eval(`(() => {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(new Blob(["fresh bytes"], { type: "application/octet-stream" }));
    a.download = "name.ext";
    document.body.appendChild(a);
    a.click();
    return true;
  })()`);
  const events = await app.waitForScript(`window.__downloads.length ? window.__downloads : null`, "the download");
  const target = path.join(folder, "name (2).ext");
  assert.equal(events.length, 1);
  assert.equal(events[0].path, target);
  assert.equal(events[0].success, true);
  assert.match(events[0].url, /^blob:/);
  assert.equal(readFileSync(target, "utf8"), "fresh bytes");
  assert.equal(readFileSync(path.join(folder, "name.ext"), "utf8"), "older");
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await app.eval(`window.__downloads.length`), 1);

  assert.deepEqual(await app.invoke("reveal_download", { path: target }), { ok: true, value: null });
  const lines = await waitFor(() => existsSync(opened) && readFileSync(opened, "utf8"), { what: "the file manager" });
  assert.equal(lines, `${folder}\n`);
  assert.deepEqual(await app.invoke("reveal_download", { path: path.join(folder, "gone.ext") }), {
    ok: false,
    error: "that download is no longer on disk",
  });
  assert.deepEqual(await app.invoke("set_download_dir", { path: "relative" }), {
    ok: false,
    error: "The download folder must be an absolute path.",
  });
});

test("the startup-log report goes to the Desktop", async () => {
  const answer = await app.invoke("scrape_startup_logs", {});
  const report = path.join(home, "Desktop", "quorvel-startup-log.txt");
  assert.deepEqual(answer, { ok: true, value: report });
  assert.match(readFileSync(report, "utf8"), /^Quorvel startup logs\nversion: 0\.2\.2\nos: linux\n/);
});
