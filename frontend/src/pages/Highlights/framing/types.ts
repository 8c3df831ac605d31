// What the framing pieces take from the Highlights page and give back to it.
import type { Message } from "../../../i18n/message";
import type { FacecamBox, Highlight, ProcessClipsRequest, SessionDetail, SpeakerBox, SpeakerId } from "../../../services/records";

export type { FacecamBox, SpeakerBox, SpeakerId };

export interface FacecamPickerProps {
  frameUrl: string;
  box: FacecamBox | null;
  onChange: (box: FacecamBox | null) => void;
  title: string;
  hint: string;
  emptyLabel: string;
  boxLabel: string;
  clearLabel: string;
  reloadLabel: string;
  onReload: () => void;
  sourceLabel?: string | null;
  seePreviewLabel?: string;
  seePreviewLoadingLabel?: string;
  seePreviewBusy?: boolean;
  onSeePreview?: () => void;
}

export interface ClipOption {
  index: number;
  label: string;
}

export interface SpeakerPickerProps {
  frameUrl: string;
  speakers: SpeakerBox[];
  onChange: (speakers: SpeakerBox[]) => void;
  selectedSpeakerId: string;
  onSelectSpeaker: (id: string) => void;
  framePosition: number;
  onPositionChange: (position: number) => void;
  clipOptions: ClipOption[];
  activeClipIndex: number;
  onSelectClipIndex: (index: number) => void;
  onReload: (position: number, clipIndex: number, redetect?: boolean) => void;
  onSeePreview: (speakerId: string) => void;
  reloadBusy?: boolean;
  seePreviewBusy?: boolean;
  sourceLabel?: string | null;
  title: string;
  hint: string;
  framePositionLabel: string;
  clipLabel: string;
  reloadLabel: string;
  redetectLabel: string;
  addSpeakerLabel: string;
  seePreviewLabel: string;
  seePreviewLoadingLabel: string;
  emptyLabel: string;
  speakerPrefix: string;
}

// What the page hands to useFraming on every render.
export interface FramingInput {
  session: SessionDetail | null;
  // The page's highlight list as edited so far, in list order.
  highlights: readonly Highlight[];
  // Selected list positions.
  selection: Iterable<number>;
  // The page's reframe mode ("face_tracking", "centered", "gaming_split", or a configured value).
  reframeMode: string;
  // Clears the page's error line; every frame load starts with it.
  clearPageError: () => void;
}

export type FramingRequestFields = Pick<
  ProcessClipsRequest,
  "gaming_facecam_box" | "gaming_facecam_position" | "gaming_facecam_fill" | "face_tracking_config"
>;

// The framing rules the page applies to its clip list, and what the render
// request takes from framing.
export interface FramingRules {
  // Before a card's selection flips.
  clipToggled: (index: number) => void;
  // Before a Start/End (or player "set here") edit of a clip is stored.
  clipTimesEdited: (index: number) => void;
  // After clip `index` left the list.
  clipRemoved: (index: number) => void;
  // The optional framing fields of the render request (absent ones left out).
  requestFields: () => FramingRequestFields;
  // Null when the render may go on; else the refusal text, which the speaker
  // block shows too and the page puts into its error line.
  refuseRender: () => Message | null;
  // Clears every framing error text (a new frame style was chosen).
  clearErrors: () => void;
}
