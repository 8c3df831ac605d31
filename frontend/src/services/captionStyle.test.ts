import { describe, expect, it } from "vitest";
import { api, captionQuery } from "./pageApi";
import {
  CAPTION_STYLE_PRESETS,
  CARD_FRAME_PARAMS,
  DEFAULT_CAPTION_SETTINGS,
  LEGACY_CAPTION_TEMPLATES,
  captionConfigSignature,
  captionFallback,
  captionPresetDefaults,
  captionPreviewKey,
  captionPreviewParams,
  captionSettingsToConfig,
  normalizeCaptionTemplate,
  readCaptionSettings,
  type CaptionSettings,
} from "./captionStyle";

describe("normalizeCaptionTemplate", () => {
  it.each([
    ["calm-tutor", "modern-podcast"],
    ["sharp-mentor", "puncher"],
    ["glass-clean", "modern-podcast"],
    ["rgb-streamer", "twitch"],
    ["reddit-story", "storytime"],
    ["netflix", "documentary"],
    ["brainrot", "blazer"],
    ["marker", "marker"],
    ["tech-reviewer", "tech-reviewer"],
    ["", "blazer"],
    [null, "blazer"],
    [undefined, "blazer"],
    ["unheard-of", "blazer"],
    ["toString", "blazer"],
    ["__proto__", "blazer"],
  ])("%s reads as %s", (stored, expected) => {
    expect(normalizeCaptionTemplate(stored)).toBe(expected);
  });

  it("maps all 24 legacy keys into the gallery", () => {
    expect(Object.keys(LEGACY_CAPTION_TEMPLATES)).toHaveLength(24);
    const gallery = CAPTION_STYLE_PRESETS.map((preset) => preset.key);
    for (const target of Object.values(LEGACY_CAPTION_TEMPLATES)) expect(gallery).toContain(target);
  });
});

describe("readCaptionSettings", () => {
  type Case = [string, Record<string, unknown>, Partial<CaptionSettings>];
  const cases: Case[] = [
    ["nothing stored gives the defaults", {}, {}],
    ["a legacy template", { caption_template: "calm-tutor" }, { template: "modern-podcast" }],
    ["voice bump 99 is the preset's", { caption_voice_bump_scale: 99 }, { voiceBump: 0 }],
    ["voice bump 113 is the preset's", { caption_voice_bump_scale: 113 }, { voiceBump: 0 }],
    ["voice bump 104.6 rounds", { caption_voice_bump_scale: 104.6 }, { voiceBump: 105 }],
    ["voice bump 100 is kept (off)", { caption_voice_bump_scale: 100 }, { voiceBump: 100 }],
    ["voice bump of text", { caption_voice_bump_scale: "oops" }, { voiceBump: 0 }],
    ["word spacing 55 clamps", { caption_word_spacing: 55 }, { wordSpacing: 40 }],
    ["word spacing not finite", { caption_word_spacing: Infinity }, { wordSpacing: 0 }],
    ["line spacing -60 clamps", { caption_line_spacing: -60 }, { lineSpacing: -40 }],
    ["line spacing -12.4 rounds", { caption_line_spacing: -12.4 }, { lineSpacing: -12 }],
    ["box radius 75 clamps", { caption_box_radius: 75 }, { boxRadius: 60 }],
    ["box radius NaN", { caption_box_radius: Number.NaN }, { boxRadius: -1 }],
    ["box radius null is absent", { caption_box_radius: null }, { boxRadius: -1 }],
    ["box padding -7 clamps", { caption_box_pad_h: -7, caption_box_pad_v: -7 }, { boxPadH: -1, boxPadV: -1 }],
    ["box padding 41 clamps", { caption_box_pad_v: 41 }, { boxPadV: 40 }],
    ["colour #FFAA00 lower-cases", { caption_font_color: "#FFAA00" }, { fontColor: "#ffaa00" }],
    ["short colour is the preset's", { caption_highlight_color: "#fa0" }, { highlightColor: "" }],
    ["colour name is the preset's", { caption_box_color: "red" }, { boxColor: "" }],
    ["colour with trailing text", { caption_font_color: "#ffffff;x" }, { fontColor: "" }],
    ["letter case UPPERCASE", { caption_text_case: "UPPERCASE" }, { textCase: "uppercase" }],
    ["letter case unknown", { caption_text_case: "title" }, { textCase: "preset" }],
    ["display mode Word is not a mode", { caption_karaoke_mode: "Word" }, { karaokeMode: "line" }],
    ["display mode single", { caption_karaoke_mode: "single" }, { karaokeMode: "single" }],
    ["custom point rounds and clamps", { caption_custom_position: { x: 3.2, y: 55.5 } }, { customX: 8, customY: 56 }],
    ["custom point 99", { caption_custom_position: { x: 99, y: 7 } }, { customX: 92, customY: 8 }],
    ["custom point not an object", { caption_custom_position: "50,50" }, { customX: 50, customY: 82 }],
    ["scale rounds and clamps", { caption_style_scale: 300 }, { scale: 250 }],
    ["scale 59.6", { caption_style_scale: 59.6 }, { scale: 60 }],
    ["scale of numeric text", { caption_style_scale: "125" }, { scale: 125 }],
    ["empty font is the preset's", { caption_font_name: "", caption_font_style: "" }, { font: "preset", fontStyle: "regular" }],
    ["font kept as stored", { caption_font_name: "Crimson Pro", caption_font_style: "italic" }, { font: "Crimson Pro", fontStyle: "italic" }],
    ["position and alignment as stored", { caption_position_preset: "custom", caption_alignment: "left" }, { position: "custom", alignment: "left" }],
  ];
  it.each(cases)("%s", (_name, stored, changed) => {
    expect(readCaptionSettings(stored)).toEqual({ ...DEFAULT_CAPTION_SETTINGS, ...changed });
  });
});

