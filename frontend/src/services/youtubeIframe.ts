// The video site's embedded player: its script, its address forms and the
// time display beside it. The script is an outside party's; pages rely only on
// the few player operations typed below.
export { Subtitles as SubtitlesIcon } from "@phosphor-icons/react";

export interface YoutubePlayer {
  getCurrentTime(): number;
  getDuration(): number;
  seekTo(seconds: number, allowSeekAhead: boolean): void;
  playVideo(): void;
  pauseVideo(): void;
  destroy(): void;
}

export interface YoutubePlayerOptions {
  videoId: string;
  playerVars?: Record<string, number | string>;
  events?: {
    onReady?: (event: { target: YoutubePlayer }) => void;
    onStateChange?: (event: { target: YoutubePlayer; data: number }) => void;
  };
}

export type YoutubePlayerClass = new (element: HTMLElement | string, options: YoutubePlayerOptions) => YoutubePlayer;

interface YoutubeWindow {
  YT?: { Player?: YoutubePlayerClass };
  onYouTubeIframeAPIReady?: () => void;
}

export const YOUTUBE_IFRAME_API_SRC = "https://www.youtube.com/iframe_api";

let pending: Promise<YoutubePlayerClass> | null = null;

function playerClass(): YoutubePlayerClass | null {
  const player = (window as unknown as YoutubeWindow).YT?.Player;
  return typeof player === "function" ? player : null;
}

// One load per document, shared by every caller; a script that never arrives
// leaves the promise waiting, so callers guard their own lifetimes.
export function loadYoutubeIframeApi(): Promise<YoutubePlayerClass> {
  const present = playerClass();
  if (present) return Promise.resolve(present);
  if (pending) return pending;
  pending = new Promise<YoutubePlayerClass>((resolve) => {
    const target = window as unknown as YoutubeWindow;
    const earlier = target.onYouTubeIframeAPIReady;
    target.onYouTubeIframeAPIReady = () => {
      if (typeof earlier === "function") earlier();
      const ready = playerClass();
      if (ready) resolve(ready);
    };
    const already = Array.from(document.querySelectorAll("script")).some(
      (element) => element.getAttribute("src") === YOUTUBE_IFRAME_API_SRC,
    );
    if (!already) {
      const script = document.createElement("script");
      script.src = YOUTUBE_IFRAME_API_SRC;
      script.async = true;
      document.head.appendChild(script);
    }
  });
  return pending;
}

const VIDEO_SITE_ADDRESS = /^(?:https?:\/\/)?(?:www\.)?(?:youtube\.com|youtu\.be)\/.*$/is;

export function isYoutubeUrl(text: string): boolean {
  return VIDEO_SITE_ADDRESS.test(text.trim());
}

export function extractYoutubeVideoId(text: string): string | null {
  const trimmed = text.trim();
  if (!isYoutubeUrl(trimmed)) return null;
  let address: URL;
  try {
    address = new URL(/^https?:\/\//i.test(trimmed) ? trimmed : `https://${trimmed}`);
  } catch {
    return null;
  }
  const host = address.hostname.toLowerCase().replace(/^www\./, "");
  const segments = address.pathname.split("/").slice(1);
  let id: string | null | undefined;
  if (host === "youtu.be") id = segments[0];
  else if (segments[0] === "shorts" || segments[0] === "embed") id = segments[1];
  else id = address.searchParams.get("v");
  return id ? id : null;
}

const two = (value: number) => String(value).padStart(2, "0");

export function formatPlayerTime(seconds: number): string {
  const whole = Math.max(0, Math.round(Number.isFinite(seconds) ? seconds : 0));
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const secs = whole % 60;
  return hours > 0 ? `${hours}:${two(minutes)}:${two(secs)}` : `${minutes}:${two(secs)}`;
}
