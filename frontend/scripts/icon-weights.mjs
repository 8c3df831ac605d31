// The icon set ships every icon in six weights; the interface draws only a
// few of them. This drops, at build time, the weights that no source file
// names, so each icon carries only the drawings it can be asked for.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const ICON_DEFS = /[\\/]@phosphor-icons[\\/]react[\\/]dist[\\/]defs[\\/][A-Za-z0-9]+\.es\.js$/;
const ENTRY = /\n {2}\[\n {4}"(\w+)",\n[\s\S]*?\n {2}\](?=,?\n)/g;
const ALL_WEIGHTS = ["thin", "light", "regular", "bold", "fill", "duotone"];

function sourceFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(full);
    return /\.(ts|tsx)$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [full] : [];
  });
}

const IMPORT_LIST = /(?:import|export)\s*\{([^}]*)\}\s*from\s*["']@phosphor-icons\/react["']/g;
const weightsIn = (attribute) => {
  const found = [];
  if (attribute === undefined) return ["regular"];
  for (const word of attribute.matchAll(/["'`](\w+)["'`]/g)) found.push(word[1]);
  return found;
};

// Which weights each icon is drawn in: read from the weight attribute of its
// own JSX tags ("regular", the default, when a tag has none). An icon that is
// also handed around as a value (kept in a table, re-exported, renamed) may be
// drawn in any weight some tag names. Unknown icons get that set too.
export function usedWeights(sources) {
  const anyWeight = new Set(["regular"]);
  const perIcon = new Map();
  const roaming = new Set();
  for (const code of sources) {
    for (const list of code.matchAll(IMPORT_LIST)) {
      for (const item of list[1].split(",")) {
        const names = item.trim().replace(/^type\s+/, "").split(/\s+as\s+/);
        if (names[0] === "" || item.trim().startsWith("type ")) continue;
        const icon = names[0];
        const local = names[1] ?? icon;
        if (/^export/.test(list[0]) || names[1]) roaming.add(icon);
        const uses = [...code.matchAll(new RegExp(`(<)?\\b${local}\\b`, "g"))];
        // The first use is the import itself.
        for (const use of uses.slice(1)) {
          if (!use[1]) {
            roaming.add(icon);
            continue;
          }
          const tag = code.slice(use.index).match(/^<\w+((?:[^>{}]|\{[^}]*\})*)>/);
          if (!tag || tag[1].includes("{...")) {
            roaming.add(icon);
            continue;
          }
          const weight = tag[1].match(/\bweight=(?:"(\w+)"|\{([^}]*)\})/);
          const weights = weight ? (weight[1] ? [weight[1]] : weightsIn(weight[2])) : ["regular"];
          if (!perIcon.has(icon)) perIcon.set(icon, new Set());
          for (const name of weights) perIcon.get(icon).add(name);
        }
      }
    }
  }
  for (const set of perIcon.values()) for (const name of set) anyWeight.add(name);
  for (const code of sources) {
    for (const match of code.matchAll(/weight=(?:"(\w+)"|\{([^}]*)\})/g)) {
      for (const name of match[1] ? [match[1]] : weightsIn(match[2])) anyWeight.add(name);
    }
  }
  const known = (set) => new Set([...set].filter((weight) => ALL_WEIGHTS.includes(weight)));
  return {
    any: known(anyWeight),
    of(icon) {
      if (roaming.has(icon) || !perIcon.has(icon)) return known(anyWeight);
      return known(perIcon.get(icon));
    },
  };
}

export function keepWeights(code, keep) {
  const open = code.indexOf("new Map([");
  const close = code.lastIndexOf("]);");
  if (open < 0 || close < open) throw new Error("icon-weights: the icon set's drawing table changed; review scripts/icon-weights.mjs");
  const entries = [...code.slice(open, close).matchAll(ENTRY)];
  const kept = entries.filter((entry) => keep.has(entry[1])).map((entry) => entry[0]);
  return `${code.slice(0, open)}new Map([${kept.join(",")}\n${code.slice(close)}`;
}

export function iconWeights({ sourceDir }) {
  let keep = null;
  return {
    name: "icon-weights",
    buildStart() {
      keep = usedWeights(sourceFiles(sourceDir).map((file) => readFileSync(file, "utf8")));
    },
    transform(code, id) {
      if (!ICON_DEFS.test(id)) return null;
      keep ??= usedWeights(sourceFiles(sourceDir).map((file) => readFileSync(file, "utf8")));
      const icon = id.replace(/^.*[\\/]([A-Za-z0-9]+)\.es\.js$/, "$1");
      return { code: keepWeights(code, keep.of(icon)), map: null };
    },
  };
}
