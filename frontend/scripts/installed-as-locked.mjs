#!/usr/bin/env node
// Whether the packages in node_modules are the ones the lock file names,
// however they were installed: npm (ci or install) records what it put into
// node_modules in node_modules/.package-lock.json, entry for entry as the
// lock file has them, leaving out only the optional packages it did not
// install (those for other systems). A package left out that is not
// optional, such as the build tools after an install without them, or any
// entry that differs, means they do not match.
//
//   node scripts/installed-as-locked.mjs [folder with package-lock.json]
//
// Exits 0 when they match; otherwise 1, with the reason on standard error.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { isDeepStrictEqual } from "node:util";
import { fileURLToPath } from "node:url";

const isRecord = (value) => typeof value === "object" && value !== null && !Array.isArray(value);

// null when `installed` (the record in node_modules) holds what `lock` names;
// otherwise why not.
export function installedAsLocked(lock, installed) {
  if (!isRecord(lock) || !isRecord(lock.packages)) return "the lock file lists no packages";
  if (!isRecord(installed) || !isRecord(installed.packages)) return "node_modules holds no record of what was installed";
  for (const [path, entry] of Object.entries(lock.packages)) {
    // The project itself, which is not installed.
    if (path === "") continue;
    if (!Object.hasOwn(installed.packages, path)) {
      if (isRecord(entry) && entry.optional === true) continue;
      return `${path} is not installed`;
    }
    if (!isDeepStrictEqual(installed.packages[path], entry)) return `${path} is not as the lock file has it`;
  }
  for (const path of Object.keys(installed.packages)) {
    if (!Object.hasOwn(lock.packages, path)) return `${path} is installed but not in the lock file`;
  }
  return null;
}

function readJson(path) {
  try {
    return JSON.parse(readFileSync(path, "utf8"));
  } catch {
    return null;
  }
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const folder = process.argv[2] ?? process.cwd();
  const why = installedAsLocked(readJson(join(folder, "package-lock.json")), readJson(join(folder, "node_modules", ".package-lock.json")));
  if (why !== null) console.error(`UI packages differ from the lock file: ${why}`);
  process.exit(why === null ? 0 : 1);
}
