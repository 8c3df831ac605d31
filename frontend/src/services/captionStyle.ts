// The caption style model shared by the caption studio and the render
// request: the preset gallery, legacy keys, option lists, the working record
// of caption settings and how it is read from and written to the settings
// object, and the preview parameters sent to the backend's caption renderer.
import type { CaptionQuery } from "./pageApi";
import type { AppConfig } from "./records";
import { numberOf, textOf } from "./readers";
import { writeInto } from "./sendBack";

export interface CaptionStylePreset {
  key: string;
  label: string;
  identity: string;
  highlight: string;
  placement: string;
  note: string;
  defaultPosition: string;
  defaultAlignment: string;
  voiceBump: number;
  className: string;
  line: string;
  emphasis: string;
}

const SAMPLE_LINE = "These simple edits change every clip";
const SAMPLE_EMPHASIS = "every";

function row(
  key: string,
  label: string,
  identity: string,
  highlight: string,
  placement: string,
  note: string,
  defaultPosition: string,
  voiceBump: number,
): CaptionStylePreset {
  return {
    key,
    label,
    identity,
    highlight,
    placement,
    note,
    defaultPosition,
    defaultAlignment: "center",
    voiceBump,
    className: `caption-preview-${key}`,
    line: SAMPLE_LINE,
    emphasis: SAMPLE_EMPHASIS,
  };
}

// The gallery in display order; the first row is also the fallback preset.
export const CAPTION_STYLE_PRESETS: readonly CaptionStylePreset[] = [
  row("blazer", "Blaze", "Bold creator emphasis", "Yellow word", "Lower middle", "High-contrast hook with one restrained yellow keyword.", "lower_middle", 107),
  row("puncher", "Punch", "Clean coaching block", "Yellow keyword", "Center", "Bold coaching text with a simple dark backing.", "center", 105),
  row("marker", "Marker", "Box on the spoken word", "Boxed word", "Bottom", "The box sits behind the word being spoken, not the whole line.", "bottom", 105),
  row("storytime", "Lore", "Readable narrative", "Soft marker", "Lower middle", "Soft narrative type with a subtle marker cue.", "lower_middle", 104),
  row("twitch", "Surge", "Streamer accent", "Purple accent", "Bottom", "Compact stream caption with one purple accent.", "bottom", 104),
  row("modern-podcast", "Pulse", "Clean podcast", "Green word", "Lower middle", "Readable talk-show caption with a soft green accent.", "lower_middle", 104),
  row("documentary", "Fable", "Quiet editorial", "Underline", "Bottom", "Restrained serif caption for factual narration.", "bottom", 100),
  row("tech-reviewer", "Volt", "Technical clean", "Cyan word", "Bottom", "Crisp technical caption with one cyan keyword.", "bottom", 103),
];

export const DEFAULT_CAPTION_TEMPLATE = CAPTION_STYLE_PRESETS[0].key;

export function captionStyleRow(template: string): CaptionStylePreset {
  return CAPTION_STYLE_PRESETS.find((preset) => preset.key === template) ?? CAPTION_STYLE_PRESETS[0];
}

const LEGACY_GROUPS: Record<string, readonly string[]> = {
  documentary: ["clean", "netflix", "elegant-minimal", "anime", "dark-cinematic", "editorial-serif", "sigma-edit"],
  blazer: ["bold", "viral", "zoomer", "valorant", "high-energy-hook", "meme-gamer", "brainrot", "chaotic-meme"],
  "modern-podcast": ["minimal-white", "dual-speaker", "interview-style", "calm-tutor", "apple-clean", "glass-clean"],
  puncher: ["sharp-mentor"],
  twitch: ["rgb-streamer"],
  storytime: ["reddit-story"],
};

// Older stored template keys and the gallery key each now shows as.
export const LEGACY_CAPTION_TEMPLATES: Readonly<Record<string, string>> = Object.fromEntries(
  Object.entries(LEGACY_GROUPS).flatMap(([target, keys]) => keys.map((key) => [key, target])),
);

