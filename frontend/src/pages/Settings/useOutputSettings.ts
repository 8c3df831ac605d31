import { useState } from "react";
import { useI18n } from "../../i18n/I18nProvider";
import { said } from "../../i18n/message";
import { api } from "../../services/pageApi";
import { countOf, failureText, textOf } from "../../services/readers";
import { shownValue } from "../../services/pageReaders";
import type { AppConfig, CookieStatus } from "../../services/records";
import { isDesktopShell, openFolderDialog, syncDownloadDir } from "../../services/shellBridge";
import { useStoredForm } from "../../services/storedForm";
import { useConfigState } from "../../services/useConfigState";
import type { SettingsPage } from "./settingsPage";
import { useTabStatus } from "./useTabStatus";

const NO_COOKIES: CookieStatus = { saved: false, cookie_count: 0, signed_in: false };

export function downloadDirOf(config: AppConfig): string {
  return textOf(config.download_dir) ?? "";
}

// The Output tab's state, kept with the page: a typed download folder and a
// browser sign-in under way outlive a visit to another tab.
export function useOutputSettings(page: SettingsPage, tab: string) {
  const { t } = useI18n();
  const { config, setPageStatus, showPageError } = page;
  const { save } = useConfigState();
  const inShell = isDesktopShell();
  const storedDownloadDir = downloadDirOf(config);
  const { form, edit, saving } = useStoredForm({ downloadDir: storedDownloadDir });
  const [downloadBusy, setDownloadBusy] = useState(false);
  // The shell's refusal of the folder typed here; it replaces the store's
  // report about the stored folder, so one outcome shows at a time.
  const [downloadRefusal, setDownloadRefusal] = useState<string | null>(null);
  const [cookies, claimCookies, readCookies] = useTabStatus(tab === "output", api.cookieStatus, NO_COOKIES);
  const [signInBusy, setSignInBusy] = useState(false);
  const [signInRunning, setSignInRunning] = useState(false);

  // The shell is asked first: a folder it refuses would be stored for
  // nothing, since it keeps saving downloads where it did before.
  const saveDownloadDir = async (path: string) => {
    setDownloadBusy(true);
    try {
      if (inShell) {
        try {
          await syncDownloadDir(path);
        } catch (refusal) {
          setDownloadRefusal(failureText(refusal));
          return;
        }
        setDownloadRefusal(null);
      }
      edit({ downloadDir: path });
      const done = saving({ downloadDir: path });
      const ok = await save((current) => ({ ...current, download_dir: path }), said(path === "" ? "ui.downloadFolderCleared" : "ui.downloadFolderSaved"));
      done(ok);
      if (!ok && inShell) await syncDownloadDir(storedDownloadDir).catch(() => undefined);
    } finally {
      setDownloadBusy(false);
    }
  };

  const chooseDownloadDir = async () => {
    if (!inShell) return setPageStatus(said("ui.desktopFolderPickerOnly"));
    let chosen: string | null = null;
    try {
      chosen = await openFolderDialog({ defaultPath: form.downloadDir || undefined, title: t("ui.chooseDownloadFolder") });
    } catch (failure) {
      showPageError(failure);
    }
    if (chosen) await saveDownloadDir(chosen);
  };

  const upload = async (file: File | undefined) => {
    if (!file) return;
    // A status read asked before the upload is older than what it stores.
    claimCookies();
    try {
      await api.uploadCookies(await file.text());
      await readCookies();
      setPageStatus(said("settings.savedCookies"));
    } catch (failure) {
      showPageError(failure);
    }
  };

  const startSignIn = async () => {
    if (signInBusy) return;
    setSignInBusy(true);
    try {
      const answer = await api.startCookieLogin();
      setSignInRunning(true);
      setPageStatus(said("settings.cookieBrowserOpened", { browser: textOf(answer?.browser) ?? "", button: said("ui.saveCookiesFromBrowser") }));
    } catch (failure) {
      showPageError(failure);
    } finally {
      setSignInBusy(false);
    }
  };

  const finishSignIn = async () => {
    if (signInBusy) return;
    setSignInBusy(true);
    claimCookies();
    try {
      const answer = await api.finishCookieLogin();
      await readCookies();
      setPageStatus(said("settings.savedBrowserCookies", { count: shownValue(answer?.cookie_count, countOf, "0") }));
    } catch (failure) {
      showPageError(failure);
    } finally {
      setSignInRunning(false);
      setSignInBusy(false);
    }
  };

  return {
    inShell,
    storedDownloadDir,
    downloadDir: form.downloadDir,
    typeDownloadDir: (text: string) => edit({ downloadDir: text }),
    downloadBusy,
    downloadRefusal,
    saveDownloadDir,
    chooseDownloadDir,
    cookies,
    upload,
    signInBusy,
    signInRunning,
    startSignIn,
    finishSignIn,
  };
}

export type OutputSettingsState = ReturnType<typeof useOutputSettings>;
