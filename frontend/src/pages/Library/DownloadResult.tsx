import { Alert } from "../../components/errors/Alert";
import { Button } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import type { DownloadFinishedPayload } from "../../services/shellBridge";
import { splitSavedLine } from "./savedLine";

export interface DownloadResultProps {
  result: DownloadFinishedPayload | null;
  folderOpenFailed: boolean;
  onDismiss: () => void;
  onOpenFolder: () => void;
}

// Sits above the footer's buttons and grows upwards; the saved path keeps to
// two lines, the folder and the file name (whole in its tooltip), so a later
// result of any path length takes the same room and nothing below it moves.
// A long folder is cut at its end, a long name in its middle, so the name's
// start and end both stay in view.
export function DownloadResult({ result, folderOpenFailed, onDismiss, onOpenFolder }: DownloadResultProps) {
  const { t } = useI18n();
  if (!result) return null;
  const saved = result.success && result.path ? t("ui.downloadSavedTo", { location: result.path }) : null;
  const line = saved ? splitSavedLine((location) => t("ui.downloadSavedTo", { location }), result.path) : null;
  return (
    <div className="library-download-result" data-testid="download-result">
      <Alert tone={result.success ? "success" : "danger"} onDismiss={onDismiss}>
        {saved ? (
          <div className="grid min-w-0 gap-2">
            <span className="library-download-path" title={saved}>
              <span className="library-download-path-line">
                {line?.before ? <span className="library-download-path-kept">{line.before}</span> : null}
                {line?.folder ? <span className="library-download-path-folder">{line.folder}</span> : null}
              </span>
              <span className="library-download-path-line">
                {line?.nameHead ? <span className="library-download-path-name">{line.nameHead}</span> : null}
                {line?.nameEnd ? <span className="library-download-path-kept">{line.nameEnd}</span> : null}
                {line?.after ? <span className="library-download-path-kept">{line.after}</span> : null}
              </span>
            </span>
            {folderOpenFailed ? <small>{t("ui.downloadFolderOpenFailed")}</small> : null}
            <Button tone="white" className="min-h-9 justify-self-start" onClick={onOpenFolder}>
              {t("ui.openDownloadFolder")}
            </Button>
          </div>
        ) : (
          <>
            {result.success ? t("ui.downloadFinishedNoPath") : t("ui.downloadNotFinished")}
            {folderOpenFailed ? <small className="block">{t("ui.downloadFolderOpenFailed")}</small> : null}
          </>
        )}
      </Alert>
    </div>
  );
}
