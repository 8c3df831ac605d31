import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type { SettingsProps } from "../../app/pageProps";
import { CheckingNotice } from "../../components/errors/CheckingNotice";
import { ConfigGate } from "../../components/errors/ConfigGate";
import { ErrorPanel } from "../../components/errors/ErrorPanel";
import { Badge } from "../../components/ui";
import { cn } from "../../components/ui/cn";
import { useI18n } from "../../i18n/I18nProvider";
import { failureSaid, inWords, said, type Message } from "../../i18n/message";
import { useCommands } from "../../services/commands";
import { leftError, useLeftError } from "../../services/leftErrors";
import type { AppConfig } from "../../services/records";
import { useStoredForm } from "../../services/storedForm";
import { currentThemePreview, onThemePreview } from "../../services/themePreview";
import { SETTINGS_SAVE, useConfigState, type ConfigUpdate } from "../../services/useConfigState";
import { useHorizontalWheelScroll } from "../../services/useHorizontalWheelScroll";
import { AdvancedTab } from "./AdvancedTab";
import { AiProvidersTab } from "./AiProvidersTab";
import { GeneralTab } from "./GeneralTab";
import { useOutputFolder } from "./outputFolder";
import { OutputTab } from "./OutputTab";
import { firstTab, isSettingsTab, preferencesFromConfig, SETTINGS_TABS, type PreferencesForm, type SettingsTabKey } from "./preferences";
import { RuntimeTab, useRuntime } from "./RuntimeTab";
import type { SettingsPage } from "./settingsPage";
import { SoftwareUpdate } from "./SoftwareUpdate";
import { StorageSettings } from "./StorageSettings";
import type { SettingsTabProps } from "./tabProps";
import { GEMINI_WEB_COMMANDS, useAiProviders } from "./useAiProviders";
import { COOKIE_SAVES, useOutputSettings } from "./useOutputSettings";
import { useStorageSettings } from "./useStorageSettings";
import { ACCOUNT_COMMANDS, ACCOUNTS_READ, useYoutubeAccounts } from "./useYoutubeAccounts";
import { YoutubeTab } from "./YoutubeTab";

// The saves of the page's own records whose lost answers are checked here;
// the settings' own saves are checked in the store's toast.
const CHECKED_SAVES = [GEMINI_WEB_COMMANDS, COOKIE_SAVES];

// The tabs that show stored settings: none of them is drawn before the
// settings were read.
const EDITS_SETTINGS: ReadonlySet<string> = new Set(["general", "ai", "output", "storage", "advanced"]);