describe("captionSettingsToConfig", () => {
  it("writes the eighteen caption keys exactly as held, the point always as an object", () => {
    const saved = captionSettingsToConfig({ ...DEFAULT_CAPTION_SETTINGS, fontStyle: "bold", boxRadius: 30 });
    expect(Object.keys(saved)).toHaveLength(18);
    expect(saved).toMatchObject({
      caption_template: "blazer",
      caption_custom_position: { x: 50, y: 82 },
      caption_font_name: "",
      caption_font_style: "",
      caption_box_radius: 30,
      caption_voice_bump_scale: 0,
    });
  });

  it("reads back what it wrote", () => {
    const settings: CaptionSettings = {
      ...DEFAULT_CAPTION_SETTINGS,
      template: "marker",
      position: "custom",
      customX: 55,
      customY: 30,
      font: "Alegreya Sans",
      fontStyle: "bold-italic",
      highlightColor: "#ff5c68",
      voiceBump: 100,
      lineSpacing: -12,
      textCase: "lowercase",
    };
    expect(readCaptionSettings(captionSettingsToConfig(settings))).toEqual(settings);
  });
});

describe("captionConfigSignature", () => {
  it("changes with a caption value and ignores every other key", () => {
    const base = { caption_template: "marker", caption_custom_position: { x: 40, y: 60 }, theme: "dark" };
    const signature = captionConfigSignature(base);
    expect(captionConfigSignature({ ...base, theme: "light", output_dir: "/x" })).toBe(signature);
    expect(captionConfigSignature({ ...base, caption_custom_position: { x: 41, y: 60 } })).not.toBe(signature);
    expect(JSON.parse(signature)).toHaveLength(19);
  });
});

describe("captionPresetDefaults", () => {
  it("takes the card's own position and alignment and clears every override", () => {
    expect(captionPresetDefaults("puncher")).toEqual({
      ...DEFAULT_CAPTION_SETTINGS,
      template: "puncher",
      position: "center",
      alignment: "center",
    });
    expect(captionPresetDefaults("blazer").position).toBe("lower_middle");
  });
});

