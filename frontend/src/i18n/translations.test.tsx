import { act, render, screen } from "@testing-library/react";
import { beforeAll, describe, expect, it } from "vitest";
import { LanguageProbe } from "../test/LanguageProbe";
import { CAPTION_KARAOKE_MODES, CAPTION_POSITIONS, CAPTION_TEXT_CASES } from "../services/captionStyle";
import { en } from "./en";
import { I18nProvider, LANGUAGE_STORAGE_KEY } from "./I18nProvider";
import { id } from "./id";
import { ms } from "./ms";
import { fillPlaceholders, languageOptions, loadLanguage, normalizeLanguage, translate, type LanguageCode } from "./translations";
import { zhCN } from "./zhCN";
import { ODD_VALUES } from "../test/oddValues";

const translations = { en, id, ms, "zh-CN": zhCN };

beforeAll(() => Promise.all([loadLanguage("id"), loadLanguage("ms"), loadLanguage("zh-CN")]));

const PLACEHOLDER_NAMES = new Set([
  "account", "available", "count", "current", "detail", "index", "job", "location", "path", "percent", "position",
  "privacy", "progress", "required", "size", "target", "title", "total", "value", "version", "video_id",
  "browser", "button", "days", "done", "hint", "model", "orphans", "pending",
]);
const FAMILIES = "ui|error|dialog|license|nav|caption|common|sessions|home|library|settings|hook";
const KEY_PATTERN = new RegExp(`^(${FAMILIES})\\.[a-z0-9][A-Za-z0-9]*$`);
const KEY_IN_CODE = new RegExp(`["'\`]((?:${FAMILIES})\\.[a-z0-9][A-Za-z0-9]*)["'\`]`, "g");
// Every source file of the interface but the tables and the tests.
const SOURCES = Object.entries(
  import.meta.glob(["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}", "!./**"], { query: "?raw", import: "default", eager: true }),
) as Array<[string, string]>;

const placeholders = (text: string) => (text.match(/\{[^}]*\}/g) ?? []).sort();

