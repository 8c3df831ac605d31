import { useEffect, useState } from "react";
import { useI18n } from "../../i18n/I18nProvider";
import { said } from "../../i18n/message";
import { checked } from "../../services/client";
import { leavingSave, onRead, outcomeFailure, outcomeKnown, runCommand } from "../../services/commandRule";
import { api, COOKIES } from "../../services/pageApi";
import { countOf, failureText, textOf } from "../../services/readers";
import { shownValue } from "../../services/pageReaders";
import type { AppConfig, CookieStatus } from "../../services/records";
import { isDesktopShell, openFolderDialog, syncDownloadDir } from "../../services/shellBridge";
import { useStoredForm } from "../../services/storedForm";
import { useConfigState } from "../../services/useConfigState";
import { downloadFolderConfig } from "./outputFolder";
import type { SettingsPage } from "./settingsPage";
import { useTabStatus } from "./useTabStatus";

const NO_COOKIES: CookieStatus = { saved: false, cookie_count: 0, signed_in: false };

// The commands that save cookies keep their error under this name until the
// next one, or until a status read shows cookies saved that were not before.
export const COOKIE_SAVES = "cookie-saves";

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
  const [cookies, claimCookies] = useTabStatus(tab === "output", COOKIES.read, NO_COOKIES);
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
      const ok = await save((current) => downloadFolderConfig(current, path), said(path === "" ? "ui.downloadFolderCleared" : "ui.downloadFolderSaved"));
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

  // Every status read made for a command lands, newer than any read asked
  // before it.
  useEffect(
    () =>
      onRead(COOKIES, (result) => {
        if (result.ok) claimCookies()(result.value);
      }),
    [claimCookies],
  );

  // A command that saves cookies: their status is read again once it
  // settles. An answer that was lost is no failure when that status shows
  // cookies saved that were not before; one that did not go through leaves
  // its error under COOKIE_SAVES. Its control is busy until what it came to
  // is known: a lost answer's from the status read on until one lands.
  // `shown` is handed what it saved (null for a lost answer that went through).
  const cookiesCommand = async <A,>(send: () => Promise<A>, shown: (answer: A | null) => void): Promise<void> => {
    const savedBefore = cookies.saved === true;
    const command = runCommand({
      records: [COOKIES],
      send,
      leaves: leavingSave(COOKIE_SAVES, COOKIES, (status) => status.saved === true && !savedBefore),
    });
    const settled = await outcomeKnown(command);
    const { outcome } = settled;
    if (outcome.kind === "done") shown(outcome.answer);
    else if (settled.through) shown(null);
  };

  const upload = async (file: File | undefined) => {
    if (!file) return;
    try {
      const content = await file.text();
      await cookiesCommand(
        () => api.uploadCookies(content),
        () => setPageStatus(said("settings.savedCookies")),
      );
    } catch (failure) {
      showPageError(failure);
    }
  };

  const startSignIn = async () => {
    if (signInBusy) return;
    setSignInBusy(true);
    try {
      const { outcome } = await runCommand({ records: [COOKIES], send: async () => checked(await api.startCookieLogin()) });
      // A browser that may have opened is not opened again from here.
      if (outcome.kind !== "done") throw outcomeFailure(outcome);
      setSignInRunning(true);
      setPageStatus(said("settings.cookieBrowserOpened", { browser: textOf(outcome.answer?.browser) ?? "", button: said("ui.saveCookiesFromBrowser") }));
    } catch (failure) {
      showPageError(failure);
    } finally {
      setSignInBusy(false);
    }
  };

  const finishSignIn = async () => {
    if (signInBusy) return;
    setSignInBusy(true);
    try {
      await cookiesCommand(
        () => api.finishCookieLogin(),
        (answer) =>
          setPageStatus(
            answer === null ? said("settings.savedCookies") : said("settings.savedBrowserCookies", { count: shownValue(answer?.cookie_count, countOf, "0") }),
          ),
      );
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
