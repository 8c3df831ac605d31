import { en, type TranslationKey } from "./en";
import { id } from "./id";
import { ms } from "./ms";
import { zhCN } from "./zhCN";

export type { TranslationKey };
export type LanguageCode = "en" | "id" | "ms" | "zh-CN";

export const translations: Record<LanguageCode, Record<TranslationKey, string>> = { en, id, ms, "zh-CN": zhCN };

export const languageOptions: ReadonlyArray<{ code: LanguageCode; label: string }> = [
  { code: "en", label: "English" },
  { code: "id", label: "Bahasa Indonesia" },
  { code: "ms", label: "Bahasa Melayu" },
  { code: "zh-CN", label: "简体中文" },
];

export type PlaceholderValues = Record<string, string | number>;

export function normalizeLanguage(value: unknown): LanguageCode {
  const text = value === undefined || value === null ? "" : String(value).trim().toLowerCase();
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

export function translate(language: LanguageCode, key: string, values?: PlaceholderValues): string {
  const table = translations[language] as Record<string, string> | undefined;
  const english = en as Record<string, string>;
  let text = table?.[key] ?? english[key] ?? key;
  if (values) {
    for (const [name, value] of Object.entries(values)) {
      text = text.split(`{${name}}`).join(String(value));
    }
  }
  return text;
}
