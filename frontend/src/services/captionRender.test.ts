import { describe, expect, it } from "vitest";
import { DEFAULT_CAPTION_SETTINGS, type CaptionSettings } from "./captionStyle";
import {
  boxAndBarProperties,
  boxBackground,
  cardEmBase,
  effectiveActiveColor,
  effectiveBaseColor,
  effectiveCornerRadius,
  effectiveRowPitch,
  effectiveTextCase,
  effectiveVoiceBump,
  effectiveWordGap,
  fontOverrideStyle,
  liveBoxAndBar,
  liveEmBase,
  presetFontStack,
  presetTextStyle,
  previewFontPx,
  sampleSentence,
  toEm,
} from "./captionRender";
import type { CaptionLayout, CaptionPreset } from "./records";

const settings = (changed: Partial<CaptionSettings> = {}): CaptionSettings => ({ ...DEFAULT_CAPTION_SETTINGS, ...changed });
const layout = (changed: Partial<CaptionLayout> = {}): CaptionLayout => ({ words: [], lines: [], active: 0, bump: 100, ...changed });

describe("em base and lengths", () => {
  it("font size 60 at scale 150 is about 77.59 px of a 1080 frame and about 31 CSS px at 432 wide", () => {
    const base = liveEmBase(settings({ scale: 150 }), { font_size: 60 }, layout({ fit_scale: 1, font_line_ratio: 1.16 }));
    expect(base).toBeCloseTo(77.586, 3);
    expect(previewFontPx(base, 432)).toBeCloseTo(31.03, 2);
    expect(toEm(3, base)).toBe("0.0387em");
  });

  it.each<[string, number, string | undefined]>([
    ["no preset and no layout use 56 over 1.16", liveEmBase(settings(), undefined, null), "1.0000em"],
    ["fit scale shrinks the base", liveEmBase(settings(), { font_size: 56 }, layout({ fit_scale: 0.5, font_line_ratio: 1.16 })), "2.0000em"],
    ["a non-positive line ratio counts as 1.16", cardEmBase({ font_size: 56, font_line_ratio: 0 }), "1.0000em"],
  ])("%s", (_name, base, expected) => {
    expect(toEm(56 / 1.16, base)).toBe(expected);
  });

  it.each<[unknown, number, string | undefined]>([
    [undefined, 50, undefined],
    [-1, 50, undefined],
    [0, 50, "0.0000em"],
    [10, 0, undefined],
    [Number.NaN, 50, undefined],
  ])("length %s at base %s gives %s", (length, base, expected) => {
    expect(toEm(length, base)).toBe(expected);
  });
});

describe("alpha to opacity", () => {
  it.each([
    ["#000000", "80", "rgb(0 0 0 / 0.498)"],
    ["#000000", undefined, "rgb(0 0 0 / 1)"],
    ["#ff0000", "00", "rgb(255 0 0 / 1)"],
    ["#0e0e0e", "ff", "rgb(14 14 14 / 0)"],
    ["black", "80", "black"],
  ])("%s with %s is %s", (color, alpha, expected) => {
    expect(boxBackground(color, alpha)).toBe(expected);
  });
});

describe("presetTextStyle", () => {
  const base = 56 / 1.16;
  it("draws the outline, shadow, box, case and weight of the record", () => {
    const style = presetTextStyle(
      {
        font_name: "Impact",
        font_color: "#ffffff",
        stroke_width: 3,
        stroke_color: "#111111",
        shadow: 2,
        border_style: 3,
        background_color: "#000000",
        background_alpha: "80",
        text_transform: "uppercase",
        italic: true,
        bold: false,
      },
      base,
    );
    expect(style).toMatchObject({
      fontFamily: 'Impact, Haettenschweiler, "Arial Black", sans-serif',
      color: "#ffffff",
      WebkitTextStroke: "0.0621em #111111",
      paintOrder: "stroke fill",
      textShadow: "0.0414em 0.0414em 0 rgb(0 0 0 / 1)",
      backgroundColor: "rgb(0 0 0 / 0.498)",
      borderRadius: 0,
      padding: "0.0621em",
      textTransform: "uppercase",
      fontStyle: "italic",
      fontWeight: 500,
    });
  });

  it.each<[string, CaptionPreset, Record<string, unknown>]>([
    ["an active-word box draws no line box", { border_style: 3, background_color: "#000000", caption_active_box: true }, { backgroundColor: undefined }],
    [
      "a rounded box takes the box properties",
      { border_style: 3, background_color: "#000000", caption_box_rounded: true },
      { borderRadius: "var(--caption-box-radius, 0)", padding: "var(--caption-box-pad-v, 0) var(--caption-box-pad-h, 0)" },
    ],
    ["a square box without stroke pads 0em", { border_style: 3, background_color: "#101010" }, { padding: "0em" }],
    ["bold unless false", {}, { fontWeight: 800 }],
    ["a stroke needs a colour", { stroke_width: 3 }, { WebkitTextStroke: undefined }],
  ])("%s", (_name, preset, expected) => {
    const style = presetTextStyle(preset, base) as Record<string, unknown>;
    for (const [name, value] of Object.entries(expected)) expect(style[name]).toEqual(value);
  });

  it("gives nothing without a record", () => {
    expect(presetTextStyle(undefined, base)).toEqual({});
  });
});

