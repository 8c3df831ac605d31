import { FaceTrackingOptions } from "./FaceTrackingOptions";
import { GamingOptions } from "./GamingOptions";
import type { Framing } from "./useFraming";

// The framing options block of the action bar, for the styles that have one.
export function FramingOptions({ framing, onOpenSettings }: { framing: Framing; onOpenSettings: (tab: string) => void }) {
  if (framing.reframeMode === "gaming_split") return <GamingOptions framing={framing} onOpenSettings={onOpenSettings} />;
  if (framing.reframeMode === "face_tracking") return <FaceTrackingOptions framing={framing} onOpenSettings={onOpenSettings} />;
  return null;
}
