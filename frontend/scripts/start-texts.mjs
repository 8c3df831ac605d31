// Splits the English table at build time: the start of the page carries only
// the texts of the modules it loads statically (the frame, Home and what they
// import); every other English text comes with the first page module. The
// source tables stay whole, so adding a text is still one line per language.
//
// virtual:start-texts  the start's English texts (default export)
// virtual:page-texts   the rest of English (default export)
import { existsSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";

export const START_TEXTS_ID = "virtual:start-texts";
export const PAGE_TEXTS_ID = "virtual:page-texts";

const FAMILIES = "ui|error|dialog|license|nav|caption|common|sessions|home|library|settings|hook";
const LITERAL_KEY = new RegExp(`["'\`]((?:${FAMILIES})\\.[A-Za-z0-9]+)["'\`]`, "g");
// A key put together at run time (`error.${kind}Title`, "ui.x" + name):
// everything that begins like it is kept.
const TEMPLATE_PREFIX = new RegExp(`\`((?:${FAMILIES})\\.[A-Za-z0-9]*)\\$\\{`, "g");
const JOINED_PREFIX = new RegExp(`["']((?:${FAMILIES})\\.[A-Za-z0-9]*)["']\\s*\\+`, "g");
// A statically loaded module whose texts are first drawn after a page module
// has loaded says so with this line; its texts then come with the pages.
const TEXTS_WITH_PAGES = /^\/\/ @texts-with-pages\b/m;
const STATIC_IMPORT = /(?:^|[;\s])(?:import|export)\s+(?!type\b)(?:[^"'`;]*?\sfrom\s+)?["']([^"']+)["']/g;
const ENTRY_LINE = /^\s*"([^"]+)":\s*("(?:[^"\\]|\\.)*"),?\s*$/;

function resolveLocal(from, specifier) {
  if (!specifier.startsWith(".")) return null;
  const base = resolve(dirname(from), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")]) {
    if (/\.(ts|tsx|js|mjs)$/.test(candidate) && existsSync(candidate)) return candidate;
  }
  return null;
}

// The keys the statically loaded modules name, and the prefixes of the keys
// they build; dynamic imports (the page modules) are not followed, and the
// imports of a module whose texts come with the pages still are.
export function startKeyUse(entry) {
  const seen = new Set();
  const keys = new Set();
  const prefixes = new Set();
  const queue = [resolve(entry)];
  while (queue.length > 0) {
    const file = queue.pop();
    if (seen.has(file)) continue;
    seen.add(file);
    const code = readFileSync(file, "utf8");
    if (!TEXTS_WITH_PAGES.test(code)) {
      for (const match of code.matchAll(LITERAL_KEY)) keys.add(match[1]);
      for (const match of code.matchAll(TEMPLATE_PREFIX)) prefixes.add(match[1]);
      for (const match of code.matchAll(JOINED_PREFIX)) prefixes.add(match[1]);
    }
    for (const match of code.matchAll(STATIC_IMPORT)) {
      const next = resolveLocal(file, match[1]);
      if (next) queue.push(next);
    }
  }
  return { files: [...seen], keys, prefixes };
}

export function readTable(file) {
  const table = {};
  for (const line of readFileSync(file, "utf8").split("\n")) {
    const entry = ENTRY_LINE.exec(line);
    if (entry) table[entry[1]] = JSON.parse(entry[2]);
  }
  return table;
}

export function splitTable(table, use) {
  const start = {};
  const rest = {};
  for (const [key, text] of Object.entries(table)) {
    const needed = use.keys.has(key) || [...use.prefixes].some((prefix) => key.startsWith(prefix));
    (needed ? start : rest)[key] = text;
  }
  return { start, rest };
}

// split false (unit tests): the start holds every text.
export function startTexts({ root, entry = "src/main.tsx", table = "src/i18n/en.ts", split = true } = {}) {
  const entryFile = resolve(root, entry);
  const tableFile = resolve(root, table);
  const resolved = { [START_TEXTS_ID]: `\0${START_TEXTS_ID}`, [PAGE_TEXTS_ID]: `\0${PAGE_TEXTS_ID}` };
  return {
    name: "start-texts",
    resolveId(id) {
      return resolved[id] ?? null;
    },
    load(id) {
      if (id !== resolved[START_TEXTS_ID] && id !== resolved[PAGE_TEXTS_ID]) return null;
      this.addWatchFile(tableFile);
      const all = readTable(tableFile);
      let parts = { start: all, rest: {} };
      if (split) {
        const use = startKeyUse(entryFile);
        for (const file of use.files) this.addWatchFile(file);
        parts = splitTable(all, use);
      }
      const part = id === resolved[START_TEXTS_ID] ? parts.start : parts.rest;
      return `export default ${JSON.stringify(part)};`;
    },
  };
}