const GALLERY_KEYS = new Set(CAPTION_STYLE_PRESETS.map((preset) => preset.key));

export function normalizeCaptionTemplate(value: unknown): string {
  const text = textOf(value);
  if (text === undefined) return DEFAULT_CAPTION_TEMPLATE;
  const mapped = Object.hasOwn(LEGACY_CAPTION_TEMPLATES, text) ? LEGACY_CAPTION_TEMPLATES[text] : text;
  return GALLERY_KEYS.has(mapped) ? mapped : DEFAULT_CAPTION_TEMPLATE;
}

export interface CaptionFallback {
  fontHint: string;
  fontColor: string;
  highlightColor: string;
  fontSize: number;
}

export const DEFAULT_CAPTION_FALLBACK: CaptionFallback = {
  fontHint: "Preset font",
  fontColor: "#ffffff",
  highlightColor: "#facc00",
  fontSize: 56,
};

// What each preset looks like while the backend's own record is missing.
const FALLBACKS: Readonly<Record<string, CaptionFallback>> = {
  blazer: { fontHint: "Impact / Sans", fontColor: "#ffffff", highlightColor: "#facc00", fontSize: 60 },
  puncher: { fontHint: "Bold Sans", fontColor: "#ffffff", highlightColor: "#facc00", fontSize: 56 },
  storytime: { fontHint: "Sans", fontColor: "#ffffff", highlightColor: "#facc00", fontSize: 50 },
  twitch: { fontHint: "Sans", fontColor: "#f8f5ff", highlightColor: "#c4a7ff", fontSize: 48 },
  "modern-podcast": { fontHint: "Sans", fontColor: "#ffffff", highlightColor: "#39d6a4", fontSize: 48 },
  documentary: { fontHint: "Serif", fontColor: "#f5f5f5", highlightColor: "#ffffff", fontSize: 44 },
  "tech-reviewer": { fontHint: "Mono", fontColor: "#efffff", highlightColor: "#47e6d1", fontSize: 46 },
};

export function captionFallback(template: string): CaptionFallback {
  return Object.hasOwn(FALLBACKS, template) ? FALLBACKS[template] : DEFAULT_CAPTION_FALLBACK;
}

export interface LabelledOption {
  value: string;
  labelKey: string;
}

export const CAPTION_POSITIONS: readonly LabelledOption[] = [
  { value: "top", labelKey: "ui.top" },
  { value: "upper_middle", labelKey: "ui.upperMiddle" },
  { value: "center", labelKey: "ui.center" },
  { value: "lower_middle", labelKey: "ui.lowerMiddle" },
  { value: "bottom", labelKey: "ui.bottom" },
  { value: "custom", labelKey: "ui.custom" },
];

export const CAPTION_ALIGNMENTS = ["left", "center", "right"] as const;

export const CAPTION_KARAOKE_MODES: readonly LabelledOption[] = [
  { value: "line", labelKey: "ui.karaokeLine" },
  { value: "single", labelKey: "ui.karaokeSingle" },
  { value: "word", labelKey: "ui.karaokeWord" },
];

export const CAPTION_TEXT_CASES: readonly LabelledOption[] = [
  { value: "preset", labelKey: "ui.preset" },
  { value: "uppercase", labelKey: "ui.textCaseUpper" },
  { value: "lowercase", labelKey: "ui.textCaseLower" },
];

export interface ColorSwatch {
  value: string;
  name: string;
}

export const CAPTION_COLOR_SWATCHES: readonly ColorSwatch[] = [
  { value: "#ffffff", name: "White" },
  { value: "#f5f2e8", name: "Warm white" },
  { value: "#facc00", name: "Yellow" },
  { value: "#60a5fa", name: "Blue" },
  { value: "#39d6a4", name: "Green" },
  { value: "#ff5c68", name: "Red" },
];

export interface CaptionFontStyle {
  key: string;
  label: string;
  bold: boolean;
  italic: boolean;
}

