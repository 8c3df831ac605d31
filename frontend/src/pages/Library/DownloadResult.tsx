import { Alert } from "../../components/errors/Alert";
import { Button } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import type { DownloadFinishedPayload } from "../../services/shellBridge";

export interface DownloadResultProps {
  result: DownloadFinishedPayload | null;
  folderOpenFailed: boolean;
  onDismiss: () => void;
  onOpenFolder: () => void;
}

export function DownloadResult({ result, folderOpenFailed, onDismiss, onOpenFolder }: DownloadResultProps) {
  const { t } = useI18n();
  if (!result) return null;
  return (
    <div className="grid gap-1" data-testid="download-result">
      <Alert tone={result.success ? "success" : "danger"} onDismiss={onDismiss}>
        {result.success && result.path ? (
          <div className="grid gap-2">
            <span className="break-all">{t("ui.downloadSavedTo", { location: result.path })}</span>
            <Button tone="white" className="min-h-9 justify-self-start" onClick={onOpenFolder}>
              {t("ui.openDownloadFolder")}
            </Button>
          </div>
        ) : result.success ? (
          t("ui.downloadFinishedNoPath")
        ) : (
          t("ui.downloadNotFinished")
        )}
      </Alert>
      {folderOpenFailed ? <small className="opacity-70">{t("ui.downloadFolderOpenFailed")}</small> : null}
    </div>
  );
}
