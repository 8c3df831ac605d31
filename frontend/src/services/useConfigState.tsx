// @texts-with-pages: only pages save, so the save toast and what follows from
// it are first drawn after a page module has brought the rest of the texts.

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ComponentType, type ReactNode } from "react";
import { useI18n } from "../i18n/I18nProvider";
import { said, told, type Message } from "../i18n/message";
import { CONFIG_TIMEOUT_MS, RequestTimeoutError, UNEXPECTED_RESPONSE_MESSAGE, api, withRetry } from "./client";
import { failureText, textOf } from "./readers";
import type { AppConfig } from "./records";
import { endThemePreview, setThemePreview } from "./themePreview";
import { openFolderDialog, syncDownloadDir } from "./shellBridge";

// Theme handling shared by the configuration store, the settings page and the
// inline boot script in index.html, which must follow exactly these rules.
export const THEME_STORAGE_KEY = "quorvel.theme";

export const THEMES = ["system", "light", "dark", "sakura", "lavender", "mint", "sky", "midnight", "slate"] as const;
export type ThemeName = (typeof THEMES)[number];

const THEME_CLASSES = ["dark", "theme-sakura", "theme-lavender", "theme-mint", "theme-sky", "theme-midnight", "theme-slate"];

export function previewTheme(theme: string): void {
  applyTheme(theme);
  setThemePreview(theme);
}

// The configuration's theme is applied: a preview ends.
export function applyStoredTheme(theme: string): void {
  applyTheme(theme);
  endThemePreview();
}

export function applyTheme(theme: string): void {
  const classes = document.documentElement.classList;
  classes.remove(...THEME_CLASSES);
  // A stored value with white space cannot be a class name; adding it would
  // throw and leave a blank window at every start, so it counts as light.
  if (/\s/.test(theme)) return;
  if (theme === "system") {
    if (window.matchMedia?.("(prefers-color-scheme: dark)").matches) classes.add("dark");
  } else if (theme === "dark") {
    classes.add("dark");
  } else if (theme === "midnight" || theme === "slate") {
    classes.add("dark", `theme-${theme}`);
  } else if (theme !== "light") {
    classes.add(`theme-${theme}`);
  }
}

export function readStoredTheme(): string | null {
  try {
    return window.localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    return null;
  }
}

export function writeStoredTheme(theme: string): void {
  try {
    window.localStorage.setItem(THEME_STORAGE_KEY, theme);
  } catch {
    // The next successful load or save writes it again.
  }
}

export type { AppConfig };

// What a save stores: a whole configuration, or a change worked out from the
// configuration the previous save left, which a save that waits its turn
// behind another needs so it does not put back what that one replaced.
export type ConfigUpdate = AppConfig | ((current: AppConfig) => AppConfig);

function resolveUpdate(update: ConfigUpdate, current: AppConfig): AppConfig {
  return typeof update === "function" ? update(current) : update;
}

// What a save came to, put into words when drawn so it follows a change of
// language. A failure reads after "Save failed:"; a failure text of the
// backend's own is drawn as its class describes it.
export interface SaveFeedback {
  tone: "success" | "danger";
  message: Message;
  sticky: boolean;
}

// Whether the held configuration is what the backend stores. Until a read
// answered with an object, it is not: the pages that edit settings show why
// and offer to read again instead of a form of defaults.
export type ConfigRead = { state: "reading" } | { state: "read" } | { state: "failed"; reason: string };

export interface ConfigState {
  config: AppConfig;
  read: ConfigRead;
  retryRead: () => void;
  // The last failure of a save, or null.
  error: string | null;
  saving: boolean;
  feedback: SaveFeedback | null;
  // The shell's refusal of the last download folder handed to it, for the
  // page that changed the folder; null once a folder was accepted.
  downloadDirError: string | null;
  save: (update: ConfigUpdate, message: Message) => Promise<boolean>;
  clearFeedback: () => void;
}

const outsideProvider: ConfigState = {
  config: {},
  read: { state: "read" },
  retryRead: () => {},
  error: null,
  saving: false,
  feedback: null,
  downloadDirError: null,
  save: async () => true,
  clearFeedback: () => {},
};

const ConfigContext = createContext<ConfigState>(outsideProvider);

export { CONFIG_TIMEOUT_MS };

export const outputFolderSavePattern =
  /cannot write to that folder|output folder must be an absolute path|output location is not a folder|choose an output folder/i;

export const SUCCESS_TOAST_MS = 3_200;
export const FAILURE_TOAST_MS = 5_200;

function startingConfig(): AppConfig {
  const theme = readStoredTheme();
  return theme ? { theme } : {};
}

