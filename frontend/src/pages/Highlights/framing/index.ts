// The framing pieces the Highlights page places.
//
//   const framing = useFraming({ session, highlights, selection, reframeMode, clearPageError });
//   toggling clip i:        framing.rules.clipToggled(i), then flip i in the selection
//   editing clip i's times: framing.rules.clipTimesEdited(i), then store the edit
//   removing clip i:        remove it and renumber, then framing.rules.clipRemoved(i)
//   render request:         const refusal = framing.rules.refuseRender() (set it as the page error and stop),
//                           else spread framing.rules.requestFields() into the request
//   between the clip card and the action bar: <FramingWorkAreas framing={framing} />
//   in the action bar: <FrameStylePicker framing={framing} centeredBackground onChoose />, then
//                      <FramingOptions framing={framing} onOpenSettings />
// A new session object resets the framing frames and previews by itself.
export { FacecamPicker } from "./FacecamPicker";
export { SpeakerPicker } from "./SpeakerPicker";
export { FrameStylePicker, type FrameStylePickerProps } from "./FrameStylePicker";
export { FramingOptions } from "./FramingOptions";
export { FramingWorkAreas } from "./FramingWorkAreas";
export { useFraming, type Framing } from "./useFraming";
export type { FacecamPickerProps, FramingInput, FramingRequestFields, FramingRules, SpeakerPickerProps } from "./types";
