import { describe, expect, it } from "vitest";
import { configText, hookVoiceKeyBlank } from "./reviewConfig";

describe("review configuration", () => {
  it.each([
    [{}, true],
    [{ ai_providers: null }, true],
    [{ ai_providers: { hook_maker: { api_key: "   " } } }, true],
    [{ ai_providers: { hook_maker: { api_key: 42 } } }, true],
    [{ ai_providers: { hook_maker: { api_key: " sk-1 " } } }, false],
  ])("hook voice key of %j is blank: %s", (config, blank) => {
    expect(hookVoiceKeyBlank(config)).toBe(blank);
  });

  it.each([
    [{}, "face_tracking"],
    [{ reframe_mode: null }, "face_tracking"],
    [{ reframe_mode: "centered" }, "centered"],
    [{ reframe_mode: 3 }, "3"],
    [{ reframe_mode: "" }, ""],
    [{ reframe_mode: { a: 1 } }, "face_tracking"],
    [{ reframe_mode: JSON.parse('{"toString":1}') }, "face_tracking"],
  ])("reframe mode of %j is %s", (config, mode) => {
    expect(configText(config, "reframe_mode", "face_tracking")).toBe(mode);
  });
});
