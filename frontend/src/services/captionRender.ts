// What the caption preview draws before the backend has burned a frame: the
// effective values behind each control, and the backend's 1080-wide pixel
// lengths turned into em of the caption's own font size, so the preview
// keeps the rendered clip's proportions at any size.
import type { CSSProperties } from "react";
import {
  CAPTION_LIMITS,
  PRESET_FONT,
  captionFallback,
  captionFontOption,
  captionStyleRow,
  type CaptionSettings,
} from "./captionStyle";
import type { CaptionLayout, CaptionLineBar, CaptionPreset } from "./records";

export const REFERENCE_FRAME_WIDTH = 1080;
export const DEFAULT_FONT_SIZE = 56;
export const DEFAULT_LINE_RATIO = 1.16;
export const DEFAULT_PITCH_RATIO = 1.02;

type Preset = CaptionPreset | undefined;
type Layout = CaptionLayout | null | undefined;

const positive = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value) && value > 0;
const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const text = (value: unknown): value is string => typeof value === "string" && value !== "";

export function effectiveBaseColor(settings: CaptionSettings, preset: Preset): string {
  if (settings.fontColor) return settings.fontColor;
  if (text(preset?.font_color)) return preset.font_color;
  return captionFallback(settings.template).fontColor;
}

export function effectiveActiveColor(settings: CaptionSettings, preset: Preset): string {
  if (settings.highlightColor) return settings.highlightColor;
  if (text(preset?.highlight_color)) return preset.highlight_color;
  return captionFallback(settings.template).highlightColor || "#facc00";
}

export function effectiveVoiceBump(settings: CaptionSettings): number {
  if (settings.voiceBump !== 0) return settings.voiceBump;
  return captionStyleRow(settings.template).voiceBump ?? 100;
}

// The CSS text-transform the caption shows.
export function effectiveTextCase(settings: CaptionSettings, preset: Preset, layout: Layout): string {
  if (settings.textCase !== "preset") return settings.textCase;
  if (text(layout?.text_transform)) return layout.text_transform;
  return preset?.text_transform === "uppercase" ? "uppercase" : "none";
}

const clamp = (value: number, [low, high]: readonly [number, number]) => Math.min(high, Math.max(low, value));

export function effectiveRowPitch(settings: CaptionSettings, preset: Preset, layout: Layout): number {
  const fontSize = positive(preset?.font_size) ? preset.font_size : captionFallback(settings.template).fontSize;
  const fit = finite(layout?.fit_scale) ? layout.fit_scale : 1;
  const pitch = finite(layout?.pitch_ratio) ? layout.pitch_ratio : DEFAULT_PITCH_RATIO;
  const spacing = clamp((settings.lineSpacing * settings.scale) / 100, CAPTION_LIMITS.lineSpacing);
  return ((fontSize * settings.scale) / 100) * fit * pitch + spacing;
}

export function effectiveWordGap(settings: CaptionSettings): number {
  return clamp((settings.wordSpacing * settings.scale) / 100, [0, 60]);
}

export function effectiveCornerRadius(preset: Preset, layout: Layout): number {
  const candidates = [layout?.caption_box_radius, preset?.caption_box_radius_effective, preset?.caption_box_radius];
  return Math.round(candidates.find(finite) ?? 0);
}

export function fontOverrideStyle(settings: CaptionSettings): CSSProperties {
  if (settings.font === PRESET_FONT) return {};
  const option = captionFontOption(settings.font);
  if (!option?.stack) return {};
  const style = option.styles.find((candidate) => candidate.key === settings.fontStyle) ?? option.styles[0];
  return {
    fontFamily: option.stack,
    fontWeight: style?.bold ? 700 : 400,
    fontStyle: style?.italic ? "italic" : "normal",
  };
}

// Em base: the caption's font size in 1080-wide pixels, measured against the
// line box the backend lays out.
export function emBase(fontSize: number | undefined, scalePercent: number, lineRatio: number | undefined): number {
  const size = positive(fontSize) ? fontSize : DEFAULT_FONT_SIZE;
  const ratio = positive(lineRatio) ? lineRatio : DEFAULT_LINE_RATIO;
  return (size * scalePercent) / 100 / ratio;
}

export function liveEmBase(settings: CaptionSettings, preset: Preset, layout: Layout): number {
  const fit = finite(layout?.fit_scale) ? layout.fit_scale : 1;
  return emBase(preset?.font_size, settings.scale * fit, layout?.font_line_ratio);
}

export function cardEmBase(preset: Preset): number {
  return emBase(preset?.font_size, 100, preset?.font_line_ratio);
}

export function toEm(length: unknown, base: number): string | undefined {
  if (!finite(length) || length < 0 || !positive(base)) return undefined;
  return `${(length / base).toFixed(4)}em`;
}

// The CSS pixel size a caption of this em base has on a preview this wide.
export function previewFontPx(base: number, previewWidth: number): number {
  return (base / REFERENCE_FRAME_WIDTH) * previewWidth;
}

const HEX = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i;

// background_alpha is a transparency in two hex digits: 00 opaque.
export function boxBackground(color: string, alpha: unknown): string {
  const match = HEX.exec(color);
  if (!match) return color;
  const transparency = typeof alpha === "string" && /^[0-9a-f]{1,2}$/i.test(alpha) ? parseInt(alpha, 16) : 0;
  const opacity = Number((1 - transparency / 255).toFixed(3));
  const [r, g, b] = match.slice(1).map((hex) => parseInt(hex, 16));
  return `rgb(${r} ${g} ${b} / ${opacity})`;
}

