import { act, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { I18nProvider } from "../../i18n/I18nProvider";
import { told } from "../../i18n/message";
import { captionPresetDefaults, captionSaveConfig, readCaptionSettings } from "../../services/captionStyle";
import { applyStoredProfile, listProfiles, makeProfile, withNewProfile, withoutProfile, withUpdatedProfile } from "../../services/creatorProfiles";
import type { AppConfig } from "../../services/records";
import { ConfigProvider, useConfigState, type ConfigState, type ConfigUpdate } from "../../services/useConfigState";
import { storedSettings, stubFetch } from "../../test/fakeShell";
import {
  aiFormFromConfig,
  clearedKeyConfig,
  DEFAULT_GEMINI_TTS_MODEL,
  DEFAULT_HIGHLIGHT_MODEL,
  DEFAULT_PROVIDER_ENDPOINT,
  geminiWebConfig,
  highlightFinderConfig,
  hookTtsConfig,
} from "./aiProviders";
import { downloadFolderConfig, outputFolderConfig } from "./outputFolder";
import { languageConfig, preferencesConfig, preferencesFromConfig } from "./preferences";

// Every whole-settings save the pages make, sent after another window saved
// since this page read the settings: what the other window stored stays
// where the save does not own it, and what the user asked for goes onto it.

const HOOK = { base_url: "https://api.openai.com/v1", api_key: "sk-hook", model: "tts-1" };

// What this page read.
const READ: AppConfig = {
  theme: "light",
  ui_language: "en",
  autosave_enabled: true,
  allow_translated_captions: false,
  smart_pacing: { enabled: false, min_gap: 0.4 },
  gpu_acceleration: { enabled: false },
  face_tracking_mode: "mediapipe",
  base_url: "https://models.example.com/v1",
  api_key: "",
  model: "m-1",
  temperature: 1,
  tts_model: "tts-1",
  ai_providers: { hook_maker: HOOK },
  gemini_web: { enabled: false, model: "" },
  output_dir: "/home/me/Clips",
  download_dir: "",
  creator_profiles: [{ id: "main", name: "Main", updated_at: "2024-01-01T00:00:00.000Z", settings: { caption_template: "bold" } }],
  active_creator_profile: "",
  caption_template: "blazer",
  caption_font_color: "#ffffff",
  future_member: { kept: 1 },
};

// What the other window stored since: a Highlight Finder key (the top-level
// copy too), a theme, a caption colour, a second profile, members this
// interface does not know.
const ELSEWHERE: AppConfig = {
  ...READ,
  theme: "dark",
  api_key: "sk-elsewhere",
  ai_providers: { hook_maker: HOOK, highlight_finder: { base_url: "https://models.example.com/v1", api_key: "sk-elsewhere", model: "m-1" } },
  creator_profiles: [...listProfiles(READ), { id: "second", name: "Second", updated_at: "2024-02-01T00:00:00.000Z", settings: {} }],
  caption_font_color: "#ff0000",
  smart_pacing: { enabled: true, min_gap: 0.4 },
  future_member: { kept: 2, added: true },
  added_elsewhere: ["x"],
};

interface Row {
  name: string;
  update: ConfigUpdate;
  // What the user asked for, at the members it names (a list as a whole).
  asked: AppConfig;
}

const profile = listProfiles(READ)[0];

const ROWS: Row[] = [
  { name: "the language's autosave", update: (stored) => languageConfig(stored, "ms"), asked: { ui_language: "ms" } },
  {
    name: "clearing the Hook TTS key",
    update: (stored) => clearedKeyConfig(stored, "hook"),
    asked: {
      tts_model: DEFAULT_GEMINI_TTS_MODEL,
      ai_providers: { hook_maker: { base_url: DEFAULT_PROVIDER_ENDPOINT, api_key: "", model: DEFAULT_GEMINI_TTS_MODEL } },
    },
  },
  {
    name: "Gemini web backup's settings",
    update: (stored) => geminiWebConfig(stored, true, "gemini-web-1"),
    asked: { gemini_web: { enabled: true, model: "gemini-web-1" } },
  },
  {
    name: "a new creator profile",
    update: (stored) => withNewProfile(stored, makeProfile("Shorts", stored, "shorts")),
    asked: { creator_profiles: [{ id: "main" }, { id: "second" }, { id: "shorts" }], active_creator_profile: "shorts" },
  },
  {
    name: "applying a creator profile",
    update: (stored) => applyStoredProfile(stored, profile.id),
    asked: { active_creator_profile: "main", caption_template: "bold" },
  },
  {
    name: "updating a creator profile",
    update: (stored) => withUpdatedProfile(stored, profile.id),
    asked: { creator_profiles: [{ id: "main", settings: { caption_font_color: "#ff0000" } }, { id: "second" }], active_creator_profile: "main" },
  },
  {
    name: "deleting a creator profile",
    update: (stored) => withoutProfile(stored, "main"),
    asked: { creator_profiles: [{ id: "second" }] },
  },
  { name: "the output folder", update: (stored) => outputFolderConfig(stored, "/media/out"), asked: { output_dir: "/media/out" } },
  { name: "the download folder", update: (stored) => downloadFolderConfig(stored, "/media/dl"), asked: { download_dir: "/media/dl" } },
  {
    name: "a whole object made from the page's copy",
    update: { ...READ, face_tracking_mode: "opencv" },
    asked: { face_tracking_mode: "opencv" },
  },
];

const isMembers = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

// `stored` without the members `asked` names, at every level.
function without(stored: AppConfig, asked: AppConfig): AppConfig {
  const rest: AppConfig = { ...stored };
  for (const [key, value] of Object.entries(asked)) {
    if (isMembers(value) && isMembers(rest[key])) rest[key] = without(rest[key] as AppConfig, value);
    else delete rest[key];
  }
  return rest;
}

let store: ConfigState;
function Probe() {
  store = useConfigState();
  return null;
}

const flush = () =>
  act(async () => {
    for (let round = 0; round < 10; round += 1) await Promise.resolve();
  });

describe("a settings save after another window saved since the page read the settings", () => {
  it.each(ROWS)("$name: keeps what the other window stored and sends only what was asked", async ({ update, asked }) => {
    const routes = storedSettings(READ);
    const backend = stubFetch(routes);
    render(
      <I18nProvider>
        <ConfigProvider>
          <Probe />
        </ConfigProvider>
      </I18nProvider>,
    );
    await flush();
    expect(store.config).toEqual(READ);
    // Another window saves.
    await routes["POST /api/config"]({ config: ELSEWHERE }, {});

    await act(async () => expect(await store.save(update, told("Saved"))).toBe(true));
    const [sent] = backend.bodiesOf("POST /api/config").map((body) => (body as { config: AppConfig }).config);
    expect(sent).toMatchObject(asked);
    expect(without(sent, asked)).toMatchObject(without(ELSEWHERE, asked));
    // Nothing the other window stored is gone.
    for (const key of Object.keys(ELSEWHERE)) expect(sent).toHaveProperty(key);
  });
});

// Each save writes every key its action owns as its form shows it, changed
// or not: a stored value of an earlier version or out of range as it now
// reads, and a value another window replaced since, which the user then
// picks where the form shows it. Every other key goes as the settings read
// just before the save hold it.
const BASE: AppConfig = {
  theme: "light",
  ui_language: "en",
  autosave_enabled: true,
  allow_translated_captions: false,
  smart_pacing: { enabled: false, min_gap: 0.4 },
  gpu_acceleration: { enabled: false, device: "cuda" },
  face_tracking_mode: "mediapipe",
  base_url: "https://models.example.com/v1",
  api_key: "sk-1",
  model: "m-1",
  temperature: 1,
  tts_model: "tts-1",
  ai_providers: {
    highlight_finder: { base_url: "https://models.example.com/v1", api_key: "sk-1", model: "m-1", headers: { team: 7 } },
    hook_maker: { base_url: "https://api.openai.com/v1", api_key: "sk-hook", model: "tts-1", future: "hm" },
    future_provider: { kept: true },
  },
  output_dir: "/home/me/Clips",
  download_dir: "/home/me/Downloads",
  caption_template: "blazer",
  caption_style_scale: 100,
  caption_text_case: "preset",
  caption_custom_position: { x: 50, y: 82, unit: "percent" },
  creator_profiles: [],
  future_member: { kept: 1 },
};

// What another window stored since that no save here owns.
const OTHER_WINDOW: AppConfig = { future_member: { kept: 2, added: true }, added_elsewhere: ["x"] };

// The eighteen caption keys at the values a fresh working copy holds.
const CAPTION_WRITTEN: AppConfig = {
  caption_template: "blazer",
  caption_position_preset: "bottom",
  caption_custom_position: { x: 50, y: 82 },
  caption_alignment: "center",
  caption_style_scale: 100,
  caption_font_name: "",
  caption_font_style: "",
  caption_font_color: "",
  caption_highlight_color: "",
  caption_box_color: "",
  caption_box_radius: -1,
  caption_box_pad_h: -1,
  caption_box_pad_v: -1,
  caption_voice_bump_scale: 0,
  caption_word_spacing: 0,
  caption_line_spacing: 0,
  caption_karaoke_mode: "line",
  caption_text_case: "preset",
};

const PREFERENCES_WRITTEN: AppConfig = {
  theme: "light",
  ui_language: "en",
  autosave_enabled: true,
  allow_translated_captions: false,
  smart_pacing: { enabled: false },
  gpu_acceleration: { enabled: false },
  face_tracking_mode: "mediapipe",
};

const finderWritten = (model: string, entryModel = model): AppConfig => ({
  base_url: "https://models.example.com/v1",
  api_key: "sk-1",
  model,
  temperature: 1,
  ai_providers: { highlight_finder: { base_url: "https://models.example.com/v1", api_key: "sk-1", model: entryModel } },
});

const hookWritten = (model: string): AppConfig => ({
  tts_model: model,
  ai_providers: { hook_maker: { base_url: "https://api.openai.com/v1", api_key: "sk-hook", model } },
});

const withHook = (hook: Record<string, unknown>, extra: AppConfig = {}): AppConfig => ({
  ...BASE,
  ...extra,
  ai_providers: { ...(BASE.ai_providers as object), hook_maker: hook },
});
const withFinder = (finder: Record<string, unknown>, extra: AppConfig = {}): AppConfig => ({
  ...BASE,
  ...extra,
  ai_providers: { ...(BASE.ai_providers as object), highlight_finder: finder },
});

interface OwnedRow {
  save: string;
  column: string;
  // What the page read, and what is stored when the save is sent.
  read: AppConfig;
  stored: AppConfig;
  // The save as the page builds it from its form of `read` and the user's pick.
  update: (read: AppConfig) => ConfigUpdate;
  // Every key the save writes, as the form shows it.
  owned: AppConfig;
}

const OLDER = "a stored value of an earlier version or out of range";
const PICKED = "a value another window stored since, the user picks the shown one";
const older = (read: AppConfig) => ({ column: OLDER, read, stored: { ...read, ...OTHER_WINDOW } });

const OWNED_ROWS: OwnedRow[] = [
  {
    save: "Save Caption",
    ...older({
      ...BASE,
      caption_template: "calm-tutor",
      caption_style_scale: 300,
      caption_word_spacing: 55,
      caption_font_color: "#FFAA00",
      caption_highlight_color: "#fa0",
      caption_text_case: JSON.parse('{"toString":1}'),
    }),
    update: (read) => {
      const form = readCaptionSettings(read);
      return (stored) => captionSaveConfig(stored, form);
    },
    owned: { ...CAPTION_WRITTEN, caption_template: "modern-podcast", caption_style_scale: 250, caption_word_spacing: 40, caption_font_color: "#ffaa00" },
  },
  {
    save: "Save Caption",
    column: PICKED,
    read: BASE,
    stored: { ...BASE, ...OTHER_WINDOW, caption_style_scale: 150, caption_text_case: "uppercase" },
    // The user clicks the current card: its defaults, scale 100 and the preset's case.
    update: (read) => {
      const form = captionPresetDefaults(readCaptionSettings(read).template);
      return (stored) => captionSaveConfig(stored, form);
    },
    owned: { ...CAPTION_WRITTEN, caption_position_preset: "lower_middle" },
  },
  {
    save: "Save preferences",
    ...older({ ...BASE, theme: 7, autosave_enabled: "yes", smart_pacing: "on", gpu_acceleration: { enabled: "1", device: "cuda" }, face_tracking_mode: null }),
    update: (read) => {
      const form = preferencesFromConfig(read);
      return (stored) => preferencesConfig(stored, form, "en");
    },
    owned: { ...PREFERENCES_WRITTEN, theme: "system" },
  },
  {
    save: "Save preferences",
    column: PICKED,
    read: { ...BASE, theme: "system" },
    stored: { ...BASE, ...OTHER_WINDOW, theme: "dark" },
    update: (read) => {
      const form = { ...preferencesFromConfig(read), theme: "system" };
      return (stored) => preferencesConfig(stored, form, "en");
    },
    owned: { ...PREFERENCES_WRITTEN, theme: "system" },
  },
  {
    save: "the language's autosave",
    ...older({ ...BASE, ui_language: "zh" }),
    update: () => (stored) => languageConfig(stored, "ms"),
    owned: { ui_language: "ms" },
  },
  {
    save: "the language's autosave",
    column: PICKED,
    read: { ...BASE, ui_language: "id" },
    stored: { ...BASE, ...OTHER_WINDOW, ui_language: "ms" },
    update: () => (stored) => languageConfig(stored, "id"),
    owned: { ui_language: "id" },
  },
  {
    save: "Save Highlight Finder",
    ...older(withFinder({ base_url: 42, api_key: "sk-1", model: "", headers: { team: 7 } }, { temperature: 7 })),
    update: (read) => {
      const form = aiFormFromConfig(read);
      return (stored) => highlightFinderConfig(stored, form);
    },
    owned: {
      ...finderWritten("", DEFAULT_HIGHLIGHT_MODEL),
      base_url: "",
      temperature: 2,
      ai_providers: { highlight_finder: { base_url: DEFAULT_PROVIDER_ENDPOINT, api_key: "sk-1", model: DEFAULT_HIGHLIGHT_MODEL } },
    },
  },
  {
    save: "Save Highlight Finder",
    column: PICKED,
    read: BASE,
    stored: withFinder({ base_url: "https://models.example.com/v1", api_key: "sk-1", model: "m-2", headers: { team: 7 } }, { ...OTHER_WINDOW, model: "m-2" }),
    update: (read) => {
      const form = { ...aiFormFromConfig(read), highlightModel: "m-1" };
      return (stored) => highlightFinderConfig(stored, form);
    },
    owned: finderWritten("m-1"),
  },
  {
    save: "Save Hook TTS",
    ...older(withHook({ base_url: DEFAULT_PROVIDER_ENDPOINT, api_key: "", model: "" }, { tts_model: 5 })),
    update: (read) => {
      const form = aiFormFromConfig(read);
      return (stored) => hookTtsConfig(stored, form);
    },
    owned: {
      tts_model: DEFAULT_GEMINI_TTS_MODEL,
      ai_providers: { hook_maker: { base_url: DEFAULT_PROVIDER_ENDPOINT, api_key: "", model: DEFAULT_GEMINI_TTS_MODEL } },
    },
  },
  {
    save: "Save Hook TTS",
    column: PICKED,
    read: BASE,
    stored: withHook({ base_url: "https://api.openai.com/v1", api_key: "sk-hook", model: "tts-1-hd", future: "hm" }, { ...OTHER_WINDOW, tts_model: "tts-1-hd" }),
    update: (read) => {
      const form = { ...aiFormFromConfig(read), hookModel: "tts-1" };
      return (stored) => hookTtsConfig(stored, form);
    },
    owned: hookWritten("tts-1"),
  },
  {
    save: "the output folder",
    // The placeholder of an earlier version; the folder's status shows the default.
    ...older({ ...BASE, output_dir: "output" }),
    update: () => (stored) => outputFolderConfig(stored, "/data/quorvel/output"),
    owned: { output_dir: "/data/quorvel/output" },
  },
  {
    save: "the output folder",
    column: PICKED,
    read: BASE,
    stored: { ...BASE, ...OTHER_WINDOW, output_dir: "/media/other" },
    update: (read) => (stored) => outputFolderConfig(stored, read.output_dir as string),
    owned: { output_dir: "/home/me/Clips" },
  },
  {
    save: "the download folder",
    // No text: the field shows it empty, and Save stores what it shows.
    ...older({ ...BASE, download_dir: 5 }),
    update: () => (stored) => downloadFolderConfig(stored, ""),
    owned: { download_dir: "" },
  },
  {
    save: "the download folder",
    column: PICKED,
    read: BASE,
    stored: { ...BASE, ...OTHER_WINDOW, download_dir: "/media/dl" },
    update: (read) => (stored) => downloadFolderConfig(stored, read.download_dir as string),
    owned: { download_dir: "/home/me/Downloads" },
  },
];

// `config` without the members `owned` names, at every level; an object left
// empty by that goes too.
function withoutOwned(config: AppConfig, owned: AppConfig): AppConfig {
  const rest: AppConfig = { ...config };
  for (const [key, value] of Object.entries(owned)) {
    if (isMembers(value) && isMembers(rest[key])) {
      const inner = withoutOwned(rest[key] as AppConfig, value);
      if (Object.keys(inner).length > 0) rest[key] = inner;
      else delete rest[key];
    } else delete rest[key];
  }
  return rest;
}

describe("a settings save writes every key its action owns as the form shows it", () => {
  it.each(OWNED_ROWS)("$save, $column", async ({ read, stored, update, owned }) => {
    const routes = storedSettings(read);
    const backend = stubFetch(routes);
    render(
      <I18nProvider>
        <ConfigProvider>
          <Probe />
        </ConfigProvider>
      </I18nProvider>,
    );
    await flush();
    expect(store.config).toEqual(read);
    await routes["POST /api/config"]({ config: stored }, {});

    await act(async () => expect(await store.save(update(read), told("Saved"))).toBe(true));
    const [sent] = backend.bodiesOf("POST /api/config").map((body) => (body as { config: AppConfig }).config);
    expect(sent).toMatchObject(owned);
    expect(withoutOwned(sent, owned)).toEqual(withoutOwned(stored, owned));
  });
});
