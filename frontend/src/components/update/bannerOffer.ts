import { readUpdateState } from "./readUpdateState";

export interface BannerOffer {
  ready: boolean;
  target: string;
  current: string;
}

// The rail offers a version that can be fetched or installed, unless the
// user said to ignore exactly that version.
export function bannerOffer(answer: unknown, ignoredVersion: string | null): BannerOffer | null {
  const state = readUpdateState(answer);
  if (!state || (state.state !== "AVAILABLE" && state.state !== "READY")) return null;
  const target = state.target_version ?? "";
  if (target === "" || target === ignoredVersion) return null;
  return { ready: state.state === "READY", target, current: state.current_version ?? "" };
}
