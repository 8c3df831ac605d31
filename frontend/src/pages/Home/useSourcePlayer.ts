import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { loadYoutubeIframeApi, type YoutubePlayer } from "../../services/youtubeIframe";
import { PLAYER_TICK_MS, reachedStop } from "./homeRules";

export interface SourcePlayer {
  ready: boolean;
  playhead: number;
  duration: number;
  // Plays start..end once; the tick pauses at the end.
  preview: (start: number, end: number) => void;
}

// The video site's player in `container` for `videoId`: rebuilt whenever the
// id changes, torn down with the page, read every tick while it is ready.
export function useSourcePlayer(videoId: string | null, container: RefObject<HTMLDivElement | null>): SourcePlayer {
  const player = useRef<YoutubePlayer | null>(null);
  const [ready, setReady] = useState(false);
  const [playhead, setPlayhead] = useState(0);
  const [duration, setDuration] = useState(0);
  const [stopAt, setStopAt] = useState<number | null>(null);

  useEffect(() => {
    setReady(false);
    setPlayhead(0);
    setDuration(0);
    setStopAt(null);
    const host = container.current;
    let current = true;
    if (videoId && host) {
      loadYoutubeIframeApi().then(
        (Player) => {
          if (!current) return;
          host.replaceChildren();
          // The player may replace its element; React keeps owning the host.
          const mount = document.createElement("div");
          host.appendChild(mount);
          try {
            player.current = new Player(mount, {
              videoId,
              playerVars: { rel: 0, playsinline: 1 },
              events: {
                onReady: ({ target }) => {
                  if (!current) return;
                  setReady(true);
                  setPlayhead(Number(target.getCurrentTime()) || 0);
                  setDuration(Number(target.getDuration()) || 0);
                },
              },
            });
          } catch {
            player.current = null;
          }
        },
        () => {},
      );
    }
    return () => {
      current = false;
      try {
        player.current?.destroy();
      } catch {
        // a player that fails to go away is gone for us all the same
      }
      player.current = null;
    };
  }, [videoId, container]);

  useEffect(() => {
    if (!ready) return;
    const timer = window.setInterval(() => {
      const instance = player.current;
      if (!instance) return;
      const time = Number(instance.getCurrentTime()) || 0;
      const length = Number(instance.getDuration()) || 0;
      setPlayhead(time);
      if (length > 0) setDuration(length);
      if (reachedStop(time, stopAt)) {
        instance.pauseVideo();
        setStopAt(null);
      }
    }, PLAYER_TICK_MS);
    return () => window.clearInterval(timer);
  }, [ready, stopAt]);

  const preview = useCallback((start: number, end: number) => {
    const instance = player.current;
    if (!instance) return;
    instance.seekTo(start, true);
    setPlayhead(start);
    setStopAt(end);
    instance.playVideo();
  }, []);

  return { ready, playhead, duration, preview };
}