export interface CaptionFontOption {
  value: string;
  label: string;
  stack: string | null;
  weight?: number;
  style?: "oblique" | "italic";
  styles: readonly CaptionFontStyle[];
}

const REGULAR: CaptionFontStyle = { key: "regular", label: "Regular", bold: false, italic: false };
const BOLD: CaptionFontStyle = { key: "bold", label: "Bold", bold: true, italic: false };
const ITALIC: CaptionFontStyle = { key: "italic", label: "Italic", bold: false, italic: true };
const BOLD_ITALIC: CaptionFontStyle = { key: "bold-italic", label: "Bold Italic", bold: true, italic: true };
const FOUR_STYLES = [REGULAR, ITALIC, BOLD, BOLD_ITALIC];

export const PRESET_FONT = "preset";

export const CAPTION_FONT_OPTIONS: readonly CaptionFontOption[] = [
  { value: PRESET_FONT, label: "Preset default", stack: null, styles: [] },
  { value: "DejaVu Sans", label: "Clean Sans", stack: '"DejaVu Sans", Arial, "Helvetica Neue", sans-serif', styles: [REGULAR, BOLD] },
  { value: "DejaVu Serif", label: "Editorial Serif", stack: '"DejaVu Serif", Georgia, "Times New Roman", serif', styles: [REGULAR, BOLD] },
  { value: "DejaVu Sans Mono", label: "Mono / Tech", stack: '"DejaVu Sans Mono", Consolas, "Courier New", monospace', styles: [REGULAR] },
  {
    value: "Classica",
    label: "Classica Bold Oblique",
    stack: '"Classica", Georgia, serif',
    weight: 700,
    style: "oblique",
    styles: [{ key: "bold-oblique", label: "Bold Oblique", bold: true, italic: true }],
  },
  { value: "Dream Orphans", label: "Dream Orphans Bold", stack: '"Dream Orphans", Arial, sans-serif', weight: 700, styles: [BOLD] },
  { value: "Yeseva One", label: "Yeseva One", stack: '"Yeseva One", Georgia, serif', styles: [REGULAR] },
  { value: "Rakkas", label: "Rakkas Display", stack: '"Rakkas", Georgia, serif', styles: [REGULAR] },
  { value: "Alegreya Sans", label: "Alegreya Sans", stack: '"Alegreya Sans", Arial, sans-serif', styles: FOUR_STYLES },
  { value: "Crimson Pro", label: "Crimson Pro", stack: '"Crimson Pro", Georgia, serif', styles: FOUR_STYLES },
];

export function captionFontOption(font: string): CaptionFontOption | undefined {
  return CAPTION_FONT_OPTIONS.find((option) => option.value === font);
}

// The caption studio's working copy of the stored caption keys.
export interface CaptionSettings {
  template: string;
  position: string;
  customX: number;
  customY: number;
  alignment: string;
  scale: number;
  font: string;
  fontStyle: string;
  fontColor: string;
  highlightColor: string;
  boxColor: string;
  boxRadius: number;
  boxPadH: number;
  boxPadV: number;
  voiceBump: number;
  wordSpacing: number;
  lineSpacing: number;
  karaokeMode: string;
  textCase: string;
}

export const DEFAULT_CAPTION_SETTINGS: Readonly<CaptionSettings> = {
  template: DEFAULT_CAPTION_TEMPLATE,
  position: "bottom",
  customX: 50,
  customY: 82,
  alignment: "center",
  scale: 100,
  font: PRESET_FONT,
  fontStyle: "regular",
  fontColor: "",
  highlightColor: "",
  boxColor: "",
  boxRadius: -1,
  boxPadH: -1,
  boxPadV: -1,
  voiceBump: 0,
  wordSpacing: 0,
  lineSpacing: 0,
  karaokeMode: "line",
  textCase: "preset",
};

// The control ranges; every value is rounded to a whole number first.
export const CAPTION_LIMITS = {
  custom: [8, 92],
  scale: [60, 250],
  boxRadius: [-1, 60],
  boxPad: [-1, 40],
  voiceBump: [100, 112],
  wordSpacing: [0, 40],
  lineSpacing: [-40, 120],
} as const satisfies Record<string, readonly [number, number]>;

