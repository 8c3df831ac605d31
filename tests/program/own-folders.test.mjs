// What stands in the program's folders can neither hold the program up nor
// cost the user files elsewhere: a scratch folder that is a link to another
// folder, and a FIFO or a device in the place of a data-folder file.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, realpathSync, symlinkSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { freePort, launch, program, tempDir, waitFor } from "./harness.mjs";

// The program in a folder of its own, the fake backend shipped beside it,
// and an empty data folder. `prepare` gets the folders before the start.
async function startInstalled(prepare) {
  const root = realpathSync(tempDir("quorvel-own-"));
  const app = path.join(root, "app");
  mkdirSync(app);
  const executable = path.join(app, "quorvel");
  copyFileSync(program, executable);
  execFileSync("chmod", ["755", executable]);
  copyFileSync(process.env.QUORVEL_FAKE_BACKEND, path.join(app, "backend_api"));
  execFileSync("chmod", ["755", path.join(app, "backend_api")]);
  const dataHome = path.join(root, "data");
  const shellData = path.join(dataHome, "app.quorvel.desktop");
  mkdirSync(path.join(shellData, "components"), { recursive: true });
  prepare({ root, app, shellData });
  const record = path.join(root, "backend-record.txt");
  const port = await freePort();
  const running = await launch({
    executable,
    dataHome,
    env: { QUORVEL_TEST_BACKEND_PORT: String(port), QUORVEL_FAKE_RECORD: record },
  });
  const backendStarted = () =>
    waitFor(() => existsSync(record) && /^pid=\d+$/m.test(readFileSync(record, "utf8")), { what: "the backend to start" });
  return { running, root, app, shellData, backendStarted };
}

// Every file and folder under `folder`, as paths relative to it.
function listing(folder) {
  return readdirSync(folder, { recursive: true }).map(String).sort();
}

test("a scratch folder that is a link is used, and what it leads to keeps its files", async (t) => {
  let elsewhere;
  const { running, app, shellData, backendStarted } = await startInstalled(({ root, app }) => {
    elsewhere = path.join(root, "other drive");
    mkdirSync(path.join(elsewhere, "sub"), { recursive: true });
    for (const file of ["keep.txt", path.join("sub", "inner.txt")]) execFileSync("cp", ["/dev/null", path.join(elsewhere, file)]);
    symlinkSync(elsewhere, path.join(app, "quorvel-temp"));
  });
  try {
    await running.waitWindow();
    await backendStarted();
    t.diagnostic(`the linked folder after a start: ${JSON.stringify(listing(elsewhere))}`);
    assert.deepEqual(listing(elsewhere), ["keep.txt", "sub", path.join("sub", "inner.txt")]);
    const log = readFileSync(path.join(shellData, "backend-stderr.log"), "utf8");
    assert.match(log, new RegExp(`^\\[shell\\] the scratch folder ${path.join(app, "quorvel-temp")} is a link; what it leads to is not emptied$`, "m"));
  } finally {
    await running.stop();
  }
});

// A FIFO with nobody at its other end held the program in `open` for good:
// the window showed, but closing it did nothing and no backend started. A
// link to /dev/zero was read without end.
for (const [what, place] of [
  ["a FIFO as the shell log", (shellData) => execFileSync("mkfifo", [path.join(shellData, "backend-stderr.log")])],
  ["a FIFO as the overrides file", (shellData) => execFileSync("mkfifo", [path.join(shellData, "components", "active.txt")])],
  ["the overrides file a link to /dev/zero", (shellData) => symlinkSync("/dev/zero", path.join(shellData, "components", "active.txt"))],
]) {
  test(`${what}: the program starts its backend and closes`, async () => {
    const { running, backendStarted } = await startInstalled(({ shellData }) => place(shellData));
    try {
      await running.waitWindow();
      await backendStarted();
      await running.close();
      const { code } = await running.exited;
      assert.equal(code, 0, running.stderr());
    } finally {
      await running.stop();
    }
  });
}
