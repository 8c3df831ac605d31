// The page module with its own stylesheet, so the start of the page carries neither.
import "../../styles/pages/settings.css";
import "../../styles/pages/youtube-accounts.css";
export * from "../../pages/Settings/Settings";
