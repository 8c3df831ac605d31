import { describe, expect, it } from "vitest";
import {
  aiFormFromConfig,
  clearedKeyConfig,
  DEFAULT_GEMINI_TTS_MODEL,
  DEFAULT_HIGHLIGHT_MODEL,
  DEFAULT_PROVIDER_ENDPOINT,
  geminiWebConfig,
  highlightFinderConfig,
  hookTtsConfig,
} from "../pages/Settings/aiProviders";
import { preferencesConfig, preferencesFromConfig } from "../pages/Settings/preferences";
import { differences, OPEN_CONFIG } from "../test/openRecords";
import { captionSaveConfig, readCaptionSettings } from "./captionStyle";
import { applyStoredProfile, listProfiles, makeProfile, PROFILE_KEYS, withNewProfile, withoutProfile, withUpdatedProfile } from "./creatorProfiles";
import type { AppConfig } from "./records";
import { writeInto } from "./sendBack";

describe("writeInto", () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>, Record<string, unknown>]>([
    ["keeps the members the change does not name", { a: 1, b: { c: 2, d: 3 } }, { b: { c: 9 } }, { a: 1, b: { c: 9, d: 3 } }],
    ["replaces a value that is no object on either side", { a: [1, 2], b: "x" }, { a: [3], b: { c: 1 } }, { a: [3], b: { c: 1 } }],
    ["adds what the record lacks", {}, { a: { b: 1 } }, { a: { b: 1 } }],
    ["starts from nothing for a record that is no object", "odd" as unknown as Record<string, unknown>, { a: 1 }, { a: 1 }],
  ])("%s", (_name, record, changes, expected) => {
    const before = JSON.stringify(record);
    expect(writeInto(record, changes)).toEqual(expected);
    expect(JSON.stringify(record)).toBe(before);
  });
});

// Every settings save the pages send, from one configuration carrying
// members this version does not know at every level, values of unexpected
// types and values of older versions: each member the save does not own
// arrives unchanged, and each it owns as the page shows it (an older or odd
// value as it now reads, whether the user changed it or not).
describe("every settings save keeps what came and writes what it owns as shown", () => {
  const config = (): AppConfig => JSON.parse(JSON.stringify(OPEN_CONFIG));
  const [main] = listProfiles(OPEN_CONFIG);
  // What the Highlight Finder card shows of OPEN_CONFIG where it differs
  // from what is stored: the entry's key and model, and the temperature as
  // a number; the top-level copies follow them.
  const finderAsShown = { temperature: 0.7, api_key: "sk-hf", model: "m-hf" };
  // What the studio shows of OPEN_CONFIG's caption keys where they differ:
  // an older template key, an unknown display mode, an upper-case colour
  // and a scale written as text.
  const captionsAsShown = { caption_template: "blazer", caption_karaoke_mode: "line", caption_font_color: "#abcdef", caption_style_scale: 120 };
  const now = new Date("2026-03-04T05:06:07.000Z");
  const profileSnapshotPaths = PROFILE_KEYS.map((key) => `creator_profiles.0.settings.${key}`);

  // Each case: the save, the differences it may make (exact values), and
  // paths under which the differences may lie (a snapshot's new values).
  const cases: Array<[string, (stored: AppConfig) => AppConfig, Record<string, unknown>, string[]?]> = [
    ["Save Highlight Finder, nothing changed", (c) => highlightFinderConfig(c, aiFormFromConfig(c)), finderAsShown],
    [
      "Save Highlight Finder, a new key",
      (c) => highlightFinderConfig(c, { ...aiFormFromConfig(c), highlightKey: "sk-new" }),
      { ...finderAsShown, api_key: "sk-new", "ai_providers.highlight_finder.api_key": "sk-new" },
    ],
    ["Save Hook TTS, nothing changed", (c) => hookTtsConfig(c, aiFormFromConfig(c)), {}],
    [
      "Save Hook TTS, a new model",
      (c) => hookTtsConfig(c, { ...aiFormFromConfig(c), hookModel: "voice-2" }),
      { tts_model: "voice-2", "ai_providers.hook_maker.model": "voice-2" },
    ],
    [
      "Clear the Highlight Finder key",
      (c) => clearedKeyConfig(c, "highlight"),
      {
        base_url: aiFormFromConfig({}).highlightBaseUrl,
        api_key: "",
        model: aiFormFromConfig({}).highlightModel,
        "ai_providers.highlight_finder.base_url": aiFormFromConfig({}).highlightBaseUrl,
        "ai_providers.highlight_finder.api_key": "",
        "ai_providers.highlight_finder.model": aiFormFromConfig({}).highlightModel,
      },
    ],
    [
      "Clear the Hook TTS key",
      (c) => clearedKeyConfig(c, "hook"),
      {
        tts_model: "gemini-3.1-flash-tts-preview",
        "ai_providers.hook_maker.base_url": aiFormFromConfig({}).hookBaseUrl,
        "ai_providers.hook_maker.api_key": "",
        "ai_providers.hook_maker.model": "gemini-3.1-flash-tts-preview",
      },
    ],
    ["Gemini web backup saved on", (c) => geminiWebConfig(c, true, ""), { "gemini_web.enabled": true }],
    ["Save preferences, nothing changed", (c) => preferencesConfig(c, preferencesFromConfig(c), "en"), {}],
    [
      "Save preferences, GPU off and smart pacing on",
      (c) => preferencesConfig(c, { ...preferencesFromConfig(c), gpu: false, smartPacing: true }, "en"),
      { "gpu_acceleration.enabled": false, "smart_pacing.enabled": true },
    ],
    ["Save preferences in another language", (c) => preferencesConfig(c, preferencesFromConfig(c), "ms"), { ui_language: "ms" }],
    ["Save Caption, nothing changed", (c) => captionSaveConfig(c, readCaptionSettings(c)), captionsAsShown],
    [
      "Save Caption, the position dragged",
      (c) => captionSaveConfig(c, { ...readCaptionSettings(c), customX: 55 }),
      { ...captionsAsShown, "caption_custom_position.x": 55 },
    ],
    [
      "Creator profile Update",
      (c) => withUpdatedProfile(c, main.id, now),
      { "creator_profiles.0.updated_at": now.toISOString() },
      profileSnapshotPaths,
    ],
    [
      "Creator profile Add",
      (c) => withNewProfile(c, makeProfile("New", c, "new-1", now)),
      { "creator_profiles.2": makeProfile("New", config(), "new-1", now), active_creator_profile: "new-1" },
    ],
    ["Creator profile Apply", (c) => applyStoredProfile(c, "second-2"), { active_creator_profile: "second-2" }],
    ["Creator profile Delete", (c) => withoutProfile(c, "second-2"), { "creator_profiles.1": undefined }],
  ];

  it.each(cases)("%s", (_name, save, changed, under = []) => {
    const stored = config();
    const sent = save(stored);
    expect(stored).toEqual(OPEN_CONFIG);
    const found = differences(OPEN_CONFIG, sent);
    for (const [path, [, value]] of found) {
      if (under.some((prefix) => path === prefix || path.startsWith(`${prefix}.`))) continue;
      expect.soft(path in changed ? value : "(not a change the user made)", path).toEqual(path in changed ? changed[path] : value);
    }
    for (const path of Object.keys(changed)) expect(found.has(path), `${path} changed`).toBe(true);
  });

  it("an updated profile keeps the members of its entry and its settings that are no profile keys", () => {
    const sent = withUpdatedProfile(config(), main.id, now);
    const [entry] = sent.creator_profiles as Array<Record<string, unknown>>;
    expect(entry).toMatchObject({ id: "main-1", name: "Main", future: "pr", settings: { future_setting: "ps", caption_template: "bold" } });
    expect((entry.settings as Record<string, unknown>).caption_custom_position).toEqual(OPEN_CONFIG.caption_custom_position);
  });
});

