import { CheckCircle, FolderOpen, SignIn, UploadSimple } from "@phosphor-icons/react";
import { useId, useState } from "react";
import { Alert } from "../../components/errors/Alert";
import { Badge, Button, Card, Field, Input } from "../../components/ui";
import { cn } from "../../components/ui/cn";
import { useI18n } from "../../i18n/I18nProvider";
import { countOf } from "../../services/readers";
import { shownValue } from "../../services/pageReaders";
import { useConfigState } from "../../services/useConfigState";
import type { OutputFolderState } from "./outputFolder";
import { OutputFolderField } from "./OutputFolderField";
import type { OutputSettingsState } from "./useOutputSettings";

export function OutputTab({ output, folder }: { output: OutputSettingsState; folder: OutputFolderState }) {
  const { t } = useI18n();
  const { downloadDirError } = useConfigState();
  const cookiesLabelId = useId();
  const [dragOver, setDragOver] = useState(false);
  const { inShell, downloadDir, storedDownloadDir, downloadBusy, downloadRefusal, cookies, signInBusy, signInRunning } = output;
  // The shell's reason is its own, in English; the sentence above it is ours.
  const refusal = downloadRefusal ?? downloadDirError;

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
            onChange={(event) => output.typeDownloadDir(event.target.value)}
          />
          <Button tone="white" disabled={downloadBusy || !inShell} onClick={() => void output.chooseDownloadDir()}>
            <FolderOpen size={18} weight="bold" aria-hidden="true" />
            {t("ui.changeFolder")}
          </Button>
          <Button tone="secondary" disabled={downloadBusy || downloadDir === storedDownloadDir} onClick={() => void output.saveDownloadDir(downloadDir)}>
            {t("ui.save")}
          </Button>
        </div>
      </Field>
      {downloadDir === "" ? <p className="muted text-sm">{t("ui.downloadsGoToSystemFolder")}</p> : null}
      {refusal ? (
        <Alert tone="danger">
          <div data-testid="download-dir-refusal">
            <p>{t("ui.downloadFolderRefused")}</p>
            <p className="muted mt-1 text-sm" data-testid="download-dir-refusal-detail">
              {refusal}
            </p>
          </div>
        </Alert>
      ) : null}

      {/* Buttons only, so a group rather than a label: a label would hand every
          click on its text to the first button, which starts a browser. */}
      <div role="group" aria-labelledby={cookiesLabelId} className="grid gap-2 text-sm font-heading text-foreground">
        <span id={cookiesLabelId}>{t("ui.youtubeCookies")}</span>
        <div className="cluster">
          <Button tone="cyan" disabled={signInBusy} onClick={() => void output.startSignIn()}>
            <SignIn size={18} weight="bold" aria-hidden="true" />
            {signInBusy ? t("settings.openingBrowser") : t("ui.signInToYoutubeForCookies")}
          </Button>
          {signInRunning ? (
            <Button disabled={signInBusy} onClick={() => void output.finishSignIn()}>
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
          void output.upload(event.target.files?.[0]);
          event.target.value = "";
        }}
      />
      <label
        htmlFor="cookies-upload"
        className={cn("upload-card", dragOver && "drag-active", cookies.saved === true && "loaded")}
        onDragOver={(event) => {
          event.preventDefault();
          setDragOver(true);
        }}
        onDragLeave={() => setDragOver(false)}
        onDrop={(event) => {
          event.preventDefault();
          setDragOver(false);
          void output.upload(event.dataTransfer.files[0]);
        }}
      >
        {cookies.saved === true ? <CheckCircle size={26} aria-hidden="true" /> : <UploadSimple size={26} aria-hidden="true" />}
        <span className="upload-copy">
          <strong>{cookies.saved === true ? t("settings.cookiesLoaded") : t("ui.orUploadCookiesTxt")}</strong>
          <span className="muted text-sm">
            {cookies.saved === true
              ? t(cookies.signed_in === true ? "ui.cookiesSignedIn" : "ui.cookiesNoSession", { count: shownValue(cookies.cookie_count, countOf, "0") })
              : t("settings.dragFileOrBrowse")}
          </span>
        </span>
        <Badge>{cookies.saved === true ? t("ui.changeCookies") : t("ui.browse")}</Badge>
      </label>
    </Card>
  );
}
