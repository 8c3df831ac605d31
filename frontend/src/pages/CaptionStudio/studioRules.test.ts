// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { translate } from "../../i18n/translations";
import { DEFAULT_CAPTION_SETTINGS } from "../../services/captionStyle";
import type { CaptionLayout } from "../../services/records";
import {
  boxPadReadout,
  boxRadiusReadout,
  boxSliderValues,
  bumpHint,
  bumpReadout,
  dragPosition,
  lineSpacingReadout,
  wordSpacingReadout,
} from "./studioRules";

const t = (key: string, values?: Record<string, string | number>) => translate("en", key, values);
const surface = { left: 100, top: 50, width: 400, height: 700 };
const layout = (changed: Partial<CaptionLayout> = {}): CaptionLayout => ({ words: [], lines: [], active: 0, bump: 100, ...changed });

describe("dragPosition", () => {
  it.each<[string, { x: number; y: number }, CaptionLayout | null, { x: number; y: number }]>([
    ["past the left edge without a layout stops at 17", { x: 0, y: 400 }, null, { x: 17, y: 50 }],
    ["past the left edge stops at the layout's bound", { x: 0, y: 400 }, layout({ x_bounds: [29.6, 70.4] }), { x: 30, y: 50 }],
    ["55.4% across stores 55", { x: 100 + 0.554 * 400, y: 50 + 0.5 * 700 }, null, { x: 55, y: 50 }],
    ["below the bottom stops at 92", { x: 300, y: 9999 }, null, { x: 50, y: 92 }],
    ["the layout's y bounds hold", { x: 300, y: 0 }, layout({ y_bounds: [20, 80] }), { x: 50, y: 20 }],
    ["broken bounds count as missing", { x: 0, y: 0 }, layout({ x_bounds: [90, 10] as [number, number] }), { x: 17, y: 8 }],
  ])("%s", (_name, pointer, given, expected) => {
    expect(dragPosition(pointer, surface, given)).toEqual(expected);
  });
});

describe("readouts", () => {
  it.each<[string, string, string]>([
    ["bump 107", bumpReadout(107, t), "+7%"],
    ["bump 100", bumpReadout(100, t), "Off"],
    ["bump hint 107", bumpHint(107, t), "Active word grows 7% while spoken."],
    ["bump hint 100", bumpHint(100, t), "Off"],
    ["word spacing 0", wordSpacingReadout(0, t), "Off"],
    ["word spacing 6", wordSpacingReadout(6, t), "+6px"],
    ["line spacing -12", lineSpacingReadout(-12, t), "-12px"],
    ["line spacing 14", lineSpacingReadout(14, t), "+14px"],
    ["line spacing 0", lineSpacingReadout(0, t), "Off"],
    ["radius preset", boxRadiusReadout(-1, 12, t), "Preset"],
    ["radius square", boxRadiusReadout(0, 0, t), "Square"],
    ["radius limited by the renderer", boxRadiusReadout(30, 18, t), "18px max"],
    ["radius in force", boxRadiusReadout(10, 10, t), "10px"],
    ["padding preset", boxPadReadout(-1, t), "Preset"],
    ["padding 4", boxPadReadout(4, t), "4px"],
  ])("%s reads %s", (_name, shown, expected) => {
    expect(shown).toBe(expected);
  });

  it("box sliders show the record's values, else 12, 5 and 3, while the override is the preset's", () => {
    expect(boxSliderValues(DEFAULT_CAPTION_SETTINGS, undefined)).toEqual({ radius: 12, padH: 5, padV: 3 });
    expect(boxSliderValues(DEFAULT_CAPTION_SETTINGS, { caption_box_radius: 8, caption_box_pad_h: 7 })).toEqual({ radius: 8, padH: 7, padV: 3 });
    expect(boxSliderValues({ ...DEFAULT_CAPTION_SETTINGS, boxRadius: 0, boxPadV: 2 }, { caption_box_radius: 8 })).toEqual({ radius: 0, padH: 5, padV: 2 });
  });
});