export function Settings({ initialTab, tabRequest }: SettingsProps) {
  const { t } = useI18n();
  const store = useConfigState();
  const [tab, setTab] = useState<SettingsTabKey>(() => firstTab(initialTab));
  // A request made while the page is open (the update banner) switches tabs;
  // the first one was read above.
  const requestSeen = useRef(tabRequest);
  useEffect(() => {
    if (tabRequest === requestSeen.current) return;
    requestSeen.current = tabRequest;
    if (isSettingsTab(initialTab)) setTab(initialTab);
  }, [tabRequest, initialTab]);
  // null shows "Ready" in the language on screen.
  const [pageStatus, setPageStatus] = useState<Message | null>(null);
  const [pageError, setPageError] = useState<Message | null>(null);
  // The page's saves, each sent once until its own answer, across tab switches.
  const commands = useCommands();
  const { run } = commands;
  const tabStrip = useRef<HTMLDivElement>(null);
  useHorizontalWheelScroll(tabStrip);

  const { save } = store;
  const saveConfigWithStatus = useCallback(
    async (update: ConfigUpdate, message: Message) => {
      const ok = await save(update, message);
      setPageStatus(ok ? message : said("ui.saveFailed"));
      return ok;
    },
    [save],
  );
  // What the page's commands left (and a failed read of the accounts); a
  // read that shows one went through ends it, and "Save failed" with the
  // settings' save's.
  const saveError = useLeftError(SETTINGS_SAVE);
  const leftErrors: Array<[string, unknown]> = [
    [SETTINGS_SAVE, saveError],
    [GEMINI_WEB_COMMANDS, useLeftError(GEMINI_WEB_COMMANDS)],
    [COOKIE_SAVES, useLeftError(COOKIE_SAVES)],
    [ACCOUNT_COMMANDS, useLeftError(ACCOUNT_COMMANDS)],
    [ACCOUNTS_READ, useLeftError(ACCOUNTS_READ)],
  ];
  const hadSaveError = useRef(saveError !== null);
  useEffect(() => {
    if (hadSaveError.current && saveError === null) {
      setPageStatus((current) => (current !== null && "key" in current && current.key === "ui.saveFailed" ? null : current));
    }
    hadSaveError.current = saveError !== null;
  }, [saveError]);

  const openTab = useCallback((key: string) => {
    if (isSettingsTab(key)) setTab(key);
  }, []);

  const page = useMemo<SettingsPage>(
    () => ({
      config: store.config,
      setPageStatus,
      showPageError: (error: unknown) => setPageError(failureSaid(error)),
      saveConfigWithStatus,
      openTab,
    }),
    [store.config, saveConfigWithStatus, openTab],
  );

  // Two profile saves must not overlap: the later one would be built on the
  // list from before the first answered and drop the profile it added.
  const runProfileSave = useCallback(
    async (build: (current: AppConfig) => AppConfig, message: Message) => {
      await run("profile-save", () => saveConfigWithStatus(build, message));
    },
    [run, saveConfigWithStatus],
  );
  const runPreferencesSave = useCallback((save: () => Promise<void>) => void run("preferences-save", save), [run]);

  // What the user typed or picked and has not saved lives here, with the
  // page, not with a tab that goes away when another is shown.
  // The Theme select shows the theme on screen, which may be one previewed
  // on an earlier visit and not saved: what shows is what Save stores.
  const previewed = useSyncExternalStore(onThemePreview, currentThemePreview);
  const storedPreferences = preferencesFromConfig(store.config);
  const preferences = useStoredForm<PreferencesForm>(previewed === null ? storedPreferences : { ...storedPreferences, theme: previewed });
  const ai = useAiProviders(page, tab);
  const output = useOutputSettings(page, tab);
  const storage = useStorageSettings(tab);
  const folder = useOutputFolder(page, tab);
  const runtime = useRuntime(tab);
  const tabProps: SettingsTabProps = { setPageStatus, setPageError };
  const youtube = useYoutubeAccounts(tab, tabProps);

  const pageErrorText = pageError ? inWords(t, pageError) : "";
  return (
    <div className="settings-layout" data-testid="settings-page">
      {CHECKED_SAVES.map((key) => (
        <CheckingNotice key={key} commandKey={key} />
      ))}
      {leftErrors.map(([key, failure]) =>
        failure === null ? null : (
          <ErrorPanel key={key} error={inWords(t, failureSaid(failure))} onOpenSettings={openTab} reread={() => leftError(key)?.readAgain?.()} />
        ),
      )}
      {pageErrorText ? (
        <ErrorPanel
          error={pageErrorText}
          onOpenSettings={(key) => {
            setPageError(null);
            openTab(key);
          }}
        />
      ) : null}
      <div className="settings-header">
        <div>
          <h2 className="visually-hidden">{t("nav.settings")}</h2>
          <p className="muted">{t("ui.appBehaviorProvidersOutputAndRuntimeChecks")}</p>
        </div>
        <Badge className="settings-status" data-testid="settings-status">{pageStatus ? inWords(t, pageStatus) : t("ui.ready")}</Badge>
      </div>
      <div ref={tabStrip} className="settings-tabs" role="tablist" aria-label={t("ui.settingsSections")}>
        {SETTINGS_TABS.map((entry) => (
          <button
            key={entry.key}
            type="button"
            role="tab"
            aria-selected={entry.key === tab}
            className={cn("settings-tab", entry.key === tab && "active")}
            onClick={() => setTab(entry.key)}
          >
            {t(entry.labelKey)}
          </button>
        ))}
      </div>
      {EDITS_SETTINGS.has(tab) ? (
        <ConfigGate onOpenSettings={openTab}>
          {tab === "general" ? (
            <GeneralTab
              page={page}
              preferences={preferences}
              profileSaving={commands.isBusy("profile-save")}
              runProfileSave={runProfileSave}
              preferencesSaving={commands.isBusy("preferences-save")}
              runPreferencesSave={runPreferencesSave}
            />
          ) : null}
          {tab === "ai" ? <AiProvidersTab ai={ai} /> : null}
          {tab === "output" ? <OutputTab output={output} folder={folder} /> : null}
          {tab === "storage" ? <StorageSettings folder={folder} storage={storage} /> : null}
          {tab === "advanced" ? <AdvancedTab config={store.config} /> : null}
        </ConfigGate>
      ) : null}
      {tab === "youtube" ? <YoutubeTab youtube={youtube} /> : null}
      {tab === "runtime" ? <RuntimeTab runtime={runtime} onOpenSettings={openTab} /> : null}
      {tab === "update" ? <SoftwareUpdate {...tabProps} /> : null}
    </div>
  );
}
