import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { launch, recordingOpener, tempDir, waitFor } from "./harness.mjs";

const appPage = "quorvel://app/index.html";
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A page from elsewhere: it tries to open ten windows and submits a form to
// a new window as soon as it loads, with nobody touching it.
const foreignPage = `<!doctype html><html><head><title>foreign</title></head><body>
<form id="form" action="https://example.com/form" target="_blank"></form>
<script>
  for (let i = 0; i < 10; i++) window.open("https://example.com/popup-" + i);
  document.getElementById("form").submit();
  window.__tried = true;
</script></body></html>`;

describe("what may take the page away or open the browser", () => {
  let app;
  let home;
  let opener;
  let server;
  let origin;
  before(async () => {
    home = tempDir("quorvel-home-");
    opener = recordingOpener(home);
    server = http.createServer((request, response) => {
      if (request.url === "/foreign.html") {
        response.writeHead(200, { "Content-Type": "text/html" });
        response.end(foreignPage);
      } else if (request.url === "/slow") {
        // A load that takes its time and then replaces nothing.
        setTimeout(() => {
          response.writeHead(204);
          response.end();
        }, 2000);
      } else if (request.url === "/clip.bin") {
        response.writeHead(200, {
          "Content-Type": "application/octet-stream",
          "Content-Disposition": 'attachment; filename="clip.bin"',
        });
        response.end("clip bytes");
      } else {
        response.writeHead(404);
        response.end();
      }
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    origin = `http://127.0.0.1:${server.address().port}`;
    app = await launch({
      env: {
        HOME: home,
        XDG_CONFIG_HOME: path.join(home, "config"),
        PATH: `${opener.bin}:${process.env.PATH}`,
        // A bare page with the bridge: the real one sets its own download
        // folder at start.
        QUORVEL_PROBE_FIXTURE: "policy-mismatch",
      },
    });
    await app.waitWindow();
    await app.waitForScript(`document.getElementById("probe") !== null`, "the page");
  });
  after(async () => {
    await app?.stop();
    server?.close();
  });

  test("a link that turns into a download keeps the page's listeners", async () => {
    const folder = path.join(home, "clips");
    assert.deepEqual(await app.invoke("set_download_dir", { path: folder }), { ok: true, value: folder });
    await app.listen("download-finished");
    for (const round of [1, 2]) {
      await app.eval(`(() => {
        const a = document.createElement("a");
        a.href = ${JSON.stringify(`${origin}/clip.bin`)};
        document.body.appendChild(a);
        a.click();
        return true;
      })()`);
      const events = await app.waitForScript(
        `window.__heard["download-finished"].length >= ${round} ? window.__heard["download-finished"] : null`,
        `download ${round} to reach the page`,
      );
      assert.equal(events.length, round);
      assert.equal(events[round - 1].success, true);
    }
    assert.equal((await app.state()).url, appPage);
  });

  test("a file dropped on the window leaves the page where it is", async () => {
    const dropped = path.join(home, "dropped.txt");
    writeFileSync(dropped, "dropped text");
    await app.eval(`window.__stayed = true`);
    // What the web view does with a dropped file: it loads it in the main frame.
    await app.navigate(`file://${dropped}`);
    await settle(1000);
    assert.equal((await app.state()).url, appPage);
    assert.equal(await app.eval(`window.__stayed === true`), true);
  });

  test("a new fragment keeps the document, its address and its calls", async () => {
    await app.eval(`window.__kept = "yes"`);
    const reported = await app.navigate(`${appPage}#update-helper`);
    assert.match(reported, /^quorvel:\/\/app\/index\.html/);
    assert.deepEqual(await app.invoke("app/name"), { ok: true, value: "Quorvel" });
    await app.waitForScript(`location.hash === "#update-helper"`, "the fragment");
    assert.equal(await app.eval(`window.__kept`), "yes");
    assert.equal((await app.state()).url, `${appPage}#update-helper`);
  });

  test("while a load is on its way, the page shown still calls as itself", async () => {
    assert.equal(await app.navigate(`${origin}/slow`), `${origin}/slow`);
    assert.deepEqual(await app.invoke("app/name"), { ok: true, value: "Quorvel" });
    await settle(2500);
    assert.equal(await app.eval(`window.__kept`), "yes");
  });

  test("a foreign page gets no key and opens the browser only on the user's action", async () => {
    await app.navigate(`${origin}/foreign.html`);
    await app.waitForScript(`window.__tried === true`, "the foreign page");
    await settle(1500);
    assert.equal(opener.opened(), "");
    assert.equal(await app.eval(`typeof window.__QUORVEL_SHELL__`), "undefined");
    // A script the shell runs in the page counts as the user's action; one
    // action opens one address, however many windows it asks for.
    await app.eval(`for (let i = 0; i < 10; i++) window.open("https://example.com/asked-" + i); true`);
    const lines = await waitFor(opener.opened, { what: "the opener" });
    await settle(1000);
    assert.equal(opener.opened(), "https://example.com/asked-0\n");
    assert.equal(lines, "https://example.com/asked-0\n");
  });
});
