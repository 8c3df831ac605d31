// The caption studio's readouts and the custom-position drag, kept apart
// from the components so that each rule can be checked on its own.
import { CAPTION_LIMITS, clampRounded, type CaptionSettings } from "../../services/captionStyle";
import type { CaptionLayout, CaptionPreset } from "../../services/records";

type Translate = (key: string, values?: Record<string, string | number>) => string;

export const DRAG_X_BOUNDS: readonly [number, number] = [17, 83];
export const DRAG_Y_BOUNDS: readonly [number, number] = [8, 92];

function bounds(given: unknown, fallback: readonly [number, number]): readonly [number, number] {
  if (Array.isArray(given) && given.length === 2 && given.every((value) => Number.isFinite(value)) && given[0] <= given[1]) {
    return [given[0], given[1]];
  }
  return fallback;
}

// The pointer's place on the surface in percent, held within the layout's
// bounds and then rounded.
export function dragPosition(
  pointer: { x: number; y: number },
  surface: { left: number; top: number; width: number; height: number },
  layout: CaptionLayout | null,
): { x: number; y: number } {
  const [xLow, xHigh] = bounds(layout?.x_bounds, DRAG_X_BOUNDS);
  const [yLow, yHigh] = bounds(layout?.y_bounds, DRAG_Y_BOUNDS);
  const x = surface.width > 0 ? ((pointer.x - surface.left) / surface.width) * 100 : 50;
  const y = surface.height > 0 ? ((pointer.y - surface.top) / surface.height) * 100 : 50;
  return {
    x: Math.round(Math.min(xHigh, Math.max(xLow, x))),
    y: Math.round(Math.min(yHigh, Math.max(yLow, y))),
  };
}

export function bumpReadout(bump: number, t: Translate): string {
  return bump === 100 ? t("ui.off") : `+${bump - 100}%`;
}

export function bumpHint(bump: number, t: Translate): string {
  return bump === 100 ? t("ui.off") : t("caption.bumpHint", { value: bump - 100 });
}

export function wordSpacingReadout(value: number, t: Translate): string {
  return value === 0 ? t("ui.off") : `+${value}px`;
}

export function lineSpacingReadout(value: number, t: Translate): string {
  if (value === 0) return t("ui.off");
  return value > 0 ? `+${value}px` : `${value}px`;
}

export function boxRadiusReadout(override: number, effective: number, t: Translate): string {
  if (override === -1) return t("ui.preset");
  if (override === 0) return t("ui.boxRadiusSharp");
  if (effective < override) return t("ui.boxRadiusMax", { value: effective });
  return `${override}px`;
}

export function boxPadReadout(override: number, t: Translate): string {
  return override === -1 ? t("ui.preset") : `${override}px`;
}

// What the box sliders show while the override is the preset's (-1).
export function boxSliderValues(settings: CaptionSettings, preset: CaptionPreset | undefined) {
  const orPreset = (override: number, value: unknown, fallback: number) =>
    override !== -1 ? override : typeof value === "number" && Number.isFinite(value) ? value : fallback;
  return {
    radius: orPreset(settings.boxRadius, preset?.caption_box_radius, 12),
    padH: orPreset(settings.boxPadH, preset?.caption_box_pad_h, 5),
    padV: orPreset(settings.boxPadV, preset?.caption_box_pad_v, 3),
  };
}

export const clampSetting = {
  scale: (value: number) => clampRounded(value, CAPTION_LIMITS.scale),
  boxRadius: (value: number) => clampRounded(value, CAPTION_LIMITS.boxRadius),
  boxPad: (value: number) => clampRounded(value, CAPTION_LIMITS.boxPad),
  wordSpacing: (value: number) => clampRounded(value, CAPTION_LIMITS.wordSpacing),
  lineSpacing: (value: number) => clampRounded(value, CAPTION_LIMITS.lineSpacing),
};
