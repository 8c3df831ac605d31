// The framing pieces the Highlights page places.
export { FacecamPicker } from "./FacecamPicker";
export { SpeakerPicker } from "./SpeakerPicker";
export { FrameStylePicker, type FrameStylePickerProps } from "./FrameStylePicker";
export { FramingOptions } from "./FramingOptions";
export { FramingWorkAreas } from "./FramingWorkAreas";
export { useFraming, type Framing } from "./useFraming";
export type { FacecamPickerProps, FramingInput, FramingRequestFields, FramingRules, SpeakerPickerProps } from "./types";
