// The page module with its own stylesheet, so the start of the page carries neither.
import "../../styles/pages/processing.css";
export * from "../../pages/Processing/Processing";
