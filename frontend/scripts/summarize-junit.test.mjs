import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it } from "vitest";

// The test command's closing summary (scripts/summarize-junit.mjs), run on
// reports and stage logs written here.
const summarizer = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "scripts", "summarize-junit.mjs");

let dir;
afterEach(() => rmSync(dir, { recursive: true, force: true }));

function summarize({ reports = {}, logs = {}, failedStages = [] }) {
  dir = mkdtempSync(path.join(tmpdir(), "summarize-junit-"));
  const results = path.join(dir, "results");
  mkdirSync(results);
  for (const [name, xml] of Object.entries(reports)) writeFileSync(path.join(results, name), xml);
  for (const [name, text] of Object.entries(logs)) writeFileSync(path.join(dir, name), text);
  const stageArgs = failedStages.flatMap((stage) => ["--failed-stage", `${stage}=${path.join(dir, `${stage}.log`)}`]);
  const run = spawnSync(process.execPath, [summarizer, ...stageArgs, results, path.join(dir, "absent")], {
    encoding: "utf8",
  });
  return { code: run.status, out: run.stdout.replaceAll(dir + path.sep, "") };
}

const suite = (cases) => `<?xml version="1.0"?>\n<testsuite>\n${cases.join("\n")}\n</testsuite>\n`;
const passing = (name) => `<testcase name="${name}" classname="c"/>`;
const failing = (name, text) => `<testcase name="${name}"><failure message="m">${text}</failure></testcase>`;
const skippedCase = (name) => `<testcase name="${name}"><skipped/></testcase>`;

// What a UI unit stage leaves when its workers never started: a report of
// the files that ran, all passed, and the reason only in its log.
const workerLog = [
  " ✓ src/pages/Home/homeRules.test.ts (12 tests) 40ms",
  "⎯⎯⎯⎯⎯⎯ Unhandled Errors ⎯⎯⎯⎯⎯⎯",
  "Error: [vitest-pool]: Failed to start forks worker for test files src/app.test.tsx.",
  "Caused by: Error: [vitest-pool-runner]: Timeout waiting for worker to respond",
  "",
].join("\n");

describe("the test summary", () => {
  it.each([
    {
      what: "a stage that failed without a failing case is named with its log's first error lines",
      reports: { "vitest-junit.xml": suite([passing("a"), passing("b")]) },
      logs: { "ui_unit.log": workerLog },
      failedStages: ["ui_unit"],
      code: 1,
      shows: [
        "FAILED stage ui_unit (ui_unit.log)",
        "    Error: [vitest-pool]: Failed to start forks worker for test files src/app.test.tsx.",
        "    Caused by: Error: [vitest-pool-runner]: Timeout waiting for worker to respond",
        "2 passed, 1 failed, 0 skipped",
      ],
      hides: ["homeRules"],
    },
    {
      what: "a stage that failed with no report and a log without an error line shows its last lines",
      logs: { "cpp.log": "one\ntwo\nninja: build stopped: subcommand gave up.\n" },
      failedStages: ["cpp"],
      code: 1,
      shows: ["FAILED stage cpp (cpp.log)", "    two", "    ninja: build stopped: subcommand gave up.", "0 passed, 1 failed, 0 skipped"],
    },
    {
      what: "a stage that failed without a log is still counted",
      reports: { "ctest.xml": suite([passing("a")]) },
      failedStages: ["windows"],
      code: 1,
      shows: ["FAILED stage windows (windows.log)", "1 passed, 1 failed, 0 skipped"],
    },
    {
      what: "a failing case is named with the first lines of its report, beside its failed stage",
      reports: { "ctest-asan.xml": suite([passing("a"), failing("Area.Case", "expected 1\n  got 2"), skippedCase("c")]) },
      logs: { "sanitizers.log": "The following tests FAILED:\n  1 - Area.Case (Failed)\n" },
      failedStages: ["sanitizers"],
      code: 1,
      shows: [
        "FAILED ctest-asan.xml: Area.Case\n    expected 1\n      got 2",
        "FAILED stage sanitizers (sanitizers.log)\n    The following tests FAILED:",
        "1 passed, 2 failed, 1 skipped",
      ],
    },
    {
      what: "a program test file's own report counts its cases instead of its ctest entry",
      reports: {
        "ctest.xml": suite([passing("program.window"), passing("Other.Case")]),
        "program-window.xml": suite([passing("opens"), passing("closes")]),
      },
      code: 0,
      shows: ["3 passed, 0 failed, 0 skipped"],
    },
    { what: "no reports and no failed stage is no result", code: 1, shows: ["no test reports found"] },
  ])("$what", ({ reports, logs, failedStages, code, shows, hides = [] }) => {
    const result = summarize({ reports, logs, failedStages });
    for (const text of shows) expect(result.out).toContain(text);
    for (const text of hides) expect(result.out).not.toContain(text);
    expect(result.code).toBe(code);
  });
});
