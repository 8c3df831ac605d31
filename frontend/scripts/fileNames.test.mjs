import { readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const frontend = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const scripts = path.join(frontend, "..", "scripts");
const generated = new Set(["node_modules", "dist", "test-results", ".gallery-dist"]);

function namesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    if (generated.has(entry.name)) return [];
    const full = path.join(dir, entry.name);
    return entry.isDirectory() ? [full, ...namesUnder(full)] : [full];
  });
}

// Test files are named after the suite that runs them (.test, .e2e), so no
// name uses "spec" as a word; words that merely hold the letters (inspect)
// are fine.
const holdsSpecWord = (name) => /(^|[._-])spec(s)?([._-]|$)/i.test(name);

describe("file names", () => {
  it.each([
    ["frame.spec.ts", true],
    ["spec-check.mjs", true],
    ["specs", true],
    ["frame.e2e.ts", false],
    ["inspect.ts", false],
  ])("%s holds the word: %s", (name, expected) => {
    expect(holdsSpecWord(name)).toBe(expected);
  });

  it.each([
    ["frontend", frontend],
    ["scripts", scripts],
  ])("no name under %s holds it", (_, dir) => {
    const offenders = namesUnder(dir)
      .filter((file) => holdsSpecWord(path.basename(file)))
      .map((file) => path.relative(frontend, file));
    expect(offenders).toEqual([]);
  });
});
