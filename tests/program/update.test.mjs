import assert from "node:assert/strict";
import { chmodSync, copyFileSync, mkdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { test } from "node:test";

import { freePort, healthy, launch, program, runningFrom, tempDir, waitFor } from "./harness.mjs";

// Stands in for the backend program beside an installed shell: its
// --apply-update does to the shell's file what QUORVEL_TEST_APPLY says, as
// an update does; every other start is the fake backend.
const standIn = `#!/bin/sh
here=$(dirname "$0")
if [ "$1" = "--apply-update" ]; then
  case "$QUORVEL_TEST_APPLY" in
    replace) cp "$here/quorvel" "$here/quorvel.new" && mv "$here/quorvel.new" "$here/quorvel" ;;
    remove) rm "$here/quorvel" ;;
  esac
  exit 0
fi
exec "$QUORVEL_FAKE_BACKEND" "$@"
`;

for (const [apply, relaunched] of [
  ["replace", true],
  ["remove", false],
]) {
  test(`the update helper after an update that does "${apply}" to the shell's file`, { timeout: 90000 }, async () => {
    const root = realpathSync(tempDir("quorvel-install-"));
    const installed = path.join(root, "app", "quorvel");
    mkdirSync(path.dirname(installed));
    copyFileSync(program, installed);
    chmodSync(installed, 0o755);
    writeFileSync(path.join(root, "app", "backend_api"), standIn, { mode: 0o755 });
    const dataHome = path.join(root, "data");
    const port = await freePort();
    const helper = await launch({
      executable: installed,
      args: ["--update-helper"],
      dataHome,
      env: { QUORVEL_TEST_BACKEND_PORT: String(port), QUORVEL_TEST_APPLY: apply },
    });
    try {
      const { code } = await helper.exited;
      assert.equal(code, 0, helper.stderr());
      const log = () => readFileSync(path.join(dataHome, "app.quorvel.desktop", "backend-stderr.log"), "utf8");
      if (relaunched) {
        const shells = await waitFor(() => {
          const found = runningFrom(installed, helper.child.pid);
          return found.length > 0 && found;
        }, { what: "the relaunched program" });
        assert.equal(shells.length, 1);
        assert.doesNotMatch(readFileSync(`/proc/${shells[0]}/cmdline`, "utf8"), /--update-helper/);
        await waitFor(() => healthy(port), { what: "the relaunched program's backend" });
        assert.doesNotMatch(log(), /\[helper\] could not relaunch/);
      } else {
        const line = await waitFor(() => /^\[helper\] could not relaunch Quorvel: .+$/m.exec(log())?.[0], {
          what: "the failed relaunch in the log",
        });
        assert.match(line, /No such file or directory/);
      }
    } finally {
      // Ends the helper and all it started, the relaunched program with its
      // web processes and its backend included, before the folders go.
      await helper.stop();
      rmSync(root, { recursive: true, force: true });
    }
  });
}
