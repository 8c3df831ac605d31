// @texts-with-pages: only pages save, so the save toast and what follows from
// it are first drawn after a page module has brought the rest of the texts.

import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type ComponentType,
  type ReactNode,
} from "react";
import { useI18n } from "../i18n/I18nProvider";
import { failureSaid, said, told, type Message } from "../i18n/message";
import { CONFIG_TIMEOUT_MS, RequestTimeoutError, UNEXPECTED_RESPONSE_MESSAGE, api, withRetry } from "./client";
import { leaveError, leftError, readLanded, subscribeLeftErrors } from "./leftErrors";
import { useChecking } from "./outcomeChecks";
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

// What a save stores, worked out from the settings read just before it is
// sent (`stored`), as another window may have saved since the page read
// them: a page's function writes every key its action owns as the page
// shows it onto `stored`. A whole object is the page's copy with its changes
// in it (`read`: the settings the page showed): what differs from `read` is
// sent.
export type ConfigUpdate = AppConfig | ((stored: AppConfig, read: AppConfig) => AppConfig);

// The name the settings' save keeps its error under (leftErrors.ts).
export const SETTINGS_SAVE = "settings-save";
const SETTINGS_RECORD = "config";

// What a save came to, put into words when drawn so it follows a change of
// language. A failure reads after "Save failed:"; a failure text of the
// backend's own is drawn as its class describes it.
export interface SaveFeedback {
  tone: "success" | "danger" | "info";
  message: Message;
  sticky: boolean;
  // A save whose answer was lost is being checked: the toast offers to read now.
  checking?: boolean;
}

const CHECKING: SaveFeedback = { tone: "info", message: said("ui.saveChecking"), sticky: true, checking: true };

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
export interface SettingsSaveRequest {
  update: ConfigUpdate;
  // The settings the page showed when the user asked for the save.
  read: AppConfig;
  // Members written over what `update` gives (a folder chosen since).
  overrides?: AppConfig;
  // Hears the settings read just before the save is sent.
  took: (stored: AppConfig) => void;
  // The store's own read, for a view that shows the save's error.
  readAgain: () => void;
}
export interface SettingsSaveResult {
  // Nothing went out: the settings could not be read just before.
  sent: boolean;
  stored: boolean;
  failure: unknown;
  // The settings read after it (none when that read failed), and what was sent.
  read: AppConfig | null;
  payload: AppConfig | null;
  // Why the update found nothing to save on the settings stored now (a
  // creator profile deleted elsewhere); nothing was sent.
  declined?: unknown;
}
export type SettingsSave = (request: SettingsSaveRequest) => Promise<SettingsSaveResult>;
export interface SaveToastProps {
  feedback: SaveFeedback;
  onDismiss: () => void;
  onChangeFolder: () => void;
  onCheckNow: () => void;
}
let saveSettings: SettingsSave = async () => ({ sent: false, stored: false, failure: new Error(UNEXPECTED_RESPONSE_MESSAGE), read: null, payload: null });
let SaveToast: ComponentType<SaveToastProps> = () => null;
export function installSettingsSave(save: SettingsSave, toast: ComponentType<SaveToastProps>): void {
  saveSettings = save;
  SaveToast = toast;
}

interface PendingSave {
  update: ConfigUpdate;
  message: Message;
  read: AppConfig;
}

const saveErrorNow = () => leftError(SETTINGS_SAVE);

