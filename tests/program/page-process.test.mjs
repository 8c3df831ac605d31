// The process that runs the page can end under the window (memory pressure,
// a media fault, a page script that exhausts it): the shell notes it and
// loads the page again, but not for a page that keeps ending its process.
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { test } from "node:test";

import { clickButton, launch, portIsFree, reloadPage, tempDir, waitFor, webProcesses } from "./harness.mjs";

const pageReady = "document.querySelector('[data-testid=\"app-root\"]')?.textContent ?? null";
const screenshots = path.join(process.env.QUORVEL_SOURCE_DIR, "docs", "screenshots", "program");

async function killWebProcesses(app) {
  const victims = await waitFor(() => {
    const found = webProcesses(app.child.pid);
    return found.length > 0 && found;
  }, { what: "the page's process" });
  for (const pid of victims) process.kill(pid, "SIGKILL");
}

test("a page whose process was killed comes back, three times in a row; then the window says what happened, in the page's language, and tries again on the user's word, which starts the count over; a notice whose own process ends comes back", async () => {
  const dataHome = tempDir("quorvel-data-");
  const shellLog = path.join(dataHome, "app.quorvel.desktop", "backend-stderr.log");
  const pageLines = () =>
    (existsSync(shellLog) ? readFileSync(shellLog, "utf8") : "").split("\n").filter((line) => line.includes("process"));
  const reloaded = "[shell] the page's process ended (it crashed or was killed); loading the page again";
  const gaveUp =
    "[shell] the page's process ended (it crashed or was killed) again right after it was loaded; showing a notice instead of loading it again";
  const notice = `document.location.href.startsWith("data:") && document.body.innerText.includes("Quorvel's window stopped working")`;
  // Every reload counts as one right after the one before.
  const app = await launch({ dataHome, env: { QUORVEL_TEST_PAGE_RELOAD_WINDOW_MS: "3600000" } });
  try {
    await app.waitWindow();
    await app.waitForScript(pageReady, "the page");
    for (const round of [1, 2, 3]) {
      await app.eval("window.__beforeTheEnd = true");
      await killWebProcesses(app);
      await app.waitForScript(`window.__beforeTheEnd !== true && (${pageReady})`, `the page again (${round})`, 60000);
      assert.deepEqual(pageLines(), Array(round).fill(reloaded));
    }
    await app.eval("window.__beforeTheEnd = true");
    await killWebProcesses(app);
    await app.waitForScript(notice, "the notice that the page stopped", 60000);
    assert.deepEqual(pageLines(), [...Array(3).fill(reloaded), gaveUp]);
    assert.equal(
      await app.eval(`document.body.innerText.replace(/\\s+/g, " ").trim()`),
      "Quorvel's window stopped working The part of Quorvel that shows this window ended several times in a row, so " +
        "Quorvel stopped loading it. Your files are untouched. Try again If this keeps happening, close Quorvel and open it again.",
    );

    await app.screenshot(path.join(screenshots, "page-stopped-notice.png"));

    // Try again loads the page, which works as before.
    assert.equal(await app.eval(clickButton("Try again")), true);
    await app.waitForScript(pageReady, "the page after Try again", 60000);
    assert.match(await app.eval("document.location.href"), /^quorvel:\/\/app\//);
    assert.deepEqual(await app.invoke("set_download_dir", { path: null }), { ok: true, value: "" });

    // The user's try starts the count over: the next ends load the page
    // again, three times, before the notice comes back. The page now shows
    // Chinese, and so does the notice.
    await app.eval(`localStorage.setItem("quorvel.ui_language.v1", "zh-CN"); true`);
    await reloadPage(app, `document.documentElement.lang === "zh-CN" && (${pageReady})`, "the page in Chinese");
    for (const round of [1, 2, 3]) {
      await app.eval("window.__beforeTheEnd = true");
      await killWebProcesses(app);
      await app.waitForScript(`window.__beforeTheEnd !== true && (${pageReady})`, `the page after the try (${round})`, 60000);
      assert.deepEqual(pageLines().slice(4), Array(round).fill(reloaded));
    }
    // A page loaded again shows English until its Chinese table has come, and
    // the notice speaks what the page last showed: the end comes once the page
    // shows Chinese again and the shell has heard so (a later call over the
    // same channel is answered after the page's word on its language).
    await app.waitForScript(`document.documentElement.lang === "zh-CN" && (${pageReady})`, "the page in Chinese again", 60000);
    assert.deepEqual(await app.invoke("set_download_dir", { path: null }), { ok: true, value: "" });
    await app.eval("window.__beforeTheEnd = true");
    await killWebProcesses(app);
    await app.waitForScript(`document.location.href.startsWith("data:") && document.documentElement.lang === "zh-CN"`, "the notice in Chinese", 60000);
    assert.deepEqual(pageLines().slice(4), [...Array(3).fill(reloaded), gaveUp]);
    assert.equal(
      await app.eval(`document.body.innerText.replace(/\\s+/g, " ").trim()`),
      "Quorvel 窗口已停止工作 显示此窗口的 Quorvel 组件连续多次意外结束，因此 Quorvel 已停止加载它。您的文件未受影响。 重试 " +
        "如果问题反复出现，请关闭 Quorvel 后重新打开。",
    );

    // A notice whose own process ends is shown again, however soon after its
    // last showing, and still does what it says: Enter presses Try again.
    const noticeAgain =
      "[shell] the process of the notice that the page stopped ended (it crashed or was killed); showing the notice again";
    for (const round of [1, 2]) {
      await app.eval("window.__beforeTheEnd = true");
      await killWebProcesses(app);
      await app.waitForScript(
        `window.__beforeTheEnd !== true && document.location.href.startsWith("data:") && document.documentElement.lang === "zh-CN"`,
        `the notice again after its own end (${round})`,
        60000,
      );
      assert.deepEqual(pageLines().slice(8), Array(round).fill(noticeAgain));
    }
    assert.match(await app.eval(`document.body.innerText`), /Quorvel 窗口已停止工作/);
    await app.waitForScript(`document.activeElement?.id === "again"`, "Try again to take the focus");
    await app.keys(["Return"]);
    await app.waitForScript(pageReady, "the page after Enter on the notice", 60000);
    assert.match(await app.eval("document.location.href"), /^quorvel:\/\/app\//);
    // The window is still the program's: it closes as ever.
    await app.close();
    const { code } = await app.exited;
    assert.equal(code, 0, app.stderr());
  } finally {
    await app.stop();
    rmSync(dataHome, { recursive: true, force: true });
  }
});

// The page's document says English until the chosen language's texts have
// come. Here every load of the page is held right after its document has
// loaded, before those texts can arrive: its page script waits on a request
// to the backend's port that is never answered. Each held load's process is
// killed, and the notice still speaks the language the user chose.
test("a page whose process ends after its document loaded but before its chosen language came gives the notice in the chosen language", async () => {
  assert.equal(await portIsFree(47391), true, "the backend's port is taken");
  const held = [];
  const holder = http.createServer((request) => {
    if (request.url === "/__hold") held.push(request);
    // Anything else is met as by a backend that does not run.
    else request.socket.destroy();
  });
  await new Promise((resolve) => holder.listen(47391, "127.0.0.1", resolve));
  const dataHome = tempDir("quorvel-data-");
  const script = path.join(tempDir("quorvel-script-"), "hold.js");
  writeFileSync(
    script,
    `if (localStorage.getItem("quorvel.test.holdAfterLoad") === "1") {
      // After the document's own listeners, the shell's among them.
      window.addEventListener("DOMContentLoaded", () => {
        const request = new XMLHttpRequest();
        request.open("GET", "http://127.0.0.1:47391/__hold", false);
        try { request.send(); } catch {}
      });
    }`,
  );
  const app = await launch({
    dataHome,
    env: { QUORVEL_TEST_PAGE_RELOAD_WINDOW_MS: "3600000", QUORVEL_TEST_DOCUMENT_SCRIPT: script },
  });
  try {
    await app.waitWindow();
    await app.waitForScript(pageReady, "the page");
    await app.eval(`localStorage.setItem("quorvel.ui_language.v1", "zh-CN"); true`);
    await reloadPage(app, `document.documentElement.lang === "zh-CN" && (${pageReady})`, "the page in Chinese");
    // A later call over the same channel is answered after the page's word
    // on its language.
    assert.deepEqual(await app.invoke("set_download_dir", { path: null }), { ok: true, value: "" });

    await app.eval(`localStorage.setItem("quorvel.test.holdAfterLoad", "1"); location.reload(); true`);
    for (const round of [1, 2, 3, 4]) {
      await waitFor(() => held.length >= round, { what: `the page held after its document loaded (${round})` });
      await killWebProcesses(app);
    }
    await app.waitForScript(`document.location.href.startsWith("data:")`, "the notice that the page stopped", 60000);
    assert.equal(await app.eval("document.documentElement.lang"), "zh-CN");
    assert.match(await app.eval("document.body.innerText"), /Quorvel 窗口已停止工作/);
  } finally {
    await app.stop();
    holder.closeAllConnections();
    await new Promise((resolve) => holder.close(resolve));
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
