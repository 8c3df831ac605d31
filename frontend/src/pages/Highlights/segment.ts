import { parseTimecode } from "../../services/timecode";

const UNPARSED_LENGTH_SECONDS = 30;
// Stop a little before the end: the player's clock moves in steps.
const END_MARGIN_SECONDS = 0.05;

export interface SegmentBounds {
  start: number;
  end: number;
}

export function segmentBounds(startTime: string, endTime: string): SegmentBounds {
  const start = parseTimecode(startTime) ?? 0;
  const end = parseTimecode(endTime) ?? start + UNPARSED_LENGTH_SECONDS;
  return { start, end };
}

export function pastEnd(time: number, bounds: SegmentBounds): boolean {
  return bounds.end > 0 && time >= bounds.end - END_MARGIN_SECONDS;
}

// The playhead at which "Set start/end here" cuts: never negative, never
// past a known duration.
export function cutTime(current: number, duration: number): number {
  const limited = duration > 0 ? Math.min(current, duration) : current;
  return Math.max(0, limited);
}
