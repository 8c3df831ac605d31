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
import { applyProfile, listProfiles, makeProfile, PROFILE_KEYS, withNewProfile, withoutProfile, withUpdatedProfile } from "./creatorProfiles";
import type { AppConfig } from "./records";
import { sendBack, writeInto } from "./sendBack";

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

describe("sendBack", () => {
  interface Form {
    name: string;
    on: boolean;
  }
  // A page that reads a text and a flag, shows defaults for what it cannot
  // read, and writes both into a nested object it rebuilds.
  const read = (record: Record<string, unknown>): Form => {
    const box = (record.box ?? {}) as Record<string, unknown>;
    return { name: typeof box.name === "string" ? box.name : "default", on: box.on === true };
  };
  const write = (record: Record<string, unknown>, form: Form) => ({ ...record, box: { name: form.name.trim(), on: form.on } });

  it.each<[string, Record<string, unknown>, Partial<Form>, Record<string, unknown>]>([
    ["nothing changed sends the record as it came", { box: { name: " a ", on: 1, extra: true }, top: [1] }, {}, { box: { name: " a ", on: 1, extra: true }, top: [1] }],
    ["a changed field is the only difference", { box: { name: "a", on: false, extra: true } }, { on: true }, { box: { name: "a", on: true, extra: true } }],
    ["a value of an unexpected type stays until the user changes it", { box: { name: 5, on: "yes" } }, { name: "b" }, { box: { name: "b", on: "yes" } }],
    ["a member that did not come is written as the form shows it", {}, {}, { box: { name: "default", on: false } }],
    ["a nested object that is no object is replaced when changed", { box: "odd" }, { on: true }, { box: { name: "default", on: true } }],
    ["a nested object that came empty gets what is written into it", { box: {} }, {}, { box: { name: "default", on: false } }],
    ["a nested object that came without a member gets it", { box: { on: 1, extra: true } }, {}, { box: { name: "default", on: 1, extra: true } }],
  ])("%s", (_name, stored, edits, expected) => {
    expect(sendBack(stored, read(stored), { ...read(stored), ...edits }, write)).toEqual(expected);
  });

  it("drops a member the page writes for what it read but not for the edit", () => {
    const writeUnlessOff = (record: Record<string, unknown>, form: Form) => {
      const { flag: _dropped, ...rest } = record;
      return form.on ? { ...record, flag: form.name } : rest;
    };
    const stored = { flag: "x", kept: 1 };
    const asRead = { name: "x", on: true };
    expect(sendBack(stored, asRead, { ...asRead, on: false }, writeUnlessOff)).toEqual({ kept: 1 });
  });
});

// Every settings save the pages send, from one configuration carrying
// members this version does not know at every level: each unknown member
// arrives unchanged, and what the user changed is the only difference.
describe("every settings save keeps what came", () => {
  const config = (): AppConfig => JSON.parse(JSON.stringify(OPEN_CONFIG));
  const [main, second] = listProfiles(OPEN_CONFIG);
  const now = new Date("2026-03-04T05:06:07.000Z");
  const profileSnapshotPaths = PROFILE_KEYS.map((key) => `creator_profiles.0.settings.${key}`);

  // Each case: the save, the differences it may make (exact values), and
  // paths under which the differences may lie (a snapshot's new values).
  const cases: Array<[string, (stored: AppConfig) => AppConfig, Record<string, unknown>, string[]?]> = [
    ["Save Highlight Finder, nothing changed", (c) => highlightFinderConfig(c, aiFormFromConfig(c)), {}],
    [
      "Save Highlight Finder, a new key",
      (c) => highlightFinderConfig(c, { ...aiFormFromConfig(c), highlightKey: "sk-new" }),
      { api_key: "sk-new", "ai_providers.highlight_finder.api_key": "sk-new" },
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
    ["Save Caption, nothing changed", (c) => captionSaveConfig(c, readCaptionSettings(c)), {}],
    [
      "Save Caption, the position dragged",
      (c) => captionSaveConfig(c, { ...readCaptionSettings(c), customX: 55 }),
      { "caption_custom_position.x": 55 },
    ],
    [
      "Creator profile Update",
      (c) => withUpdatedProfile(c, main, now),
      { "creator_profiles.0.updated_at": now.toISOString() },
      profileSnapshotPaths,
    ],
    [
      "Creator profile Add",
      (c) => withNewProfile(c, makeProfile("New", c, "new-1", now)),
      { "creator_profiles.2": makeProfile("New", config(), "new-1", now), active_creator_profile: "new-1" },
    ],
    ["Creator profile Apply", (c) => applyProfile(c, second), { active_creator_profile: "second-2" }],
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
    const sent = withUpdatedProfile(config(), main, now);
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
