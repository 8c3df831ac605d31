import { FolderOpen } from "@phosphor-icons/react";
import { Button, Field, Input } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { boundedText, cutText, SHOWN_MESSAGE_CHARS } from "../../services/boundedText";
import { isDesktopShell } from "../../services/shellBridge";
import type { OutputFolderState } from "./outputFolder";
import { OutputFolderWarning } from "./OutputFolderWarning";

export function OutputFolderField({ folder, controlsClassName }: { folder: OutputFolderState; controlsClassName: string }) {
  const { t } = useI18n();
  const inShell = isDesktopShell();
  return (
    <>
      <Field label={t("ui.outputFolder")} helper={t("ui.localOutputFolderHelp")}>
        <div className={controlsClassName}>
          <Input readOnly value={cutText(folder.outputDir, SHOWN_MESSAGE_CHARS)} aria-label={t("ui.outputFolder")} />
          <Button tone="white" disabled={folder.busy || !inShell} onClick={() => void folder.choose()}>
            <FolderOpen size={18} weight="bold" aria-hidden="true" />
            {t("ui.changeFolder")}
          </Button>
          <Button
            tone="secondary"
            disabled={folder.busy || folder.defaultDir === "" || folder.outputDir === folder.defaultDir}
            onClick={() => void folder.useDefault()}
          >
            {t("ui.useDefault")}
          </Button>
        </div>
      </Field>
      {folder.defaultDir ? (
        <p className="muted text-sm">
          {t("ui.defaultLocation")}: {boundedText(folder.defaultDir, SHOWN_MESSAGE_CHARS)}
        </p>
      ) : null}
      {!inShell ? <p className="muted text-sm">{t("ui.desktopFolderPickerOnly")}</p> : null}
      <OutputFolderWarning health={folder.health} path={folder.outputDir} />
    </>
  );
}
