import startTexts from "virtual:start-texts";
import { SHOWN_MESSAGE_CHARS } from "../services/boundedText";
import { numberOf, placedOf, textOf } from "../services/readers";
import type { TranslationKey } from "./en";

export type { TranslationKey };
export type LanguageCode = "en" | "id" | "ms" | "zh-CN";
export type TranslationTable = Record<TranslationKey, string>;

// English is the fallback of every lookup. The start of the page carries the
// English texts of the modules it loads itself; the rest comes with the first
// page module (loadPageTexts), before any page renders. Each other table is a
// chunk of its own, fetched when it is chosen.
const english: Record<string, string> = { ...startTexts };
let pageTexts: Promise<void> | null = null;

export function loadPageTexts(): Promise<void> {
  pageTexts ??= import("virtual:page-texts").then(
    (module) => {
      Object.assign(english, module.default);
    },
    (failure: unknown) => {
      pageTexts = null;
      throw failure;
    },
  );
  return pageTexts;
}

const loaders: Record<Exclude<LanguageCode, "en">, () => Promise<TranslationTable>> = {
  id: () => import("./id").then((module) => module.id),
  ms: () => import("./ms").then((module) => module.ms),
  "zh-CN": () => import("./zhCN").then((module) => module.zhCN),
};

const loaded: Partial<Record<LanguageCode, TranslationTable>> = { en: english as TranslationTable };
const loading = new Map<LanguageCode, Promise<void>>();

export const isLanguageLoaded = (language: LanguageCode) => loaded[language] !== undefined;

// Resolves once the language's table is there; a failed fetch rejects and may
// be tried again by the next call.
export function loadLanguage(language: LanguageCode): Promise<void> {
  if (language === "en" || isLanguageLoaded(language)) return Promise.resolve();
  let pending = loading.get(language);
  if (!pending) {
    pending = loaders[language]().then(
      (table) => {
        loaded[language] = table;
      },
      (failure: unknown) => {
        loading.delete(language);
        throw failure;
      },
    );
    loading.set(language, pending);
  }
  return pending;
}

export const languageOptions: ReadonlyArray<{ code: LanguageCode; label: string }> = [
  { code: "en", label: "English" },
  { code: "id", label: "Bahasa Indonesia" },
  { code: "ms", label: "Bahasa Melayu" },
  { code: "zh-CN", label: "简体中文" },
];

export type PlaceholderValues = Record<string, string | number>;

export function normalizeLanguage(value: unknown): LanguageCode {
  const text = (textOf(value) ?? "").trim().toLowerCase();
  switch (text) {
    case "id":
    case "id-id":
      return "id";
    case "ms":
    case "ms-my":
      return "ms";
    case "zh":
    case "zh-cn":
    case "zh-hans":
    case "zh-sg":
      return "zh-CN";
    default:
      return "en";
  }
}

// A count of one reads the key's singular ("<key>One") where there is one.
function countedKey(key: string, values: PlaceholderValues | undefined, table: Record<string, string>): string {
  const single = `${key}One`;
  return values !== undefined && numberOf(values.count) === 1 && table[single] !== undefined ? single : key;
}

export function translate(language: LanguageCode, key: string, values?: PlaceholderValues): string {
  const table = loaded[language] as Record<string, string> | undefined;
  const source = table && table[key] !== undefined ? table : english[key] !== undefined ? english : null;
  return fillPlaceholders(source ? source[countedKey(key, values, source)] : key, values);
}

// A value put into a sentence is most often the backend's (a title, a
// folder, a message): it is drawn bounded and isolated, so that it cannot
// reorder the sentence's own words around it.
export function fillPlaceholders(text: string, values?: PlaceholderValues): string {
  if (!values) return text;
  let filled = text;
  for (const [name, value] of Object.entries(values)) {
    filled = filled.split(`{${name}}`).join(placedOf(value, SHOWN_MESSAGE_CHARS));
  }
  return filled;
}
