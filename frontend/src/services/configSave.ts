import { api } from "./client";
import { backendRead, leaving, outcomeFailure, runCommand } from "./commandRule";
import { sameData, type AppConfig } from "./records";
import { ConfigSaveToast } from "./ConfigSaveToast";
import { changesOnto } from "./sendBack";
import { installSettingsSave, SETTINGS_SAVE, type ConfigUpdate, type SettingsSaveRequest, type SettingsSaveResult } from "./useConfigState";

const STORED = backendRead<AppConfig>("config", () => api.config());

// What a save sends: `update` applied to the settings stored now. A whole
// object is the page's copy of `read` with the user's changes in it, so
// only what differs from `read` goes onto `stored`; a function is given both
// and applies only what the user changed (sendBack.ts).
export function buildSave(update: ConfigUpdate, stored: AppConfig, read: AppConfig): AppConfig {
  return typeof update === "function" ? update(stored, read) : changesOnto(stored, read, update);
}

// Every whole-settings save, installed as the settings' save (with the toast
// that reports it) with the pages' code. The stored settings are read just
// before it is sent, however recently the page read them, since another
// window may have saved since; they are read again after it whatever came
// of it (`read`, none when that read failed). A save whose answer was lost
// went through when a read shows its changes stored, and the error it left
// lasts until such a read or the next save.
export async function saveSettings(request: SettingsSaveRequest): Promise<SettingsSaveResult> {
  const build = (stored: AppConfig): AppConfig => ({ ...buildSave(request.update, stored, request.read), ...request.overrides });
  let payload: AppConfig | null = null;
  const stored = (value: AppConfig) => payload !== null && (sameData(value, payload) || sameData(build(value), value));
  const { outcome, through, after } = await runCommand({
    readFirst: [STORED],
    records: [STORED],
    send: (fresh) => {
      const now = fresh(STORED);
      request.took(now);
      payload = build(now);
      return api.saveConfig(payload);
    },
    leaves: { ...leaving(SETTINGS_SAVE, STORED, stored), readAgain: request.readAgain },
  });
  const read = after(STORED);
  return {
    sent: payload !== null,
    stored: through,
    failure: through ? null : outcomeFailure(outcome),
    read: payload !== null && read?.ok ? read.value : null,
    payload,
  };
}

installSettingsSave(saveSettings, ConfigSaveToast);