describe("captionFallback", () => {
  it.each([
    ["marker", "Preset font", "#ffffff", "#facc00", 56],
    ["blazer", "Impact / Sans", "#ffffff", "#facc00", 60],
    ["twitch", "Sans", "#f8f5ff", "#c4a7ff", 48],
    ["documentary", "Serif", "#f5f5f5", "#ffffff", 44],
  ])("%s", (key, fontHint, fontColor, highlightColor, fontSize) => {
    expect(captionFallback(key)).toEqual({ fontHint, fontColor, highlightColor, fontSize });
  });
});

describe("preview query strings", () => {
  const query = (changed: Partial<CaptionSettings>, frame = false) =>
    captionQuery(captionPreviewParams({ ...DEFAULT_CAPTION_SETTINGS, ...changed }), frame);

  it.each<[string, Partial<CaptionSettings>, string]>([
    [
      "all defaults at the bottom",
      {},
      "position=bottom&alignment=center&scale=100&karaoke_mode=line&text_case=preset&box_radius=-1&box_pad_h=-1&box_pad_v=-1",
    ],
    [
      "font name and colour encoding",
      { font: "DejaVu Sans", fontColor: "#ffffff" },
      "position=bottom&alignment=center&scale=100&font_color=%23ffffff&font_name=DejaVu+Sans&font_style=regular&karaoke_mode=line&text_case=preset&box_radius=-1&box_pad_h=-1&box_pad_v=-1",
    ],
    [
      "negative line spacing is sent, word spacing 0 is not",
      { lineSpacing: -12, wordSpacing: 0 },
      "position=bottom&alignment=center&scale=100&line_spacing=-12&karaoke_mode=line&text_case=preset&box_radius=-1&box_pad_h=-1&box_pad_v=-1",
    ],
    [
      "custom point, bump and spacing in order",
      { position: "custom", customX: 55, customY: 30, voiceBump: 104, wordSpacing: 6, boxRadius: 0 },
      "position=custom&alignment=center&scale=100&x=55&y=30&voice_bump_scale=104&word_spacing=6&karaoke_mode=line&text_case=preset&box_radius=0&box_pad_h=-1&box_pad_v=-1",
    ],
    [
      "the custom point stays home for other positions",
      { position: "top", customX: 20 },
      "position=top&alignment=center&scale=100&karaoke_mode=line&text_case=preset&box_radius=-1&box_pad_h=-1&box_pad_v=-1",
    ],
  ])("%s", (_name, changed, expected) => {
    expect(query(changed)).toBe(expected);
  });

  it("adds the box colour and size only to the frame request", () => {
    const params = { ...captionPreviewParams({ ...DEFAULT_CAPTION_SETTINGS, boxColor: "#ff0000" }), size: "424x752" };
    expect(captionQuery(params, false)).not.toMatch(/box_color|size/);
    expect(captionQuery(params, true)).toMatch(/box_pad_v=-1&box_color=%23ff0000&size=424x752$/);
  });

  it("asks for gallery card frames with nothing but the card parameters", () => {
    expect(api.captionPresetFrameUrl("modern-podcast", CARD_FRAME_PARAMS)).toMatch(
      /\/api\/caption-preset-frame\/modern-podcast\?position=center&alignment=center&scale=100&size=720x1280&card=1$/,
    );
  });

  it("keys a preview by template, parameters and frame size", () => {
    const params = captionPreviewParams(DEFAULT_CAPTION_SETTINGS);
    const key = captionPreviewKey("blazer", params, "424x752");
    expect(captionPreviewKey("blazer", { ...params }, "424x752")).toBe(key);
    expect(captionPreviewKey("blazer", params, "440x784")).not.toBe(key);
    expect(captionPreviewKey("marker", params, "424x752")).not.toBe(key);
  });
});
