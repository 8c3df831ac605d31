import { useCallback, useEffect, useRef, useState } from "react";
import { useI18n } from "../../i18n/I18nProvider";
import { said } from "../../i18n/message";
import { api } from "../../services/pageApi";
import type { AppConfig } from "../../services/records";
import { isDesktopShell, openFolderDialog } from "../../services/shellBridge";
import type { FolderHealth } from "./OutputFolderWarning";
import type { SettingsPage } from "./settingsPage";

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

// One output folder for the Output and Storage tabs: read from the backend
// on entering either, changed through a whole-config save.
export function useOutputFolder(page: SettingsPage, tab: string): OutputFolderState {
  const { t } = useI18n();
  const { config, showPageError, saveConfigWithStatus, setPageStatus } = page;
  const [outputDir, setOutputDir] = useState(() => outputDirOf(config));
  const [defaultDir, setDefaultDir] = useState("");
  const [health, setHealth] = useState<FolderHealth | null>(null);
  const [busy, setBusy] = useState(false);
  const latest = useRef(page);
  latest.current = page;

  // Only a change of the stored folder replaces the folder shown: any other
  // save would put back the relative placeholder over the absolute folder
  // the backend reported.
  const storedOutputDir = outputDirOf(config);
  useEffect(() => setOutputDir(storedOutputDir), [storedOutputDir]);

  const readStatus = useCallback(async () => {
    try {
      const status = await api.outputFolder();
      if (!status) return;
      setOutputDir(String(status.current ?? ""));
      setDefaultDir(String(status.default ?? ""));
      setHealth({ exists: status.exists === true, writable: status.writable === true });
    } catch (failure) {
      latest.current.showPageError(failure);
    }
  }, []);

  useEffect(() => {
    if (tab === "output" || tab === "storage") void readStatus();
  }, [tab, readStatus]);

  const apply = async (path: string) => {
    setBusy(true);
    try {
      await saveConfigWithStatus((current) => ({ ...current, output_dir: path }), said("ui.outputFolderSaved"));
      await readStatus();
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
