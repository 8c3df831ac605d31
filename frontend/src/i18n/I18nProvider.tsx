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
// The language the user chose here that the stored configuration does not
// hold yet; while it is set, the configuration's older language must not
// replace it at start.
export const UNSAVED_LANGUAGE_KEY = "quorvel.ui_language.unsaved.v1";

export interface I18nValue {
  language: LanguageCode;
  // The user's choice; answers whether it is now the language on screen.
  setLanguage: (language: LanguageCode) => Promise<boolean>;
  // The configuration's language, offered once per start.
  adoptConfiguredLanguage: (language: LanguageCode) => void;
  // The configuration now holds this language.
  languageSaved: (language: LanguageCode) => void;
  t: (key: string, values?: PlaceholderValues) => string;
}

const fallback: I18nValue = {
  language: "en",
  setLanguage: async () => false,
  adoptConfiguredLanguage: () => {},
  languageSaved: () => {},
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

function readUnsavedLanguage(): string | null {
  try {
    return window.localStorage.getItem(UNSAVED_LANGUAGE_KEY);
  } catch {
    return null;
  }
}

function writeUnsavedLanguage(language: LanguageCode | null): void {
  try {
    if (language === null) window.localStorage.removeItem(UNSAVED_LANGUAGE_KEY);
    else window.localStorage.setItem(UNSAVED_LANGUAGE_KEY, language);
  } catch {
    // Without storage nothing outlives the page anyway.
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
  // Whether the language on screen is the one meant, not English standing in
  // while the stored language's table is on its way. Only the meant one is
  // written on the document: the shell keeps what it says for the notice it
  // shows when the page's process ends.
  const [standIn, setStandIn] = useState(() => !isLanguageLoaded(readStoredLanguage()));
  const latestChoice = useRef(0);

  // The language on screen changes only once its table is there, so a switch
  // never shows English or key names in between; of overlapping choices the
  // last one wins.
  const switchTo = useCallback((next: LanguageCode, chosen: boolean): Promise<boolean> => {
    const choice = ++latestChoice.current;
    const apply = () => {
      if (choice !== latestChoice.current) return false;
      setCurrent(next);
      setStandIn(false);
      storeLanguage(next);
      if (chosen) writeUnsavedLanguage(next);
      return true;
    };
    if (isLanguageLoaded(next)) return Promise.resolve(apply());
    return loadLanguage(next).then(apply, () => {
      // The table could not be fetched: the language on screen stays.
      return false;
    });
  }, []);

  const setLanguage = useCallback((next: LanguageCode) => switchTo(next, true), [switchTo]);

  const adoptConfiguredLanguage = useCallback(
    (configured: LanguageCode) => {
      const unsaved = readUnsavedLanguage();
      if (unsaved !== null && normalizeLanguage(unsaved) !== configured) return;
      writeUnsavedLanguage(null);
      void switchTo(configured, false);
    },
    [switchTo],
  );

  const languageSaved = useCallback((saved: LanguageCode) => {
    const unsaved = readUnsavedLanguage();
    if (unsaved !== null && normalizeLanguage(unsaved) === saved) writeUnsavedLanguage(null);
  }, []);

  useEffect(() => {
    const stored = readStoredLanguage();
    if (!isLanguageLoaded(stored)) void switchTo(stored, false);
  }, [switchTo]);

  useEffect(() => {
    if (!standIn) document.documentElement.lang = language;
  }, [language, standIn]);

  const t = useCallback((key: string, values?: PlaceholderValues) => translate(language, key, values), [language]);
  const value = useMemo(
    () => ({ language, setLanguage, adoptConfiguredLanguage, languageSaved, t }),
    [language, setLanguage, adoptConfiguredLanguage, languageSaved, t],
  );
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useI18n(): I18nValue {
  return useContext(I18nContext);
}