export function ConfigProvider({ children }: { children?: ReactNode }) {
  const { t } = useI18n();
  const [config, setConfigState] = useState<AppConfig>(startingConfig);
  const [read, setReadState] = useState<ConfigRead>({ state: "reading" });
  const readRef = useRef<ConfigRead>(read);
  // The last save's error, kept where a read that shows the save stored ends it.
  const saveError = useSyncExternalStore(subscribeLeftErrors, saveErrorNow, saveErrorNow);
  const error = saveError === null ? null : failureText(saveError.failure);
  const [saving, setSaving] = useState(false);
  const [feedback, setFeedback] = useState<SaveFeedback | null>(null);
  const [downloadDirError, setDownloadDirError] = useState<string | null>(null);
  const configRef = useRef(config);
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
        readLanded(SETTINGS_RECORD, loaded);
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

  // A read that shows the last save stored ends its error, and the toast
  // that reported it.
  const shownError = useRef(saveError);
  useEffect(() => {
    const ended = shownError.current !== null && saveError === null;
    shownError.current = saveError;
    if (ended) setFeedback((current) => (current?.tone === "danger" && !current.sticky ? null : current));
  }, [saveError]);

  // Sends a save built from the settings read just before it. Those read
  // after it are newer than any read before; when that read failed, what the
  // store holds stays as the page last saw it.
  const store = useCallback(
    async (request: Omit<SettingsSaveRequest, "took" | "readAgain">) => {
      const saved = await saveSettings({
        ...request,
        took: (stored) => {
          round.current += 1;
          takeRead(stored);
        },
        readAgain: () => void readNow(false),
      });
      round.current += 1;
      if (saved.read) takeRead(saved.read);
      else if (saved.stored && saved.payload) setConfig(saved.payload);
      return saved;
    },
    [readNow, setConfig, takeRead],
  );

  const retryRead = useCallback(() => {
    if (readRef.current.state === "reading") return;
    setRead({ state: "reading" });
    void readNow(false);
  }, [readNow, setRead]);

  const notRead = useCallback((reason: unknown) => {
    leaveError(SETTINGS_SAVE, { failure: reason });
    setFeedback({ tone: "danger", message: said("ui.configNotReadNothingSaved"), sticky: false });
  }, []);

  // What a save that ran out of time leaves: the saves queued behind this
  // one are not sent. The settings were read again after it; when that read
  // failed, a read that shows it stored ends its error.
  const timedOut = useCallback(() => {
    saveTurn.current += 1;
    setFeedback({ tone: "danger", message: said("ui.saveTimedOut"), sticky: false });
  }, []);

  // `read`: the settings the page showed when the user asked for the save;
  // `wasRead`: whether they had been read from the backend then.
  const saveFrom = useCallback(
    (update: ConfigUpdate, message: Message, shown: AppConfig, wasRead: boolean, overrides?: AppConfig): Promise<boolean> => {
      queued.current += 1;
      setSaving(true);
      const turn = saveTurn.current;
      return inTurn(async () => {
        try {
          if (turn !== saveTurn.current) {
            setFeedback({ tone: "danger", message: said("ui.saveNotSentAfterTimeout"), sticky: false });
            return false;
          }
          leaveError(SETTINGS_SAVE, null);
          setFeedback(null);
          // A whole object was made from what the page showed before the
          // settings were read; it holds none of them. They are read, so the
          // page shows them, and nothing is sent.
          if (!wasRead && typeof update !== "function") {
            const outcome = await readNow(false);
            if (!outcome.ok) notRead(outcome.reason);
            else setFeedback({ tone: "danger", message: said("ui.configReadCheckAndSaveAgain"), sticky: false });
            return false;
          }
          const sent = await store({ update, read: shown, overrides });
          if (sent.declined !== undefined) {
            setFeedback({ tone: "danger", message: failureSaid(sent.declined), sticky: false });
            return false;
          }
          if (!sent.sent) {
            notRead(sent.failure);
            return false;
          }
          if (!sent.stored) throw sent.failure;
          const theme = sent.payload?.theme;
          if (typeof theme === "string" && theme !== "") writeStoredTheme(theme);
          setFeedback({ tone: "success", message, sticky: false });
          return true;
        } catch (failure) {
          const text = failureText(failure);
          if (failure instanceof RequestTimeoutError) {
            timedOut();
            return false;
          }
          if (outputFolderSavePattern.test(text)) {
            pendingSave.current = { update, message, read: shown };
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
    [inTurn, notRead, readNow, store, timedOut],
  );

  const save = useCallback(
    (update: ConfigUpdate, message: Message) => saveFrom(update, message, configRef.current, readRef.current.state === "read"),
    [saveFrom],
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
      const sent = await store({ update: (stored) => ({ ...stored, output_dir: folder }), read: configRef.current });
      if (!sent.sent) {
        notRead(sent.failure);
        return false;
      }
      if (sent.stored) return true;
      if (sent.failure instanceof RequestTimeoutError) timedOut();
      else setFeedback({ tone: "danger", message: told(failureText(sent.failure)), sticky: false });
      return false;
    });
    if (!stored) return;
    pendingSave.current = null;
    setFeedback(null);
    if (refused) {
      await saveFrom(refused.update, refused.message, refused.read, true, { output_dir: folder });
    } else {
      setFeedback({ tone: "success", message: said("ui.outputFolderSaved"), sticky: false });
    }
  }, [inTurn, notRead, saveFrom, store, t, timedOut]);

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

  // While a save's outcome is checked, the toast says so in place of any other.
  const check = useChecking(SETTINGS_SAVE);
  const shownFeedback = check.checking ? CHECKING : feedback;

  const value = useMemo<ConfigState>(
    () => ({ config, read, retryRead, error, saving, feedback, downloadDirError, save, clearFeedback }),
    [config, read, retryRead, error, saving, feedback, downloadDirError, save, clearFeedback],
  );

  return (
    <ConfigContext.Provider value={value}>
      {children}
      {shownFeedback ? (
        <SaveToast
          feedback={shownFeedback}
          onDismiss={clearFeedback}
          onChangeFolder={() => void changeOutputFolder()}
          onCheckNow={check.checkNow}
        />
      ) : null}
    </ConfigContext.Provider>
  );
}

export function useConfigState(): ConfigState {
  return useContext(ConfigContext);
}
