import { api } from "./client";
import { backendRead, outcomeFailure, runCommand } from "./commandRule";
import { sameData, type AppConfig } from "./records";
import { ConfigSaveToast } from "./ConfigSaveToast";
import { installSettingsSave } from "./useConfigState";

const STORED = backendRead<AppConfig>("config", () => api.config());

// A whole configuration sent as a command, installed as the settings' save
// (with the toast that reports it) with the pages' code: the settings are
// read again after it whatever came of it (`read`, none when that read
// failed). A save whose answer was lost went through when they now read as
// sent.
export async function saveSettings(payload: AppConfig): Promise<{ stored: boolean; failure: unknown; read: AppConfig | null }> {
  const { outcome, after } = await runCommand({ records: [STORED], send: () => api.saveConfig(payload) });
  const read = after(STORED);
  const value = read?.ok ? read.value : null;
  const stored = outcome.kind === "done" || (outcome.kind === "unknown" && value !== null && sameData(value, payload));
  return { stored, failure: stored ? null : outcomeFailure(outcome), read: value };
}

installSettingsSave(saveSettings, ConfigSaveToast);
