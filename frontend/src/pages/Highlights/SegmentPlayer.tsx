import { ArrowClockwise } from "@phosphor-icons/react";
import { useEffect, useMemo, useRef, useState } from "react";
import { Badge, Button } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { displayTimecode, formatTimecode } from "../../services/timecode";
import { formatPlayerTime, loadYoutubeIframeApi, type YoutubePlayer } from "../../services/youtubeIframe";
import type { TimeField } from "./clipList";
import { Overlay } from "./Overlay";
import { cutTime, pastEnd, segmentBounds } from "./segment";

const TICK_MS = 200;

export interface SegmentPlayerProps {
  title: string;
  startTime: string;
  endTime: string;
  videoId: string;
  onCut: (field: TimeField, text: string) => void;
  onClose: () => void;
}

export function SegmentPlayer({ title, startTime, endTime, videoId, onCut, onClose }: SegmentPlayerProps) {
  const { t } = useI18n();
  const hostRef = useRef<HTMLDivElement>(null);
  const playerRef = useRef<YoutubePlayer | null>(null);
  const durationRef = useRef(0);
  const [ready, setReady] = useState(false);
  const bounds = useMemo(() => segmentBounds(startTime, endTime), [startTime, endTime]);
  const boundsRef = useRef(bounds);
  boundsRef.current = bounds;
  const [playhead, setPlayhead] = useState(bounds.start);

  // New times move the segment, not the player.
  useEffect(() => setPlayhead(bounds.start), [bounds.start, bounds.end]);

  useEffect(() => {
    let current = true;
    setReady(false);
    durationRef.current = 0;
    loadYoutubeIframeApi().then(
      (Player) => {
        const host = hostRef.current;
        if (!current || typeof Player !== "function" || !host) return;
        // The player replaces the element it is given, so it gets one of its
        // own rather than the element this component renders.
        host.replaceChildren();
        const mount = document.createElement("div");
        host.appendChild(mount);
        try {
          playerRef.current = new Player(mount, {
            videoId,
            playerVars: { rel: 0, playsinline: 1, start: Math.floor(boundsRef.current.start) },
            events: {
              onReady: ({ target }) => {
                if (!current) return;
                durationRef.current = target.getDuration() || 0;
                setReady(true);
                target.seekTo(boundsRef.current.start, true);
                target.playVideo();
              },
            },
          });
        } catch {
          playerRef.current = null;
        }
      },
      () => undefined,
    );
    return () => {
      current = false;
      setReady(false);
      try {
        playerRef.current?.destroy();
      } catch {
        // A player that fails to go leaves nothing this page still uses.
      }
      playerRef.current = null;
    };
  }, [videoId]);

  useEffect(() => {
    if (!ready) return;
    const timer = window.setInterval(() => {
      const player = playerRef.current;
      if (!player) return;
      const time = player.getCurrentTime() || 0;
      setPlayhead(time);
      const duration = player.getDuration();
      if (duration > 0) durationRef.current = duration;
      if (pastEnd(time, boundsRef.current)) player.pauseVideo();
    }, TICK_MS);
    return () => window.clearInterval(timer);
  }, [ready]);

  const replay = () => {
    const player = playerRef.current;
    if (!player) return;
    player.seekTo(bounds.start, true);
    setPlayhead(bounds.start);
    player.playVideo();
  };

  const cut = (field: TimeField) => {
    const player = playerRef.current;
    if (!player) return;
    onCut(field, formatTimecode(cutTime(player.getCurrentTime() || 0, durationRef.current)));
  };

  return (
    <Overlay
      label={t("ui.previewSegment")}
      heading={title}
      subtitle={`${displayTimecode(startTime)} - ${displayTimecode(endTime)}`}
      className="segment-preview-dialog"
      closeLabel={t("ui.closePreview")}
      onClose={onClose}
    >
      <div className="preview-frame preview-hero border-2 border-border shadow-shadow">
        <div className="preview-stage">
          <div className="preview-thumbnail preview-loaded">
            <div ref={hostRef} className="youtube-preview" aria-label={t("ui.previewSegment")} />
          </div>
        </div>
      </div>
      <div className="row segment-preview-footer">
        <Badge>{`${t("ui.playhead")}: ${formatPlayerTime(playhead)}`}</Badge>
        <div className="cluster">
          <Button tone="white" disabled={!ready} onClick={replay}>
            <ArrowClockwise size={18} weight="bold" aria-hidden="true" /> {t("ui.replaySegment")}
          </Button>
          <Button tone="white" disabled={!ready} onClick={() => cut("start_time")}>
            {t("ui.setStartHere")}
          </Button>
          <Button tone="white" disabled={!ready} onClick={() => cut("end_time")}>
            {t("ui.setEndHere")}
          </Button>
        </div>
      </div>
    </Overlay>
  );
}
