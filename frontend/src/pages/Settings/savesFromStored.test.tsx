import { act, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { I18nProvider } from "../../i18n/I18nProvider";
import { told } from "../../i18n/message";
import { captionSaveConfig, readCaptionSettings } from "../../services/captionStyle";
import { applyProfile, listProfiles, makeProfile, withNewProfile, withoutProfile, withUpdatedProfile } from "../../services/creatorProfiles";
import type { AppConfig } from "../../services/records";
import { ConfigProvider, useConfigState, type ConfigState, type ConfigUpdate } from "../../services/useConfigState";
import { storedSettings, stubFetch } from "../../test/fakeShell";
import {
  aiFormFromConfig,
  clearedKeyConfig,
  DEFAULT_GEMINI_TTS_MODEL,
  DEFAULT_PROVIDER_ENDPOINT,
  geminiWebConfig,
  highlightFinderConfig,
  hookTtsConfig,
} from "./aiProviders";
import { preferencesConfig, preferencesFromConfig } from "./preferences";

// Every whole-settings save the pages make, sent after another window saved
// since this page read the settings: what the other window stored stays,
// and only what this page's user changed goes onto it.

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
  {
    name: "Save preferences",
    update: (stored, read) => preferencesConfig(stored, { ...preferencesFromConfig(read), gpu: true }, "en", read),
    asked: { gpu_acceleration: { enabled: true }, ui_language: "en" },
  },
  { name: "the language's autosave", update: (stored) => ({ ...stored, ui_language: "ms" }), asked: { ui_language: "ms" } },
  {
    name: "Save Highlight Finder",
    update: (stored, read) => highlightFinderConfig(stored, { ...aiFormFromConfig(read), highlightModel: "m-2" }, read),
    asked: { model: "m-2", ai_providers: { highlight_finder: { model: "m-2" } } },
  },
  {
    name: "Save Hook TTS",
    update: (stored, read) => hookTtsConfig(stored, { ...aiFormFromConfig(read), hookModel: "tts-1-hd" }, read),
    asked: { tts_model: "tts-1-hd", ai_providers: { hook_maker: { model: "tts-1-hd" } } },
  },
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
    name: "Save Caption",
    update: (stored, read) => captionSaveConfig(stored, { ...readCaptionSettings(read), template: "puncher" }, read),
    asked: { caption_template: "puncher" },
  },
  {
    name: "a new creator profile",
    update: (stored) => withNewProfile(stored, makeProfile("Shorts", stored, "shorts")),
    asked: { creator_profiles: [{ id: "main" }, { id: "second" }, { id: "shorts" }], active_creator_profile: "shorts" },
  },
  {
    name: "applying a creator profile",
    update: (stored) => applyProfile(stored, profile),
    asked: { active_creator_profile: "main", caption_template: "bold" },
  },
  {
    name: "updating a creator profile",
    update: (stored) => withUpdatedProfile(stored, profile),
    asked: { creator_profiles: [{ id: "main", settings: { caption_font_color: "#ff0000" } }, { id: "second" }], active_creator_profile: "main" },
  },
  {
    name: "deleting a creator profile",
    update: (stored) => withoutProfile(stored, "main"),
    asked: { creator_profiles: [{ id: "second" }] },
  },
  { name: "the output folder", update: (stored) => ({ ...stored, output_dir: "/media/out" }), asked: { output_dir: "/media/out" } },
  { name: "the download folder", update: (stored) => ({ ...stored, download_dir: "/media/dl" }), asked: { download_dir: "/media/dl" } },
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
