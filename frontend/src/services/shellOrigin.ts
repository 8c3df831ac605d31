// The one place that knows how the desktop shell serves this page: from its
// own custom scheme on Linux, and from a reserved http host on Windows, whose
// web view cannot serve custom content for other schemes.
export const SHELL_SCHEME = "quorvel:";
// A name under a reserved top-level domain never resolves, so no page served
// from a real host (a local server on some port included) passes for the shell.
// The backend allows this origin exactly, so it must not change casually.
export const SHELL_WINDOWS_ORIGIN = "http://quorvel.example";
export const SHELL_HOST = new URL(SHELL_WINDOWS_ORIGIN).hostname;

export interface PageLocation {
  protocol: string;
  hostname: string;
}

export function isShellOrigin(location: PageLocation): boolean {
  return location.protocol === SHELL_SCHEME || location.hostname === SHELL_HOST;
}