describe("translation tables", () => {
  const english = translations.en;
  const keys = Object.keys(english).sort();

  it("hold the same keys of the families in every language", () => {
    expect(keys.length).toBeGreaterThan(0);
    expect(keys.filter((key) => !KEY_PATTERN.test(key))).toEqual([]);
    for (const code of ["id", "ms", "zh-CN"] as const) {
      expect(Object.keys(translations[code]).sort()).toEqual(keys);
    }
  });

  it("hold every key the code names", () => {
    const known = new Set(keys);
    const missing: string[] = [];
    expect(SOURCES.length).toBeGreaterThan(50);
    for (const [file, code] of SOURCES) {
      for (const match of code.matchAll(KEY_IN_CODE)) {
        if (!known.has(match[1])) missing.push(`${file}: ${match[1]}`);
      }
    }
    expect(missing).toEqual([]);
  });

  it("have no empty text, no line break and no markup", () => {
    for (const [code, table] of Object.entries(translations)) {
      const bad = Object.entries(table).filter(([, text]) => text.trim() === "" || /\n|<\/?[a-z]/i.test(text));
      expect(bad, code).toEqual([]);
    }
  });

  it("keep each key's placeholders in every language, from the known names", () => {
    for (const key of keys) {
      const expected = placeholders(english[key as keyof typeof english]);
      for (const name of expected) expect(PLACEHOLDER_NAMES.has(name.slice(1, -1)), `${key} ${name}`).toBe(true);
      for (const code of ["id", "ms", "zh-CN"] as const) {
        expect(placeholders(translations[code][key as keyof typeof english]), `${code} ${key}`).toEqual(expected);
      }
    }
  });

  // Texts that stand side by side on one screen must stay apart in every
  // language where English tells them apart: two headings or two choices that
  // read alike leave the user guessing which is which.
  const captionControls = SOURCES.find(([file]) => file.endsWith("/CaptionStudio/CaptionControls.tsx"))?.[1] ?? "";
  const shownTogether: Array<[string, string[]]> = [
    ["caption studio's section headings", [...captionControls.matchAll(/<Section title=\{t\("([^"]+)"\)/g)].map((match) => match[1])],
    ["caption positions", CAPTION_POSITIONS.map((option) => option.labelKey)],
    ["caption display modes", CAPTION_KARAOKE_MODES.map((option) => option.labelKey)],
    ["caption letter cases", CAPTION_TEXT_CASES.map((option) => option.labelKey)],
    // The Library's header goes to Sessions; each card beside it opens its own session.
    ["Library's session buttons", ["ui.openSessions", "library.openSession"]],
    ["Home's selection and Storage's optional choice", ["ui.selection", "ui.optional"]],
  ];
  it.each(shownTogether)("keep the %s apart in every language", (_group, group) => {
    expect(group.length).toBeGreaterThanOrEqual(2);
    const english = translations.en as Record<string, string>;
    const alike: string[] = [];
    for (const code of ["id", "ms", "zh-CN"] as const) {
      const table = translations[code] as Record<string, string>;
      group.forEach((first, index) => {
        for (const second of group.slice(index + 1)) {
          if (english[first] !== english[second] && table[first] === table[second]) {
            alike.push(`${code}: ${first} and ${second} both read "${table[first]}"`);
          }
        }
      });
    }
    expect(alike).toEqual([]);
  });

  // A word that names something else beside a figure: Malay "detik" is a
  // second, and a moment's duration is shown right next to it.
  it.each([["ms", "moment", /\bdetik\b/i]] as Array<[LanguageCode, string, RegExp]>)(
    "%s never says a %s with a word for something else",
    (code, english, wrong) => {
      const table = translations[code] as Record<string, string>;
      const meant = Object.entries(translations.en).filter(([, text]) => new RegExp(`\\b${english}`, "i").test(text));
      expect(meant.length).toBeGreaterThan(10);
      expect(meant.filter(([key]) => wrong.test(table[key])).map(([key]) => `${key}: ${table[key]}`)).toEqual([]);
    },
  );

  it("lists the four languages in order", () => {
    expect(languageOptions.map((option) => option.code)).toEqual(["en", "id", "ms", "zh-CN"]);
  });
});

// A value from outside that does not read as text is no language and no
// word of a sentence: it is never turned into text by force, which may throw.
describe("values of other kinds", () => {
  it.each(ODD_VALUES)("a language given as %s reads as English", (_name, value) => {
    expect(normalizeLanguage(value)).toBe("en");
  });

  it.each(ODD_VALUES.map(([name, value], at) => [name, ["7", "7", "-", "-", "-", "-3", "not a date", "-"][at], value] as const))(
    "a placeholder given as %s reads %j",
    (_name, shown, value) => {
      expect(fillPlaceholders("Folder {path}.", { path: value as string })).toBe(`Folder ${shown}.`);
      expect(translate("en", "common.clipCount", { count: value as number })).toMatch(/^(7|-3|-|not a date) clips$/);
    },
  );
});

describe("counts", () => {
  it.each([
    ["en", "common.clipCount", 1, "1 clip"],
    ["en", "common.clipCount", 2, "2 clips"],
    ["en", "common.clipCount", 0, "0 clips"],
    ["en", "home.momentsSelected", 1, "1 moment · 0:10 selected"],
    ["en", "home.outputCompilation", 1, "1 compilation · 1 moment · 0:10"],
    ["en", "ui.cookiesSignedIn", "1", "1 cookie, signed in"],
    ["en", "settings.foundModels", 1, "Found 1 model"],
    ["en", "home.exactlyRanges", 1, "Exactly 1 range. Accepts HH:MM:SS."],
    ["en", "common.queueCount", 1, "Queue 1"],
    ["id", "common.clipCount", 1, "1 klip"],
    ["zh-CN", "home.momentsSelected", 1, "1 个时刻 · 已选 0:10"],
  ] as Array<[LanguageCode, string, number | string, string]>)("%s %s with %j reads %j", (code, key, count, text) => {
    expect(translate(code, key, { count, total: "0:10" })).toBe(text);
  });

  it("give every singular the placeholders of its plural", () => {
    for (const [code, table] of Object.entries(translations)) {
      const singles = Object.keys(table).filter((key) => key.endsWith("One") && key !== "home.readyToMergeOne");
      for (const single of singles) {
        const plural = single.slice(0, -"One".length);
        expect(Object.keys(table), `${code} ${single}`).toContain(plural);
        expect(placeholders(table[single as keyof typeof table]), `${code} ${single}`).toEqual(
          placeholders(table[plural as keyof typeof table]),
        );
      }
    }
  });
});

describe("normalizeLanguage", () => {
  it.each([
    [" ZH-Hans ", "zh-CN"],
    ["zh", "zh-CN"],
    ["zh-sg", "zh-CN"],
    ["zh-CN", "zh-CN"],
    ["zh-TW", "en"],
    ["ID-id", "id"],
    ["ms-MY", "ms"],
    ["pt-BR", "en"],
    ["", "en"],
    [null, "en"],
    [undefined, "en"],
    [42, "en"],
  ])("%j gives %s", (value, code) => {
    expect(normalizeLanguage(value)).toBe(code);
  });
});

describe("translate", () => {
  it.each([
    ["en", "common.clipCount", { count: 3 }, "3 clips"],
    ["en", "common.clipCount", undefined, "{count} clips"],
    ["zh-CN", "common.clipCount", { count: 42 }, "42 个片段"],
    ["en", "ui.clipPosition", { index: 2, total: 5, unused: "x" }, "Clip 2/5"],
    ["en", "ui.clipPosition", { index: 2 }, "Clip 2/{total}"],
    ["ms", "no.suchKey", undefined, "no.suchKey"],
  ] as Array<[LanguageCode, string, Record<string, string | number> | undefined, string]>)(
    "%s %s",
    (code, key, values, text) => {
      expect(translate(code, key, values)).toBe(text);
    },
  );

  it("replaces a placeholder that appears twice", () => {
    expect(fillPlaceholders("{value} and {value}", { value: 7 })).toBe("7 and 7");
  });

  it("puts a value into the sentence bounded, and isolated where it could reorder the sentence", () => {
    expect(translate("en", "ui.updateBannerTitle", { version: "\u202e2.0" })).toBe("Version \u2068\u202e2.0\u2069 is available");
    expect(translate("en", "ui.updateBannerTitle", { version: "2.0.0-beta" })).toBe("Version 2.0.0-beta is available");
    expect(translate("en", "ui.updateBannerTitle", { version: "9".repeat(10 * 1024 * 1024) }).length).toBeLessThan(2_100);
  });
});

describe("I18nProvider", () => {
  it("starts from the stored language and mirrors changes into storage and the document", () => {
    window.localStorage.setItem(LANGUAGE_STORAGE_KEY, " zh-HANS ");
    render(
      <I18nProvider>
        <LanguageProbe />
      </I18nProvider>,
    );
    expect(screen.getByTestId("lang")).toHaveTextContent("zh-CN");
    expect(document.documentElement.lang).toBe("zh-CN");
    act(() => screen.getByText("ms").click());
    expect(screen.getByTestId("text")).toHaveTextContent("Laman Utama");
    expect(document.documentElement.lang).toBe("ms");
    expect(window.localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe("ms");
  });

  it("answers English and the key itself outside a provider", () => {
    render(<LanguageProbe />);
    expect(screen.getByTestId("lang")).toHaveTextContent("en");
    expect(screen.getByTestId("text")).toHaveTextContent("nav.home");
  });
});
