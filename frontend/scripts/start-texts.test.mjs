import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { startKeyUse } from "./start-texts.mjs";

let dir = "";
afterEach(() => rmSync(dir, { recursive: true, force: true }));

// A start of three modules: the entry, a store whose texts come with the
// pages, and a module only that store imports.
function start(storeHead) {
  dir = mkdtempSync(path.join(tmpdir(), "start-texts-"));
  const files = {
    "main.tsx": 'import { Store } from "./store";\nexport const title = t("nav.home");\n',
    "store.tsx": `${storeHead}import { shared } from "./shared";\nexport const toast = t("ui.saveFailed") + t(\`error.\${kind}Title\`);\n`,
    "shared.ts": 'export const shared = t("ui.ready");\n',
  };
  for (const [name, code] of Object.entries(files)) writeFileSync(path.join(dir, name), code);
  const use = startKeyUse(path.join(dir, "main.tsx"));
  return { keys: [...use.keys].sort(), prefixes: [...use.prefixes] };
}

describe("the texts the start carries", () => {
  it.each([
    ["every statically loaded module's", "", { keys: ["nav.home", "ui.ready", "ui.saveFailed"], prefixes: ["error."] }],
    ["none of a module whose texts come with the pages, but those of what it imports", "// @texts-with-pages: drawn after a save\n", { keys: ["nav.home", "ui.ready"], prefixes: [] }],
    ["a module that only mentions the marker in passing", "const note = 'see // @texts-with-pages';\n", { keys: ["nav.home", "ui.ready", "ui.saveFailed"], prefixes: ["error."] }],
  ])("%s", (_name, head, expected) => expect(start(head)).toEqual(expected));
});
