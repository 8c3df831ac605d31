import { useEffect, useState } from "react";
import { useI18n } from "../../i18n/I18nProvider";
import { said } from "../../i18n/message";
import { api } from "../../services/pageApi";
import { checked } from "../../services/client";
import { textOf } from "../../services/readers";
import { isRecord, type AppConfig, type OutputFolderStatus } from "../../services/records";
import { writeInto } from "../../services/sendBack";
import { isDesktopShell, openFolderDialog } from "../../services/shellBridge";
import type { FolderHealth } from "./OutputFolderWarning";
import type { SettingsPage } from "./settingsPage";
import { useTabStatus } from "./useTabStatus";

// The folder saves own one key each, written as chosen.
export const outputFolderConfig = (config: AppConfig, path: string): AppConfig => writeInto(config, { output_dir: path });
export const downloadFolderConfig = (config: AppConfig, path: string): AppConfig => writeInto(config, { download_dir: path });

export function outputDirOf(config: AppConfig): string {
  return typeof config.output_dir === "string" ? config.output_dir : "output";
}

export interface OutputFolderState {
  outputDir: string;
  defaultDir: string;
  health: FolderHealth | null;
  busy: boolean;
  choose: () => Promise<void>;
  useDefault: () => Promise<void>;
}

// The folder's status: an answer that is no record is no status.
async function readFolderStatus(): Promise<OutputFolderStatus> {
  const status = await api.outputFolder();
  return checked(isRecord(status) ? status : null);
}

// One output folder for the Output and Storage tabs: read from the backend
// on entering either, changed through a whole-config save.
export function useOutputFolder(page: SettingsPage, tab: string): OutputFolderState {
  const { t } = useI18n();
  const { config, showPageError, saveConfigWithStatus, setPageStatus } = page;
  const [outputDir, setOutputDir] = useState(() => outputDirOf(config));
  const [busy, setBusy] = useState(false);
  // The folder's status is read on entering either tab, and asked again
  // until it comes: without it there is no default to go back to.
  const [status, claimStatus] = useTabStatus<OutputFolderStatus | null>(tab === "output" || tab === "storage", readFolderStatus, null);
  const defaultDir = status ? (textOf(status.default) ?? "") : "";
  const health: FolderHealth | null = status ? { exists: status.exists === true, writable: status.writable === true } : null;

  // Only a change of the stored folder, or a status read, replaces the
  // folder shown: any other save would put back the relative placeholder
  // over the absolute folder the backend reported.
  const storedOutputDir = outputDirOf(config);
  useEffect(() => setOutputDir(storedOutputDir), [storedOutputDir]);
  useEffect(() => {
    if (status) setOutputDir(textOf(status.current) ?? "");
  }, [status]);

  const apply = async (path: string) => {
    setBusy(true);
    try {
      await saveConfigWithStatus((current) => outputFolderConfig(current, path), said("ui.outputFolderSaved"));
      const land = claimStatus();
      try {
        land(await readFolderStatus());
      } catch (failure) {
        showPageError(failure);
      }
    } finally {
      setBusy(false);
    }
  };

  const choose = async () => {
    if (!isDesktopShell()) return setPageStatus(said("ui.desktopFolderPickerOnly"));
    let chosen: string | null = null;
    try {
      chosen = await openFolderDialog({ defaultPath: outputDir || defaultDir || undefined, title: t("ui.chooseOutputFolder") });
    } catch (failure) {
      showPageError(failure);
    }
    if (chosen) await apply(chosen);
  };

  const useDefault = async () => {
    if (defaultDir) await apply(defaultDir);
  };

  return { outputDir, defaultDir, health, busy, choose, useDefault };
}
