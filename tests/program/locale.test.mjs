import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { launch, program, tempDir } from "./harness.mjs";

const pageReady = "document.querySelector('[data-testid=\"app-root\"]') !== null";

// GTK takes the process locale from the environment: a decimal comma, and in
// Latin-1 every byte above 0x7F that names a letter there.
for (const locale of ["de_DE.UTF-8", "de_DE.ISO-8859-1"]) {
  test(`under ${locale} the window style and the update id check stay as in any other locale`, async () => {
    const home = tempDir("quorvel-locale-");
    const app = await launch({ env: { HOME: home, LANG: locale, LC_ALL: locale } });
    try {
      await app.waitWindow();
      await app.waitForScript(pageReady, "the page");
      // The window background reaches GTK as CSS, which knows only "." in numbers.
      assert.doesNotMatch(app.stderr(), /parsing error/i);

      const installer = path.join(home, "setup.exe");
      writeFileSync(installer, "not run");
      const answer = await app.invoke(
        "install_update",
        { mode: "shell", installer, installerSha256: "00", updateId: "v\u00ea" },
        { timeout: 60000 },
      );
      assert.equal(answer.ok, false);
      assert.match(answer.error, /the update id may hold only letters, digits/);
    } finally {
      await app.stop();
    }
  });
}

test("under a German locale the low-disk line keeps its decimal point", async () => {
  // The data folder lies on a 64 MB file system of the program's own (a
  // private mount namespace); the line reaches the page through the report.
  const home = tempDir("quorvel-locale-");
  mkdirSync(path.join(home, "Desktop"));
  const small = path.join(home, "small");
  mkdirSync(small);
  const app = await launch({
    executable: "unshare",
    args: ["-Urm", "sh", "-c", 'mount -t tmpfs -o size=64m tmpfs "$1" && exec "$0"', program, small],
    dataHome: small,
    env: { HOME: home, LANG: "de_DE.UTF-8", LC_ALL: "de_DE.UTF-8" },
  });
  try {
    await app.waitWindow();
    await app.waitForScript(pageReady, "the page");
    const answer = await app.invoke("scrape_startup_logs", {});
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const report = readFileSync(answer.value, "utf8");
    assert.match(report, /low disk space on app data \(.*\): \d+\.\d GB free, need at least 1\.0 GB\./);
  } finally {
    await app.stop();
  }
});
