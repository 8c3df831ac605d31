// Every storage access of the frame: a failing read counts as absent and a
// failing write is skipped, so a locked-down profile still runs.
export const ACTIVE_JOB_KEY = "quorvel.activeJobId";
export const SIDEBAR_COLLAPSED_KEY = "quorvel.sidebarCollapsed";

export function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string | null): void {
  try {
    if (value === null) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, value);
  } catch {
    // Not remembered; the state in memory still holds.
  }
}

export function readActiveJobId(): string | null {
  const stored = readStored(ACTIVE_JOB_KEY);
  return stored ? stored : null;
}

export function readSidebarCollapsed(): boolean {
  return readStored(SIDEBAR_COLLAPSED_KEY) === "1";
}
