import type { Message } from "../../i18n/message";
// What the Settings frame hands every tab: the page's status badge and its
// error panel are shared by all tabs.
export interface SettingsTabProps {
  setPageStatus: (message: Message) => void;
  setPageError: (message: Message | null) => void;
}
