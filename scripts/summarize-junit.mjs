// Counts test cases over every JUnit XML file in the given folders and
// prints "N passed, N failed, N skipped", each failure with the first lines
// of its report (a CI log is often read from its end). ctest entries that run a whole
// Node test file ("program.*") are counted through that file's own report.
//
// Usage: summarize-junit.mjs [--failed-stage NAME=LOG]... FOLDER...
// A stage that failed counts as one failed case of its own, shown with the
// first error lines of its log: it may have failed before or beside its
// tests (a build, a worker that never started), and its report then holds
// no failing case, or only part of its cases.
import { existsSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";

// Whether a program test file wrote its own report with at least one case.
function ownReport(folder, ctestName) {
  const report = path.join(folder, `program-${ctestName.slice("program.".length)}.xml`);
  return existsSync(report) && /<testcase\b/.test(readFileSync(report, "utf8"));
}

const decode = (text) =>
  text
    .replace(/<!\[CDATA\[|\]\]>/g, "")
    .replace(/&(lt|gt|quot|apos|amp|#(\d+)|#x([0-9a-f]+));/gi, (_, name, decimal, hex) =>
      decimal ? String.fromCodePoint(Number(decimal)) : hex ? String.fromCodePoint(parseInt(hex, 16)) : { lt: "<", gt: ">", quot: '"', apos: "'", amp: "&" }[name.toLowerCase()],
    )
    .replace(/\x1b\[[0-9;]*m/g, "");

// The first lines of why a case failed: its failure text, or (ctest keeps
// only "Failed" there) its output from the first line that reports a fault.
function firstLines(body, count = 12) {
  const element = /<(?:failure|error)\b([^>]*?)(?:\/>|>([\s\S]*?)<\/(?:failure|error)>)/.exec(body);
  let lines = decode(element?.[2]?.trim() || /\bmessage="([^"]*)"/.exec(element?.[1] ?? "")?.[1] || "")
    .split("\n")
    .filter((line) => line.trim() !== "");
  if (lines.length <= 1) {
    const output = decode(/<system-out>([\s\S]*?)<\/system-out>/.exec(body)?.[1] ?? "").split("\n");
    const from = output.findIndex((line) => /Failure|FAILED|Error|not ok|Assertion/.test(line));
    if (from >= 0) lines = output.slice(from).filter((line) => line.trim() !== "");
  }
  return lines.slice(0, count);
}

// The first lines of a log from the first one that reports a fault, or its
// last lines when none does.
function logLines(file, count = 12) {
  let text;
  try {
    text = decode(readFileSync(file, "utf8"));
  } catch (error) {
    return [`(no log: ${error.message})`];
  }
  const lines = text.split("\n").filter((line) => line.trim() !== "");
  const from = lines.findIndex((line) => /\b(error|fail(ed|ure)?|not ok|assertion)\b|\bFAIL/i.test(line));
  return from >= 0 ? lines.slice(from, from + count) : lines.slice(-count);
}

const folders = [];
const failedStages = [];
for (let i = 2; i < process.argv.length; i++) {
  if (process.argv[i] === "--failed-stage") {
    const [name, ...log] = (process.argv[++i] ?? "").split("=");
    failedStages.push({ name, log: log.join("=") });
  } else folders.push(process.argv[i]);
}

let passed = 0;
let failed = 0;
let skipped = 0;
const failures = [];
for (const { name, log } of failedStages) {
  failed++;
  failures.push([`stage ${name} (${log})`, ...logLines(log).map((line) => `    ${line}`)].join("\n"));
}
for (const folder of folders) {
  if (!existsSync(folder)) continue;
  for (const file of readdirSync(folder).filter((name) => name.endsWith(".xml"))) {
    const xml = readFileSync(path.join(folder, file), "utf8");
    const cases = xml.matchAll(/<testcase\b([^>]*?)(?:\/>|>([\s\S]*?)<\/testcase>)/g);
    for (const [, attributes, body = ""] of cases) {
      const name = decode(/\bname="([^"]*)"/.exec(attributes)?.[1] ?? "?");
      const failedCase = /<(failure|error)\b/.test(body) || /\bstatus="fail"/.test(attributes);
      // A program test file's own report counts its cases; its ctest entry
      // counts only where there is no such report, or the file failed as a
      // whole (a crash can leave the report short).
      if (file.startsWith("ctest") && name.startsWith("program.") && !failedCase && ownReport(folder, name)) continue;
      if (/<skipped\b/.test(body) || /\bstatus="(notrun|disabled)"/.test(attributes)) skipped++;
      else if (failedCase) {
        failed++;
        failures.push([`${file}: ${name}`, ...firstLines(body).map((line) => `    ${line}`)].join("\n"));
      } else passed++;
    }
  }
}
for (const failure of failures) console.log(`FAILED ${failure}`);
if (passed + failed === 0) {
  console.log("no test reports found");
  process.exit(1);
}
console.log(`${passed} passed, ${failed} failed, ${skipped} skipped`);
process.exit(failed > 0 ? 1 : 0);
