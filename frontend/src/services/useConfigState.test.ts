// @vitest-environment jsdom
import indexHtml from "../../index.html?raw";
import { afterEach, describe, expect, it, vi } from "vitest";
import { THEMES, applyTheme, readStoredTheme, writeStoredTheme } from "./useConfigState";

function preferDark(dark: boolean) {
  vi.stubGlobal("matchMedia", (query: string) => ({ matches: dark && query === "(prefers-color-scheme: dark)" }));
}

const classes = () => [...document.documentElement.classList].sort();

const bootScript = (() => {
  const inline = [...indexHtml.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((match) => match[1]);
  expect(inline).toHaveLength(1);
  return inline[0];
})();

function runBootScript() {
  new Function(bootScript)();
}

afterEach(() => vi.unstubAllGlobals());

const cases: Array<[string, boolean, string[]]> = [
  ["system", true, ["dark"]],
  ["system", false, []],
  ["light", false, []],
  ["dark", false, ["dark"]],
  ["sakura", false, ["theme-sakura"]],
  ["lavender", false, ["theme-lavender"]],
  ["mint", false, ["theme-mint"]],
  ["sky", false, ["theme-sky"]],
  ["midnight", false, ["dark", "theme-midnight"]],
  ["slate", true, ["dark", "theme-slate"]],
  ["Dark", false, ["theme-Dark"]],
  ["blue", false, ["theme-blue"]],
  ["dark mode", true, []],
  [" dark", false, []],
  ["a\tb", false, []],
];

describe("applyTheme", () => {
  it("covers all nine themes", () => {
    for (const theme of THEMES) expect(cases.some(([name]) => name === theme)).toBe(true);
  });

  it.each(cases)("%j (prefers dark: %s) sets %j", (theme, dark, expected) => {
    preferDark(dark);
    document.documentElement.classList.add("keep-me", "dark", "theme-slate");
    applyTheme(theme);
    expect(classes()).toEqual([...expected, "keep-me"].sort());
  });

  it.each(cases)("boot script agrees for a stored %j (prefers dark: %s)", (theme, dark, expected) => {
    preferDark(dark);
    window.localStorage.setItem("quorvel.theme", theme);
    runBootScript();
    expect(classes()).toEqual([...expected].sort());
  });

  it("boot script leaves an empty or missing value alone and survives unreadable storage", () => {
    preferDark(true);
    runBootScript();
    window.localStorage.setItem("quorvel.theme", "");
    runBootScript();
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(runBootScript).not.toThrow();
    expect(classes()).toEqual([]);
    expect(readStoredTheme()).toBeNull();
  });

  it("switching from slate to mint drops dark and theme-slate", () => {
    preferDark(false);
    applyTheme("slate");
    applyTheme("mint");
    expect(classes()).toEqual(["theme-mint"]);
  });

  it("stores the theme and ignores a failing write", () => {
    writeStoredTheme("sky");
    expect(readStoredTheme()).toBe("sky");
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    expect(() => writeStoredTheme("mint")).not.toThrow();
  });
});
