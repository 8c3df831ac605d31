import type { SettingsTabProps } from "./tabProps";

// The YouTube accounts tab; until it is built the frame shows nothing here.
export function YoutubeTab(_props: SettingsTabProps) {
  return null;
}
