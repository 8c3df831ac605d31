// The one place that knows how the desktop shell serves this page: from its
// own custom scheme on Linux, and from a reserved http host on Windows, whose
// web view cannot serve custom content for other schemes.
export const SHELL_SCHEME = "quorvel:";
export const SHELL_HOST = "quorvel.localhost";

export interface PageLocation {
  protocol: string;
  hostname: string;
}

export function isShellOrigin(location: PageLocation): boolean {
  return location.protocol === SHELL_SCHEME || location.hostname === SHELL_HOST;
}
