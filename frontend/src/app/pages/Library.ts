// The page module with its own stylesheet, so the start of the page carries neither.
import "../../styles/pages/library.css";
export * from "../../pages/Library/Library";
