import type { AppConfig } from "../../services/records";
import type { SettingsTabKey } from "./preferences";

// What the page frame gives the tabs it builds itself: the current config,
// the shared status badge and error panel, and whole-config saves.
export interface SettingsPage {
  config: AppConfig;
  setPageStatus: (text: string) => void;
  showPageError: (error: unknown) => void;
  saveConfigWithStatus: (config: AppConfig, message: string) => Promise<boolean>;
  openTab: (tab: SettingsTabKey) => void;
}

export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