// What a save is, and the toast that says what it came to, given by the
// pages' code when it loads (only pages save): the start loads none of it.
export type SettingsSave = (payload: AppConfig) => Promise<{ stored: boolean; failure: unknown; read: AppConfig | null }>;
export interface SaveToastProps {
  feedback: SaveFeedback;
  onDismiss: () => void;
  onChangeFolder: () => void;
}
let saveSettings: SettingsSave = async () => ({ stored: false, failure: new Error(UNEXPECTED_RESPONSE_MESSAGE), read: null });
let SaveToast: ComponentType<SaveToastProps> = () => null;
export function installSettingsSave(save: SettingsSave, toast: ComponentType<SaveToastProps>): void {
  saveSettings = save;
  SaveToast = toast;
}

interface PendingSave {
  update: ConfigUpdate;
  message: Message;
}

export function ConfigProvider({ children }: { children?: ReactNode }) {
  const { t } = useI18n();
  const [config, setConfigState] = useState<AppConfig>(startingConfig);
  const [read, setReadState] = useState<ConfigRead>({ state: "reading" });
  const readRef = useRef<ConfigRead>(read);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [feedback, setFeedback] = useState<SaveFeedback | null>(null);
  const [downloadDirError, setDownloadDirError] = useState<string | null>(null);
  const configRef = useRef(config);
  // Whether the held configuration is what the backend stores now. It is not
  // before the first read, nor after a save that got no answer (the backend
  // may or may not have stored it): a save then reads first.
  const freshRef = useRef(false);
  // Each read and each stored save takes a number; a read's answer is taken
  // only while no later read or save has been made, so a late answer never
  // puts back what a save replaced.
  const round = useRef(0);
  const mounted = useRef(true);
  const pendingSave = useRef<PendingSave | null>(null);
  // Saves run one after another, each from what the previous one stored.
  const queue = useRef<Promise<unknown>>(Promise.resolve());
  const queued = useRef(0);
  // Moves on when a save runs out of time: the saves queued behind it were
  // asked for on top of it, and are not sent behind the user's back.
  const saveTurn = useRef(0);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const inTurn = useCallback(<T,>(step: () => Promise<T>): Promise<T> => {
    const run = queue.current.then(step);
    queue.current = run.catch(() => undefined);
    return run;
  }, []);

  const setConfig = useCallback((next: AppConfig) => {
    configRef.current = next;
    setConfigState(next);
  }, []);

  const setRead = useCallback((next: ConfigRead) => {
    readRef.current = next;
    setReadState(next);
  }, []);

  const takeRead = useCallback(
    (loaded: AppConfig) => {
      freshRef.current = true;
      setConfig(loaded);
      setRead({ state: "read" });
      if (typeof loaded.theme === "string" && loaded.theme !== "") writeStoredTheme(loaded.theme);
    },
    [setConfig, setRead],
  );

  // Reads the stored settings; true when they were taken. A failure shows
  // only where nothing was read yet: forms showing read settings stay.
  const readNow = useCallback(
    async (withRetries: boolean): Promise<{ ok: true } | { ok: false; reason: string }> => {
      const mine = ++round.current;
      try {
        const loaded = await (withRetries ? withRetry(() => api.config()) : api.config());
        if (mounted.current && mine === round.current) takeRead(loaded);
        return { ok: true };
      } catch (failure) {
        const reason = failureText(failure);
        if (mounted.current && mine === round.current && readRef.current.state !== "read") setRead({ state: "failed", reason });
        return { ok: false, reason };
      }
    },
    [setRead, takeRead],
  );

  useEffect(() => {
    void readNow(true);
  }, [readNow]);

  // Sends a whole configuration. The settings read again after it are newer
  // than any read before; when that read failed, the next save reads first.
  const store = useCallback(
    async (payload: AppConfig) => {
      const saved = await saveSettings(payload);
      round.current += 1;
      if (saved.read) takeRead(saved.read);
      else if (saved.stored) setConfig(payload);
      else freshRef.current = false;
      return saved;
    },
    [setConfig, takeRead],
  );

  const retryRead = useCallback(() => {
    if (readRef.current.state === "reading") return;
    setRead({ state: "reading" });
    void readNow(false);
  }, [readNow, setRead]);

  // Gives the settings a save starts from: those held when they are what the
  // backend stores, else a new read; null (with the toast saying why) when
  // they cannot be read.
  const readForSave = useCallback(async (): Promise<boolean> => {
    if (freshRef.current) return true;
    const outcome = await readNow(false);
    if (outcome.ok && freshRef.current) return true;
    setError(outcome.ok ? null : outcome.reason);
    setFeedback({ tone: "danger", message: said("ui.configNotReadNothingSaved"), sticky: false });
    return false;
  }, [readNow]);

  // What a save that ran out of time leaves: the saves queued behind this
  // one are not sent. The settings were read again after it; when that read
  // failed, the next save reads first.
  const timedOut = useCallback(
    (text: string) => {
      saveTurn.current += 1;
      setError(text);
      setFeedback({ tone: "danger", message: said("ui.saveTimedOut"), sticky: false });
    },
    [],
  );

  const save = useCallback(
    (update: ConfigUpdate, message: Message): Promise<boolean> => {
      queued.current += 1;
      setSaving(true);
      const builtFromRead = freshRef.current;
      const turn = saveTurn.current;
      return inTurn(async () => {
        try {
          if (turn !== saveTurn.current) {
            setFeedback({ tone: "danger", message: said("ui.saveNotSentAfterTimeout"), sticky: false });
            return false;
          }
          setError(null);
          setFeedback(null);
          if (!(await readForSave())) return false;
          // A whole object was made from what the page showed before the
          // settings were read; it holds none of them.
          if (!builtFromRead && typeof update !== "function") {
            setFeedback({ tone: "danger", message: said("ui.configReadCheckAndSaveAgain"), sticky: false });
            return false;
          }
          const payload = resolveUpdate(update, configRef.current);
          const sent = await store(payload);
          if (!sent.stored) throw sent.failure;
          if (typeof payload.theme === "string" && payload.theme !== "") writeStoredTheme(payload.theme);
          setFeedback({ tone: "success", message, sticky: false });
          return true;
        } catch (failure) {
          const text = failureText(failure);
          if (failure instanceof RequestTimeoutError) {
            timedOut(text);
            return false;
          }
          setError(text);
          if (outputFolderSavePattern.test(text)) {
            pendingSave.current = { update, message };
            const folder = (textOf(configRef.current.output_dir) ?? "").trim();
            const sentence = folder ? said("ui.outputFolderBlocksSave", { path: folder }) : said("ui.outputFolderBlocksSaveUnknown");
            setFeedback({ tone: "danger", message: sentence, sticky: true });
          } else {
            pendingSave.current = null;
            setFeedback({ tone: "danger", message: told(text), sticky: false });
          }
          return false;
        } finally {
          queued.current -= 1;
          if (queued.current === 0) setSaving(false);
        }
      });
    },
    [inTurn, readForSave, store, timedOut],
  );

  const clearFeedback = useCallback(() => {
    pendingSave.current = null;
    setFeedback(null);
  }, []);

  const changeOutputFolder = useCallback(async () => {
    const current = textOf(configRef.current.output_dir) ?? "";
    let chosen: string | null;
    try {
      chosen = await openFolderDialog({ defaultPath: current || undefined, title: t("ui.chooseOutputFolder") });
    } catch {
      return;
    }
    if (!chosen) return;
    const folder = chosen;
    const refused = pendingSave.current;
    const stored = await inTurn(async () => {
      if (!(await readForSave())) return false;
      const next = { ...configRef.current, output_dir: folder };
      try {
        const sent = await store(next);
        if (!sent.stored) throw sent.failure;
      } catch (failure) {
        const text = failureText(failure);
        if (failure instanceof RequestTimeoutError) {
          timedOut(text);
          return false;
        }
        setError(text);
        setFeedback({ tone: "danger", message: told(text), sticky: false });
        return false;
      }
      return true;
    });
    if (!stored) return;
    pendingSave.current = null;
    setFeedback(null);
    if (refused) {
      await save((current) => ({ ...resolveUpdate(refused.update, current), output_dir: folder }), refused.message);
    } else {
      setFeedback({ tone: "success", message: said("ui.outputFolderSaved"), sticky: false });
    }
  }, [inTurn, readForSave, save, store, t, timedOut]);

  useEffect(() => {
    if (!feedback || feedback.sticky) return;
    const timer = window.setTimeout(
      () => setFeedback(null),
      feedback.tone === "success" ? SUCCESS_TOAST_MS : FAILURE_TOAST_MS,
    );
    return () => window.clearTimeout(timer);
  }, [feedback]);

  const downloadDir = textOf(config.download_dir) ?? "";
  const downloadDirRound = useRef(0);
  useEffect(() => {
    const round = ++downloadDirRound.current;
    syncDownloadDir(downloadDir).then(
      () => {
        if (round === downloadDirRound.current) setDownloadDirError(null);
      },
      (refusal) => {
        if (round === downloadDirRound.current) setDownloadDirError(failureText(refusal));
      },
    );
  }, [downloadDir]);

  const value = useMemo<ConfigState>(
    () => ({ config, read, retryRead, error, saving, feedback, downloadDirError, save, clearFeedback }),
    [config, read, retryRead, error, saving, feedback, downloadDirError, save, clearFeedback],
  );

  return (
    <ConfigContext.Provider value={value}>
      {children}
      {feedback ? <SaveToast feedback={feedback} onDismiss={clearFeedback} onChangeFolder={() => void changeOutputFolder()} /> : null}
    </ConfigContext.Provider>
  );
}

export function useConfigState(): ConfigState {
  return useContext(ConfigContext);
}
