import { CheckCircle, FolderOpen, SignIn, UploadSimple } from "@phosphor-icons/react";
import { useEffect, useId, useState } from "react";
import { Alert } from "../../components/errors/Alert";
import { Badge, Button, Card, Field, Input } from "../../components/ui";
import { cn } from "../../components/ui/cn";
import { useI18n } from "../../i18n/I18nProvider";
import { api } from "../../services/pageApi";
import type { AppConfig, CookieStatus } from "../../services/records";
import { isDesktopShell, openFolderDialog, rejectionText, syncDownloadDir } from "../../services/shellBridge";
import { useConfigState } from "../../services/useConfigState";
import type { OutputFolderState } from "./outputFolder";
import { OutputFolderField } from "./OutputFolderField";
import type { SettingsPage } from "./settingsPage";

const NO_COOKIES: CookieStatus = { saved: false, cookie_count: 0, signed_in: false };

export function downloadDirOf(config: AppConfig): string {
  return config.download_dir === undefined || config.download_dir === null ? "" : String(config.download_dir);
}

export function OutputTab({ page, folder }: { page: SettingsPage; folder: OutputFolderState }) {
  const { t } = useI18n();
  const { config, setPageStatus, showPageError } = page;
  const { save, downloadDirError } = useConfigState();
  const inShell = isDesktopShell();
  const cookiesLabelId = useId();
  const storedDownloadDir = downloadDirOf(config);
  const [downloadDir, setDownloadDir] = useState(storedDownloadDir);
  const [downloadBusy, setDownloadBusy] = useState(false);
  // The shell's refusal of the folder typed here; it replaces the store's
  // report about the stored folder, so one outcome shows at a time.
  const [downloadRefusal, setDownloadRefusal] = useState<string | null>(null);
  const [cookies, setCookies] = useState<CookieStatus>(NO_COOKIES);
  const [dragOver, setDragOver] = useState(false);
  const [signInBusy, setSignInBusy] = useState(false);
  const [signInRunning, setSignInRunning] = useState(false);

  useEffect(() => setDownloadDir(storedDownloadDir), [storedDownloadDir]);

  const readCookies = async () => {
    try {
      const status = await api.cookieStatus();
      if (status) setCookies(status);
    } catch {
      // The last status stays.
    }
  };
  useEffect(() => {
    void readCookies();
  }, []);

  // The shell is asked first: a folder it refuses would be stored for
  // nothing, since it keeps saving downloads where it did before.
  const saveDownloadDir = async (path: string) => {
    setDownloadBusy(true);
    try {
      if (inShell) {
        try {
          await syncDownloadDir(path);
        } catch (refusal) {
          setDownloadRefusal(rejectionText(refusal));
          return;
        }
        setDownloadRefusal(null);
      }
      const ok = await save((current) => ({ ...current, download_dir: path }), t(path === "" ? "ui.downloadFolderCleared" : "ui.downloadFolderSaved"));
      if (ok) setDownloadDir(path);
      else if (inShell) await syncDownloadDir(storedDownloadDir).catch(() => undefined);
    } finally {
      setDownloadBusy(false);
    }
  };

  const chooseDownloadDir = async () => {
    if (!inShell) return setPageStatus(t("ui.desktopFolderPickerOnly"));
    let chosen: string | null = null;
    try {
      chosen = await openFolderDialog({ defaultPath: downloadDir || undefined, title: t("ui.chooseDownloadFolder") });
    } catch (failure) {
      showPageError(failure);
    }
    if (chosen) await saveDownloadDir(chosen);
  };

  const upload = async (file: File | undefined) => {
    if (!file) return;
    try {
      await api.uploadCookies(await file.text());
      await readCookies();
      setPageStatus(t("settings.savedCookies"));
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
      setPageStatus(t("settings.cookieBrowserOpened", { browser: String(answer?.browser ?? ""), button: t("ui.saveCookiesFromBrowser") }));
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
      const answer = await api.finishCookieLogin();
      await readCookies();
      setPageStatus(t("settings.savedBrowserCookies", { count: Number(answer?.cookie_count ?? 0) }));
    } catch (failure) {
      showPageError(failure);
    } finally {
      setSignInRunning(false);
      setSignInBusy(false);
    }
  };

  return (
    <Card className="settings-section">
      <div className="section-heading">
        <h3>{t("ui.output")}</h3>
        <p className="muted">{t("ui.whereClipsAndYoutubeAccessHelpersAre")}</p>
      </div>
      <OutputFolderField folder={folder} controlsClassName="storage-output-controls" />

      <Field label={t("ui.downloadFolder")} helper={t("ui.downloadFolderHelp")}>
        <div className="storage-output-controls">
          <Input
            value={downloadDir}
            placeholder={t("ui.systemDownloadsFolder")}
            aria-label={t("ui.downloadFolder")}
            onChange={(event) => setDownloadDir(event.target.value)}
          />
          <Button tone="white" disabled={downloadBusy || !inShell} onClick={() => void chooseDownloadDir()}>
            <FolderOpen size={18} weight="bold" aria-hidden="true" />
            {t("ui.changeFolder")}
          </Button>
          <Button tone="secondary" disabled={downloadBusy || downloadDir === storedDownloadDir} onClick={() => void saveDownloadDir(downloadDir)}>
            {t("ui.save")}
          </Button>
        </div>
      </Field>
      {downloadDir === "" ? <p className="muted text-sm">{t("ui.downloadsGoToSystemFolder")}</p> : null}
      {(downloadRefusal ?? downloadDirError) ? (
        <Alert tone="danger">
          <p data-testid="download-dir-refusal">{downloadRefusal ?? downloadDirError}</p>
        </Alert>
      ) : null}

      {/* Buttons only, so a group rather than a label: a label would hand every
          click on its text to the first button, which starts a browser. */}
      <div role="group" aria-labelledby={cookiesLabelId} className="grid gap-2 text-sm font-heading text-foreground">
        <span id={cookiesLabelId}>{t("ui.youtubeCookies")}</span>
        <div className="cluster">
          <Button tone="cyan" disabled={signInBusy} onClick={() => void startSignIn()}>
            <SignIn size={18} weight="bold" aria-hidden="true" />
            {signInBusy ? t("settings.openingBrowser") : t("ui.signInToYoutubeForCookies")}
          </Button>
          {signInRunning ? (
            <Button disabled={signInBusy} onClick={() => void finishSignIn()}>
              <CheckCircle size={18} weight="bold" aria-hidden="true" />
              {t("ui.saveCookiesFromBrowser")}
            </Button>
          ) : null}
        </div>
        <small className="opacity-70">{t("ui.uploadCookiesTxtExportedFromYourBrowser")}</small>
      </div>
      <p className="muted text-sm">{t("ui.cookieLoginHint")}</p>
      <input
        id="cookies-upload"
        type="file"
        accept=".txt"
        className="file-input-hidden"
        onChange={(event) => {
          void upload(event.target.files?.[0]);
          event.target.value = "";
        }}
      />
      <label
        htmlFor="cookies-upload"
        className={cn("upload-card", dragOver && "drag-active", cookies.saved && "loaded")}
        onDragOver={(event) => {
          event.preventDefault();
          setDragOver(true);
        }}
        onDragLeave={() => setDragOver(false)}
        onDrop={(event) => {
          event.preventDefault();
          setDragOver(false);
          void upload(event.dataTransfer.files[0]);
        }}
      >
        {cookies.saved ? <CheckCircle size={26} aria-hidden="true" /> : <UploadSimple size={26} aria-hidden="true" />}
        <span className="upload-copy">
          <strong>{cookies.saved ? t("settings.cookiesLoaded") : t("ui.orUploadCookiesTxt")}</strong>
          <span className="muted text-sm">
            {cookies.saved
              ? t(cookies.signed_in ? "ui.cookiesSignedIn" : "ui.cookiesNoSession", { count: cookies.cookie_count })
              : t("settings.dragFileOrBrowse")}
          </span>
        </span>
        <Badge>{cookies.saved ? t("ui.changeCookies") : t("ui.browse")}</Badge>
      </label>
    </Card>
  );
}
