// The whole-program tests run programs from one folder, whose scratch folder
// a starting shell empties under a running stand-in's feet; their pages all
// ask the backend's fixed port for their settings; and a window covered by
// another has its video held back. ctest keeps two tests apart only when
// they name the same lock, so every one of them must.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { test } from "node:test";

test("no two whole-program tests can run at once", () => {
  const listing = JSON.parse(
    execFileSync(process.env.QUORVEL_CTEST, ["--test-dir", process.env.QUORVEL_BUILD_DIR, "--show-only=json-v1"], {
      encoding: "utf8",
      maxBuffer: 64 * 1024 * 1024,
    }),
  );
  const property = (entry, name) => entry.properties?.find((item) => item.name === name)?.value ?? [];
  const program = listing.tests.filter((entry) => property(entry, "LABELS").includes("program"));
  assert.ok(program.length > 10, `found only ${program.map((entry) => entry.name)}`);
  // The ones that run the program under Node also start or meet a backend.
  const unguarded = program
    .map((entry) => {
      const wanted = entry.command?.some((part) => part.endsWith(".test.mjs")) ? ["display", "backend_port"] : ["display"];
      return [entry.name, wanted.filter((lock) => !property(entry, "RESOURCE_LOCK").includes(lock))];
    })
    .filter(([, missing]) => missing.length > 0);
  assert.deepEqual(unguarded, []);
});
