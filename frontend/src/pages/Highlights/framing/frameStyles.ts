import type { TranslationKey } from "../../../i18n/en";

export interface FrameStyle {
  id: "podcast" | "reviewer-blur" | "reviewer-black" | "gaming";
  label: TranslationKey;
  description: TranslationKey;
  reframeMode: "face_tracking" | "centered" | "gaming_split";
  background: "black" | "blurred";
}

export const FRAME_STYLES: readonly FrameStyle[] = [
  { id: "podcast", label: "ui.frameStylePodcast", description: "ui.frameStylePodcastHint", reframeMode: "face_tracking", background: "black" },
  { id: "reviewer-blur", label: "ui.frameStyleReviewerBlur", description: "ui.frameStyleReviewerBlurHint", reframeMode: "centered", background: "blurred" },
  { id: "reviewer-black", label: "ui.frameStyleReviewerBlack", description: "ui.frameStyleReviewerBlackHint", reframeMode: "centered", background: "black" },
  { id: "gaming", label: "ui.frameStyleGaming", description: "ui.frameStyleGamingHint", reframeMode: "gaming_split", background: "black" },
];

// Only the centred styles tell their backgrounds apart.
export function isFrameStyleActive(style: FrameStyle, reframeMode: string, background: string): boolean {
  if (reframeMode !== style.reframeMode) return false;
  return style.reframeMode !== "centered" || background === style.background;
}
