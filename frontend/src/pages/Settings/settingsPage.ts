import type { Message } from "../../i18n/message";
import type { AppConfig } from "../../services/records";
import type { ConfigUpdate } from "../../services/useConfigState";
import type { SettingsTabKey } from "./preferences";

// What the page frame gives the tabs it builds itself: the current config,
// the shared status badge and error panel, and whole-config saves (a change
// given as a function is worked out when the save's turn comes).
export interface SettingsPage {
  config: AppConfig;
  setPageStatus: (message: Message) => void;
  showPageError: (error: unknown) => void;
  saveConfigWithStatus: (update: ConfigUpdate, message: Message) => Promise<boolean>;
  openTab: (tab: SettingsTabKey) => void;
}