// A save writes its members every time, also unchanged, where the stored
// object lacks them: an empty object is what a fresh installation holds.
describe("every settings save writes what it writes into an object stored empty", () => {
  const finder = { base_url: DEFAULT_PROVIDER_ENDPOINT, api_key: "", model: DEFAULT_HIGHLIGHT_MODEL };
  const cases: Array<[string, AppConfig, (stored: AppConfig) => AppConfig, AppConfig]> = [
    ["Save Highlight Finder", { ai_providers: {} }, (c) => highlightFinderConfig(c, aiFormFromConfig(c)), { ai_providers: { highlight_finder: finder } }],
    [
      "Save Highlight Finder beside another provider",
      { ai_providers: { hook_maker: { api_key: "hk" }, other: 1 } },
      (c) => highlightFinderConfig(c, aiFormFromConfig(c)),
      { ai_providers: { hook_maker: { api_key: "hk" }, other: 1, highlight_finder: finder } },
    ],
    [
      "Save Highlight Finder with a stored entry lacking its model",
      { ai_providers: { highlight_finder: { base_url: "http://hf", api_key: "k" } } },
      (c) => highlightFinderConfig(c, aiFormFromConfig(c)),
      { ai_providers: { highlight_finder: { base_url: "http://hf", api_key: "k", model: DEFAULT_HIGHLIGHT_MODEL } } },
    ],
    [
      "Save Hook TTS",
      { ai_providers: {} },
      (c) => hookTtsConfig(c, aiFormFromConfig(c)),
      { tts_model: DEFAULT_GEMINI_TTS_MODEL, ai_providers: { hook_maker: { base_url: DEFAULT_PROVIDER_ENDPOINT, api_key: "", model: DEFAULT_GEMINI_TTS_MODEL } } },
    ],
    ["Gemini web Save settings", { gemini_web: {} }, (c) => geminiWebConfig(c, false, ""), { gemini_web: { enabled: false, model: "" } }],
    [
      "Save preferences",
      { smart_pacing: {}, gpu_acceleration: { kept: 1 } },
      (c) => preferencesConfig(c, preferencesFromConfig(c), "en"),
      { smart_pacing: { enabled: false }, gpu_acceleration: { kept: 1, enabled: false } },
    ],
    ["Save captions", { caption_custom_position: {} }, (c) => captionSaveConfig(c, readCaptionSettings(c)), { caption_custom_position: { x: 50, y: 82 } }],
  ];
  it.each(cases)("%s", (_name, stored, save, written) => {
    expect(save(stored)).toMatchObject(written);
  });
});
