import { describe, expect, it } from "vitest";
import { FRAME_STYLES, isFrameStyleActive } from "./frameStyles";

describe("frame style picker", () => {
  const cases: Array<[string, string, string[]]> = [
    ["face_tracking", "blurred", ["podcast"]],
    ["face_tracking", "black", ["podcast"]],
    ["centered", "blurred", ["reviewer-blur"]],
    ["centered", "black", ["reviewer-black"]],
    ["centered", "white", []],
    ["gaming_split", "blurred", ["gaming"]],
    ["letterbox", "black", []],
  ];
  for (const [mode, background, active] of cases) {
    it(`${mode} on ${background}`, () => {
      expect(FRAME_STYLES.filter((style) => isFrameStyleActive(style, mode, background)).map((style) => style.id)).toEqual(active);
    });
  }
});