describe("font stacks", () => {
  it.each([
    ["Georgia", "Georgia, serif"],
    ["Crimson Pro", '"Crimson Pro", Georgia, serif'],
    ["Bangers", '"Bangers", system-ui, sans-serif'],
    ['Evil"; color: red', '"Evil color: red", system-ui, sans-serif'],
  ])("%s", (name, stack) => {
    expect(presetFontStack(name)).toBe(stack);
  });

  it.each<[Partial<CaptionSettings>, Record<string, unknown>]>([
    [{}, {}],
    [{ font: "Alegreya Sans", fontStyle: "bold-italic" }, { fontFamily: '"Alegreya Sans", Arial, sans-serif', fontWeight: 700, fontStyle: "italic" }],
    [{ font: "DejaVu Sans Mono", fontStyle: "bold" }, { fontWeight: 400, fontStyle: "normal" }],
    [{ font: "Classica", fontStyle: "regular" }, { fontFamily: '"Classica", Georgia, serif', fontWeight: 700, fontStyle: "italic" }],
  ])("font override %j", (changed, expected) => {
    const style = fontOverrideStyle(settings(changed));
    if (Object.keys(expected).length === 0) expect(style).toEqual({});
    else expect(style).toMatchObject(expected);
  });
});

describe("effective values", () => {
  it("fall back from the override to the record to the key's fallback", () => {
    const marker = settings({ template: "marker" });
    expect(effectiveActiveColor(marker, undefined)).toBe("#facc00");
    expect(effectiveBaseColor(settings({ template: "twitch" }), undefined)).toBe("#f8f5ff");
    expect(effectiveBaseColor(settings({ template: "twitch" }), { font_color: "#123456" })).toBe("#123456");
    expect(effectiveActiveColor(settings({ highlightColor: "#ff5c68" }), { highlight_color: "#000000" })).toBe("#ff5c68");
    expect(effectiveRowPitch(marker, undefined, null)).toBeCloseTo(56 * 1.02);
  });

  it.each<[Partial<CaptionSettings>, number]>([
    [{}, 107],
    [{ voiceBump: 100 }, 100],
    [{ template: "documentary" }, 100],
    [{ template: "marker", voiceBump: 110 }, 110],
  ])("voice bump %j is %s", (changed, expected) => {
    expect(effectiveVoiceBump(settings(changed))).toBe(expected);
  });

  it.each<[string, CaptionPreset | undefined, CaptionLayout | null, string]>([
    ["lowercase", undefined, null, "lowercase"],
    ["preset", undefined, layout({ text_transform: "capitalize" }), "capitalize"],
    ["preset", { text_transform: "uppercase" }, null, "uppercase"],
    ["preset", {}, layout(), "none"],
  ])("letter case %s", (textCase, preset, given, expected) => {
    expect(effectiveTextCase(settings({ textCase }), preset, given)).toBe(expected);
  });

  it("row pitch and word gap scale with the size and stay in range", () => {
    const big = settings({ scale: 200, lineSpacing: 100, wordSpacing: 40 });
    expect(effectiveRowPitch(big, { font_size: 60 }, layout({ fit_scale: 0.9, pitch_ratio: 1.1 }))).toBeCloseTo(120 * 0.9 * 1.1 + 120);
    expect(effectiveRowPitch(settings({ lineSpacing: -40, scale: 250 }), { font_size: 60 }, null)).toBeCloseTo(150 * 1.02 - 40);
    expect(effectiveWordGap(big)).toBe(60);
    expect(effectiveWordGap(settings({ wordSpacing: 10, scale: 150 }))).toBe(15);
  });

  it("corner radius prefers the layout, then the record's limit", () => {
    expect(effectiveCornerRadius({ caption_box_radius: 30, caption_box_radius_effective: 18.4 }, layout())).toBe(18);
    expect(effectiveCornerRadius({ caption_box_radius: 30 }, layout({ caption_box_radius: 12 }))).toBe(12);
    expect(effectiveCornerRadius(undefined, null)).toBe(0);
  });
});

describe("box and bar properties", () => {
  it("are em lengths of the layout's values, else the record's", () => {
    const base = 50;
    const props = boxAndBarProperties(
      liveBoxAndBar(
        { caption_box_radius: 10, caption_box_pad_h: 5, caption_line_bar: { width: 9, gap: 30, extend: 17, color: "#a970ff" } },
        layout({ caption_box_radius: 20, caption_box_pad_v: -1 }),
      ),
      base,
    );
    expect(props).toEqual({
      "--caption-box-radius": "0.4000em",
      "--caption-box-pad-h": "0.1000em",
      "--caption-line-bar-width": "0.1800em",
      "--caption-line-bar-gap": "0.6000em",
      "--caption-line-bar-extend": "0.3400em",
      "--caption-line-bar-color": "#a970ff",
    });
  });
});

describe("sampleSentence", () => {
  it.each<[CaptionPreset | undefined, ReturnType<typeof sampleSentence>]>([
    [undefined, { before: "These simple edits change ", emphasis: "every", after: " clip" }],
    [{ preview_line: "Hold on to this one", preview_emphasis: "this" }, { before: "Hold on to ", emphasis: "this", after: " one" }],
    [{ preview_line: "No such word here", preview_emphasis: "every" }, { before: "No such word here", emphasis: "", after: "" }],
  ])("%j", (preset, expected) => {
    expect(sampleSentence("blazer", preset)).toEqual(expected);
  });
});
