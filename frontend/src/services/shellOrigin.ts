// The one place that knows how the desktop shell serves this page: from its
// own custom scheme on Linux, and from a reserved http host on Windows, whose
// web view cannot serve custom content for other schemes.
export const SHELL_SCHEME = "quorvel:";
// A name under .localhost never leaves the machine, and browsers treat its
// pages as a secure context (the clipboard and other secure-only interfaces
// need that) even over http. The backend allows this origin exactly, without
// a port, so it must not change casually.
export const SHELL_WINDOWS_ORIGIN = "http://shell.localhost";
export const SHELL_HOST = new URL(SHELL_WINDOWS_ORIGIN).hostname;

export interface PageLocation {
  protocol: string;
  hostname: string;
}

export function isShellOrigin(location: PageLocation): boolean {
  return location.protocol === SHELL_SCHEME || location.hostname === SHELL_HOST;
}