export function clampRounded(value: number, [low, high]: readonly [number, number]): number {
  return Math.min(high, Math.max(low, Math.round(value)));
}

// A stored number; anything that is not a number or numeric text is NaN, so
// that a hostile or broken settings file falls back to the default.
function storedNumber(value: unknown): number {
  return numberOf(value) ?? Number.NaN;
}

function numberOr(value: unknown, fallback: number, limits: readonly [number, number]): number {
  const number = storedNumber(value);
  return Number.isFinite(number) ? clampRounded(number, limits) : fallback;
}

function textOr(value: unknown, fallback: string): string {
  return typeof value === "string" && value !== "" ? value : fallback;
}

const HEX_COLOR = /^#[0-9a-f]{6}$/i;

export function normalizeCaptionColor(value: unknown): string {
  return typeof value === "string" && HEX_COLOR.test(value) ? value.toLowerCase() : "";
}

export function normalizeVoiceBump(value: unknown): number {
  const number = storedNumber(value);
  const [low, high] = CAPTION_LIMITS.voiceBump;
  return number >= low && number <= high ? Math.round(number) : 0;
}

function oneOf(value: string, options: readonly LabelledOption[], fallback: string): string {
  return options.some((option) => option.value === value) ? value : fallback;
}

function customPoint(value: unknown): { x?: unknown; y?: unknown } {
  return typeof value === "object" && value !== null ? (value as { x?: unknown; y?: unknown }) : {};
}

// Reads the caption keys of the settings object into a working copy.
export function readCaptionSettings(config: AppConfig): CaptionSettings {
  const d = DEFAULT_CAPTION_SETTINGS;
  const point = customPoint(config.caption_custom_position);
  const textCase = typeof config.caption_text_case === "string" ? config.caption_text_case.toLowerCase() : "";
  return {
    template: normalizeCaptionTemplate(config.caption_template),
    position: typeof config.caption_position_preset === "string" ? config.caption_position_preset : d.position,
    customX: numberOr(point.x, d.customX, CAPTION_LIMITS.custom),
    customY: numberOr(point.y, d.customY, CAPTION_LIMITS.custom),
    alignment: typeof config.caption_alignment === "string" ? config.caption_alignment : d.alignment,
    scale: numberOr(config.caption_style_scale, d.scale, CAPTION_LIMITS.scale),
    font: textOr(config.caption_font_name, d.font),
    fontStyle: textOr(config.caption_font_style, d.fontStyle),
    fontColor: normalizeCaptionColor(config.caption_font_color),
    highlightColor: normalizeCaptionColor(config.caption_highlight_color),
    boxColor: normalizeCaptionColor(config.caption_box_color),
    boxRadius: numberOr(config.caption_box_radius, d.boxRadius, CAPTION_LIMITS.boxRadius),
    boxPadH: numberOr(config.caption_box_pad_h, d.boxPadH, CAPTION_LIMITS.boxPad),
    boxPadV: numberOr(config.caption_box_pad_v, d.boxPadV, CAPTION_LIMITS.boxPad),
    voiceBump: normalizeVoiceBump(config.caption_voice_bump_scale),
    wordSpacing: numberOr(config.caption_word_spacing, d.wordSpacing, CAPTION_LIMITS.wordSpacing),
    lineSpacing: numberOr(config.caption_line_spacing, d.lineSpacing, CAPTION_LIMITS.lineSpacing),
    karaokeMode: oneOf(textOf(config.caption_karaoke_mode) ?? "", CAPTION_KARAOKE_MODES, d.karaokeMode),
    textCase: oneOf(textCase, CAPTION_TEXT_CASES, d.textCase),
  };
}

