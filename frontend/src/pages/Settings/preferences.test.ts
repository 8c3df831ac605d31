import { describe, expect, it } from "vitest";
import { firstTab, preferencesConfig, preferencesFromConfig, providerNames } from "./preferences";

describe("the first tab", () => {
  it.each([
    [undefined, "general"],
    ["update", "update"],
    ["runtime", "runtime"],
    ["nonsense", "general"],
    ["", "general"],
  ])("%j opens %j", (given, tab) => {
    expect(firstTab(given)).toBe(tab);
  });
});

describe("preference form values", () => {
  it.each([
    ["an empty config gives the defaults", {}, { theme: "system", autosave: true, translatedCaptions: false, smartPacing: false, gpu: false, faceTracking: "mediapipe" }],
    [
      "stored values",
      { theme: "mint", autosave_enabled: false, allow_translated_captions: true, smart_pacing: { enabled: true }, gpu_acceleration: { enabled: true, device: 1 }, face_tracking_mode: "opencv" },
      { theme: "mint", autosave: false, translatedCaptions: true, smartPacing: true, gpu: true, faceTracking: "opencv" },
    ],
    [
      "values of the wrong kind fall back",
      { theme: 3, autosave_enabled: "no", smart_pacing: true, gpu_acceleration: null, face_tracking_mode: null },
      { theme: "system", autosave: true, translatedCaptions: false, smartPacing: false, gpu: false, faceTracking: "mediapipe" },
    ],
  ])("%s", (_label, config, form) => {
    expect(preferencesFromConfig(config)).toEqual(form);
  });
});

describe("save preferences", () => {
  const form = { theme: "dark", autosave: false, translatedCaptions: true, smartPacing: true, gpu: false, faceTracking: "opencv" };
  it.each([
    [
      "keeps the other members of smart pacing and GPU, and every other key",
      { output_dir: "/o", smart_pacing: { enabled: false, gap: 0.4 }, gpu_acceleration: { enabled: true, device: "cuda" } },
      { smart_pacing: { enabled: true, gap: 0.4 }, gpu_acceleration: { enabled: false, device: "cuda" }, output_dir: "/o" },
    ],
    [
      "makes a broken object anew with the switch as the form shows it, changed or not",
      { smart_pacing: [1], gpu_acceleration: "on" },
      { smart_pacing: { enabled: true }, gpu_acceleration: { enabled: false } },
    ],
  ])("%s", (_label, config, expected) => {
    const saved = preferencesConfig(config, form, "zh-CN");
    expect(saved).toMatchObject({ ...expected, theme: "dark", ui_language: "zh-CN", autosave_enabled: false, allow_translated_captions: true, face_tracking_mode: "opencv" });
  });
});

describe("provider names", () => {
  it.each([
    [{}, []],
    [{ ai_providers: null }, []],
    [{ ai_providers: { highlight_finder: { api_key: "secret" }, hook_maker: {} } }, ["highlight_finder", "hook_maker"]],
  ])("%j", (config, names) => {
    expect(providerNames(config)).toEqual(names);
  });
});
