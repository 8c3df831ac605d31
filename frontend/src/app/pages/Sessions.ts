// The page module with its own stylesheet, so the start of the page carries neither.
import "../../styles/pages/sessions.css";
export * from "../../pages/Sessions/Sessions";
