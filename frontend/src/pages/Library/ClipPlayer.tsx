import { useEffect, useState } from "react";
import { resolveUrl } from "../../services/client";
import type { SessionClip } from "../../services/records";

// Recreated for every source and epoch, so a deletion makes the player let
// go of its file and load the clip again.
export function ClipPlayer({ clip, epoch }: { clip: SessionClip; epoch: number }) {
  const primary = resolveUrl(clip.video_url);
  const fallback = clip.video_fallback_url ? resolveUrl(clip.video_fallback_url) : null;
  const [source, setSource] = useState(primary);
  useEffect(() => setSource(primary), [primary, fallback, epoch]);
  return (
    <div className="library-video-stage">
      <div className="library-video-frame">
        <video
          key={`${source}|${epoch}`}
          className="library-video-player"
          data-testid="library-video"
          src={source}
          controls
          autoPlay
          playsInline
          preload="metadata"
          onError={() => {
            if (fallback && source !== fallback) setSource(fallback);
          }}
        />
      </div>
    </div>
  );
}
