import type { SettingsTabProps } from "./tabProps";

// The software update tab; until it is built the frame shows nothing here.
export function SoftwareUpdate(_props: SettingsTabProps) {
  return null;
}