// The eighteen stored caption keys, each exactly as the working copy holds it.
export function captionSettingsToConfig(settings: CaptionSettings): AppConfig {
  const presetFont = settings.font === PRESET_FONT;
  return {
    caption_template: settings.template,
    caption_position_preset: settings.position,
    caption_custom_position: { x: settings.customX, y: settings.customY },
    caption_alignment: settings.alignment,
    caption_style_scale: settings.scale,
    caption_font_name: presetFont ? "" : settings.font,
    caption_font_style: presetFont ? "" : settings.fontStyle,
    caption_font_color: settings.fontColor,
    caption_highlight_color: settings.highlightColor,
    caption_box_color: settings.boxColor,
    caption_box_radius: settings.boxRadius,
    caption_box_pad_h: settings.boxPadH,
    caption_box_pad_v: settings.boxPadV,
    caption_voice_bump_scale: settings.voiceBump,
    caption_word_spacing: settings.wordSpacing,
    caption_line_spacing: settings.lineSpacing,
    caption_karaoke_mode: settings.karaokeMode,
    caption_text_case: settings.textCase,
  };
}

// The settings a caption save stores: the eighteen caption keys as the
// studio shows them (a stored key of an older version as it now reads),
// written into the settings as they are stored; the custom position's
// other members stay.
export function captionSaveConfig(config: AppConfig, settings: CaptionSettings): AppConfig {
  return writeInto(config, captionSettingsToConfig(settings));
}

// Identifies the stored caption style: equal signatures mean that nothing a
// working copy was read from has changed, so unsaved edits may stay.
export function captionConfigSignature(config: AppConfig): string {
  const point = customPoint(config.caption_custom_position);
  return JSON.stringify([
    config.caption_template,
    config.caption_position_preset,
    point.x,
    point.y,
    config.caption_alignment,
    config.caption_style_scale,
    config.caption_font_name,
    config.caption_font_style,
    config.caption_font_color,
    config.caption_highlight_color,
    config.caption_box_color,
    config.caption_box_radius,
    config.caption_box_pad_h,
    config.caption_box_pad_v,
    config.caption_voice_bump_scale,
    config.caption_word_spacing,
    config.caption_line_spacing,
    config.caption_karaoke_mode,
    config.caption_text_case,
  ]);
}

// A card click starts the preset afresh: only its own placement is kept.
export function captionPresetDefaults(template: string): CaptionSettings {
  const preset = captionStyleRow(template);
  return {
    ...DEFAULT_CAPTION_SETTINGS,
    template: preset.key,
    position: preset.defaultPosition,
    alignment: preset.defaultAlignment,
  };
}

export type CaptionPreviewParams = CaptionQuery;

export function captionPreviewParams(settings: CaptionSettings): CaptionPreviewParams {
  const presetFont = settings.font === PRESET_FONT;
  const custom = settings.position === "custom";
  const unlessZero = (value: number) => (value === 0 ? undefined : value);
  return {
    position: settings.position,
    alignment: settings.alignment,
    scale: settings.scale,
    x: custom ? settings.customX : undefined,
    y: custom ? settings.customY : undefined,
    font_color: settings.fontColor,
    highlight_color: settings.highlightColor,
    font_name: presetFont ? "" : settings.font,
    font_style: presetFont ? "" : settings.fontStyle,
    voice_bump_scale: unlessZero(settings.voiceBump),
    word_spacing: unlessZero(settings.wordSpacing),
    line_spacing: unlessZero(settings.lineSpacing),
    karaoke_mode: settings.karaokeMode,
    text_case: settings.textCase,
    box_radius: settings.boxRadius,
    box_pad_h: settings.boxPadH,
    box_pad_v: settings.boxPadV,
    box_color: settings.boxColor,
  };
}

export const CARD_FRAME_SIZE = "720x1280";

// A gallery card asks for its preset as the backend designed it, nothing more.
export const CARD_FRAME_PARAMS: Readonly<CaptionPreviewParams> = {
  position: "center",
  alignment: "center",
  scale: 100,
  size: CARD_FRAME_SIZE,
  card: true,
};

export function captionPreviewKey(template: string, params: CaptionPreviewParams, size: string): string {
  return JSON.stringify([template, params, size]);
}
