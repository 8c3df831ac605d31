// The moment editor's sliders and overview: only the editor draws them, so
// they load with it, not with Home.
import type { TimeRange } from "../../services/records";
import { formatTimecode, parseTimecode } from "../../services/timecode";
import { rangeSeconds } from "./homeRules";

export const SLIDER_STEP = 0.1;
export const HANDLE_GAP = 0.1;

// A bound set from the playhead or a slider: inside 0..duration, only the
// lower limit while the duration is unknown.
export function boundFromSeconds(seconds: number, duration: number): string {
  const low = Math.max(0, Number.isFinite(seconds) ? seconds : 0);
  return formatTimecode(duration > 0 ? Math.min(duration, low) : low);
}

export interface SliderBounds {
  min: number;
  max: number;
  value: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

// The start handle cannot pass the end less the gap, the end handle cannot
// fall below the start plus the gap.
export function startSlider(moment: TimeRange, duration: number): SliderBounds {
  const end = parseTimecode(moment.end_time) ?? duration;
  const max = Math.max(HANDLE_GAP, end - HANDLE_GAP);
  return { min: 0, max, value: clamp(parseTimecode(moment.start_time) ?? 0, 0, max) };
}

export function endSlider(moment: TimeRange, duration: number): SliderBounds {
  const min = Math.min(duration, (parseTimecode(moment.start_time) ?? 0) + HANDLE_GAP);
  const end = parseTimecode(moment.end_time) ?? duration;
  return { min, max: duration, value: clamp(end, min, duration) };
}

export function percentOf(seconds: number, duration: number): number {
  if (!(duration > 0)) return 0;
  return clamp((seconds / duration) * 100, 0, 100);
}

export interface OverviewBlock {
  index: number;
  left: number;
  width: number;
}

// Each valid moment as a block of the source's length; a short one keeps a
// visible sliver.
export function overviewBlocks(moments: TimeRange[], duration: number): OverviewBlock[] {
  const blocks: OverviewBlock[] = [];
  moments.forEach((moment, index) => {
    const length = rangeSeconds(moment);
    if (length === null || !(duration > 0)) return;
    blocks.push({
      index,
      left: percentOf(parseTimecode(moment.start_time) as number, duration),
      width: Math.max(0.8, (length / duration) * 100),
    });
  });
  return blocks;
}
