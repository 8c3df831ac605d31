import { api } from "./client";
import { backendRead, leavingSave, NotSent, outcomeFailure, runCommand } from "./commandRule";
import { sameData, type AppConfig } from "./records";
import { ConfigSaveToast } from "./ConfigSaveToast";
import { changesOnto } from "./sendBack";
import { installSettingsSave, SETTINGS_SAVE, type ConfigUpdate, type SettingsSaveRequest, type SettingsSaveResult } from "./useConfigState";

const STORED = backendRead<AppConfig>("config", () => api.config());

// What a save sends: `update` applied to the settings stored now. A function
// writes the keys its action owns onto them (sendBack.ts); a whole object is
// the page's copy of `read` with the user's changes in it, so only what
// differs from `read` goes onto `stored`.
export function buildSave(update: ConfigUpdate, stored: AppConfig, read: AppConfig): AppConfig {
  return typeof update === "function" ? update(stored, read) : changesOnto(stored, read, update);
}

type Members = Record<string, unknown>;
const isMembers = (value: unknown): value is Members => typeof value === "object" && value !== null && !Array.isArray(value);

// Whether `value` holds every member the save changed from `before` (the
// settings it was built on) as it was sent, at every level. Other members
// may have been changed by another window meanwhile.
export function holdsChanges(value: unknown, before: unknown, sent: unknown): boolean {
  if (!isMembers(sent) || !isMembers(before)) return sameData(value, sent);
  if (!isMembers(value)) return false;
  for (const key of new Set([...Object.keys(before), ...Object.keys(sent)])) {
    if (!sameData(before[key], sent[key]) && !holdsChanges(value[key], before[key], sent[key])) return false;
  }
  return true;
}

// Every whole-settings save, installed as the settings' save (with the toast
// that reports it) with the pages' code. The stored settings are read just
// before it is sent, however recently the page read them, since another
// window may have saved since; they are read again after it whatever came
// of it (`read`, none when that read failed). A save whose answer was lost
// went through when a read shows its changes stored; until a read lands,
// it is checked (outcomeChecks.ts), never shown as failed. A page's update
// that finds nothing to save on what is stored (NotSent with its reason)
// sends nothing and says why (`declined`).
export async function saveSettings(request: SettingsSaveRequest): Promise<SettingsSaveResult> {
  const build = (stored: AppConfig): AppConfig => ({ ...buildSave(request.update, stored, request.read), ...request.overrides });
  let before: AppConfig | null = null;
  let payload: AppConfig | null = null;
  let declined: unknown = undefined;
  const stored = (value: AppConfig) => before !== null && payload !== null && holdsChanges(value, before, payload);
  const { outcome, through, after } = await runCommand({
    readFirst: [STORED],
    records: [STORED],
    send: (fresh) => {
      const now = fresh(STORED);
      request.took(now);
      try {
        payload = build(now);
      } catch (failure) {
        if (!(failure instanceof NotSent) || failure.reason == null) throw failure;
        declined = failure.reason;
        throw new NotSent(null);
      }
      before = now;
      return api.saveConfig(payload);
    },
    leaves: { ...leavingSave(SETTINGS_SAVE, STORED, stored), readAgain: request.readAgain },
  });
  const read = after(STORED);
  return {
    sent: payload !== null,
    stored: through,
    failure: through ? null : outcomeFailure(outcome),
    read: payload !== null && read?.ok ? read.value : null,
    payload,
    ...(declined === undefined ? {} : { declined }),
  };
}

installSettingsSave(saveSettings, ConfigSaveToast);
