// The page module with its own stylesheet, so the start of the page carries neither.
import "../../styles/pages/highlights.css";
import "../../styles/pages/framing.css";
export * from "../../pages/Highlights/Highlights";
