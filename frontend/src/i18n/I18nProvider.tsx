import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import {
  isLanguageLoaded,
  loadLanguage,
  normalizeLanguage,
  translate,
  type LanguageCode,
  type PlaceholderValues,
} from "./translations";

export const LANGUAGE_STORAGE_KEY = "quorvel.ui_language.v1";

export interface I18nValue {
  language: LanguageCode;
  setLanguage: (language: LanguageCode) => void;
  t: (key: string, values?: PlaceholderValues) => string;
}

const fallback: I18nValue = {
  language: "en",
  setLanguage: () => {},
  t: (key) => key,
};

const I18nContext = createContext<I18nValue>(fallback);

function readStoredLanguage(): LanguageCode {
  try {
    return normalizeLanguage(window.localStorage.getItem(LANGUAGE_STORAGE_KEY));
  } catch {
    return "en";
  }
}

function storeLanguage(language: LanguageCode): void {
  try {
    window.localStorage.setItem(LANGUAGE_STORAGE_KEY, language);
  } catch {
    // Not remembered across starts; the choice still applies now.
  }
}

// The page's first paint should already be in the stored language, so the
// start waits for its table, but not for long: past the limit it paints in
// English and switches once the table arrives.
export function preloadStoredLanguage(limitMs = 5_000): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, limitMs);
    const done = () => {
      clearTimeout(timer);
      resolve();
    };
    loadLanguage(readStoredLanguage()).then(done, done);
  });
}

export function I18nProvider({ children }: { children: ReactNode }) {
  const [language, setCurrent] = useState<LanguageCode>(() => {
    const stored = readStoredLanguage();
    return isLanguageLoaded(stored) ? stored : "en";
  });
  const latestChoice = useRef(0);

  // The language on screen changes only once its table is there, so a switch
  // never shows English or key names in between; of overlapping choices the
  // last one wins.
  const setLanguage = useCallback((next: LanguageCode) => {
    const choice = ++latestChoice.current;
    const apply = () => {
      if (choice !== latestChoice.current) return;
      setCurrent(next);
      storeLanguage(next);
    };
    if (isLanguageLoaded(next)) return apply();
    loadLanguage(next).then(apply, () => {
      // The table could not be fetched: the language on screen stays.
    });
  }, []);

  useEffect(() => {
    const stored = readStoredLanguage();
    if (!isLanguageLoaded(stored)) setLanguage(stored);
  }, [setLanguage]);

  useEffect(() => {
    document.documentElement.lang = language;
  }, [language]);

  const t = useCallback((key: string, values?: PlaceholderValues) => translate(language, key, values), [language]);
  const value = useMemo(() => ({ language, setLanguage, t }), [language, setLanguage, t]);
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useI18n(): I18nValue {
  return useContext(I18nContext);
}
