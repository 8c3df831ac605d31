import { faceTrackingFields, gamingFields, initialGaming, initialSpeaker } from "./framing/framingState";
import type { FramingRules } from "./framing/types";

// Framing left at its starting choices: automatic facecam at the bottom,
// automatic speakers, nothing drawn, no preview to keep in step.
export function restingFraming(reframeMode: string): FramingRules {
  return {
    clipToggled: () => {},
    clipTimesEdited: () => {},
    clipRemoved: () => {},
    requestFields: () => ({ ...gamingFields(reframeMode, initialGaming()), ...faceTrackingFields(reframeMode, initialSpeaker()) }),
    refuseRender: () => null,
    clearErrors: () => {},
  };
}