const NAMED_STACKS: Readonly<Record<string, string>> = {
  Impact: 'Impact, Haettenschweiler, "Arial Black", sans-serif',
  "Arial Black": '"Arial Black", system-ui, sans-serif',
  Arial: "Arial, system-ui, sans-serif",
  Georgia: "Georgia, serif",
  Consolas: 'Consolas, "Courier New", monospace',
  "Trebuchet MS": '"Trebuchet MS", sans-serif',
  "DejaVu Sans": '"DejaVu Sans", Arial, sans-serif',
  "DejaVu Serif": '"DejaVu Serif", Georgia, serif',
  "DejaVu Sans Mono": '"DejaVu Sans Mono", Consolas, monospace',
  Rakkas: '"Rakkas", Georgia, serif',
  "Alegreya Sans": '"Alegreya Sans", Arial, sans-serif',
  "Crimson Pro": '"Crimson Pro", Georgia, serif',
};

export function presetFontStack(name: string): string {
  if (Object.hasOwn(NAMED_STACKS, name)) return NAMED_STACKS[name];
  // A family name is quoted; one that could close the quote is dropped.
  const safe = name.replace(/["\\;{}<>]/g, "");
  return `"${safe}", system-ui, sans-serif`;
}

// The preset record's own look as inline style of the caption line.
export function presetTextStyle(preset: Preset, base: number): CSSProperties {
  if (!preset) return {};
  const style: CSSProperties & Record<string, string | number> = {};
  if (text(preset.font_name)) style.fontFamily = presetFontStack(preset.font_name);
  if (text(preset.font_color)) style.color = preset.font_color;
  const stroke = positive(preset.stroke_width) && text(preset.stroke_color) ? toEm(preset.stroke_width, base) : undefined;
  if (stroke) {
    style.WebkitTextStroke = `${stroke} ${preset.stroke_color}`;
    style.paintOrder = "stroke fill";
  }
  if (finite(preset.shadow) && preset.shadow !== 0 && positive(base)) {
    const offset = `${(preset.shadow / base).toFixed(4)}em`;
    style.textShadow = `${offset} ${offset} 0 rgb(0 0 0 / 1)`;
  }
  if (preset.border_style === 3 && text(preset.background_color) && preset.caption_active_box !== true) {
    style.backgroundColor = boxBackground(preset.background_color, preset.background_alpha);
    if (preset.caption_box_rounded === true) {
      style.borderRadius = "var(--caption-box-radius, 0)";
      style.padding = "var(--caption-box-pad-v, 0) var(--caption-box-pad-h, 0)";
    } else {
      style.borderRadius = 0;
      style.padding = stroke ?? "0em";
    }
  }
  if (preset.text_transform === "uppercase") style.textTransform = "uppercase";
  if (preset.italic === true) style.fontStyle = "italic";
  style.fontWeight = preset.bold === false ? 500 : 800;
  return style;
}

export interface BoxAndBar {
  radius?: number | null;
  padH?: number | null;
  padV?: number | null;
  bar?: CaptionLineBar | null;
}

export function boxAndBarProperties(values: BoxAndBar, base: number): Record<string, string> {
  const props: Record<string, string | undefined> = {
    "--caption-box-radius": toEm(values.radius, base),
    "--caption-box-pad-h": toEm(values.padH, base),
    "--caption-box-pad-v": toEm(values.padV, base),
    "--caption-line-bar-width": toEm(values.bar?.width, base),
    "--caption-line-bar-gap": toEm(values.bar?.gap, base),
    "--caption-line-bar-extend": toEm(values.bar?.extend, base),
    "--caption-line-bar-color": text(values.bar?.color) ? values.bar.color : undefined,
  };
  return Object.fromEntries(Object.entries(props).filter((entry): entry is [string, string] => entry[1] !== undefined));
}

const firstGiven = <T>(...values: (T | null | undefined)[]): T | undefined =>
  values.find((value) => value !== undefined && value !== null) ?? undefined;

export function liveBoxAndBar(preset: Preset, layout: Layout): BoxAndBar {
  return {
    radius: firstGiven(layout?.caption_box_radius, preset?.caption_box_radius_effective, preset?.caption_box_radius),
    padH: firstGiven(layout?.caption_box_pad_h, preset?.caption_box_pad_h),
    padV: firstGiven(layout?.caption_box_pad_v, preset?.caption_box_pad_v),
    bar: firstGiven(layout?.caption_line_bar, preset?.caption_line_bar),
  };
}

export function cardBoxAndBar(preset: Preset): BoxAndBar {
  return {
    radius: firstGiven(preset?.caption_box_radius_effective, preset?.caption_box_radius),
    padH: preset?.caption_box_pad_h,
    padV: preset?.caption_box_pad_v,
    bar: preset?.caption_line_bar,
  };
}

// The sentence shown before any layout, split around its emphasised word.
export function sampleSentence(template: string, preset: Preset): { before: string; emphasis: string; after: string } {
  const row = captionStyleRow(template);
  const line = text(preset?.preview_line) ? preset.preview_line : row.line;
  const emphasis = text(preset?.preview_emphasis) ? preset.preview_emphasis : row.emphasis;
  const at = line.indexOf(emphasis);
  if (at < 0) return { before: line, emphasis: "", after: "" };
  return { before: line.slice(0, at), emphasis, after: line.slice(at + emphasis.length) };
}
