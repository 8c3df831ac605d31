// The page module with its own stylesheet, so the start of the page carries neither.
import "../../styles/pages/caption-studio.css";
export * from "../../pages/CaptionStudio/CaptionStudio";
