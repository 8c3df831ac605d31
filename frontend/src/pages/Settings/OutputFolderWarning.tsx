import { Alert } from "../../components/errors/Alert";
import { useI18n } from "../../i18n/I18nProvider";
import { boundedText, SHOWN_MESSAGE_CHARS } from "../../services/boundedText";

export interface FolderHealth {
  exists: boolean;
  writable: boolean;
}

export function OutputFolderWarning({ health, path }: { health: FolderHealth | null; path: string }) {
  const { t } = useI18n();
  if (!health || (health.exists && health.writable)) return null;
  return (
    <Alert tone="warning">{t(health.exists ? "ui.outputFolderNotWritable" : "ui.outputFolderMissing", { path: boundedText(path, SHOWN_MESSAGE_CHARS) })}</Alert>
  );
}
