import type { PrepareInstallResult } from "./records";
import { invokeShell, isDesktopShell } from "./shellBridge";

export { isDesktopShell };

export const UPDATE_HELPER_FRAGMENT = "#update-helper";

export type { PrepareInstallResult };

export interface HelperStatus {
  phase: string;
  message: string;
}

export async function installUpdate(prepared: PrepareInstallResult): Promise<void> {
  if (!isDesktopShell()) throw new Error("update install needs the desktop app");
  await invokeShell("install_update", {
    mode: prepared.mode,
    installer: prepared.installer ?? null,
    installerSha256: prepared.installer_sha256 ?? null,
    updateId: prepared.update_id ?? null,
  });
}

export function updateHelperStatus(): Promise<HelperStatus> {
  return invokeShell<HelperStatus>("update_helper_status");
}
