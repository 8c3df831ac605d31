import type { AppConfig } from "../../services/records";
import { writeInto } from "../../services/sendBack";

export const SETTINGS_TABS = [
  { key: "general", labelKey: "ui.general" },
  { key: "ai", labelKey: "ui.aiProviders" },
  { key: "output", labelKey: "ui.output" },
  { key: "storage", labelKey: "ui.storage" },
  { key: "youtube", labelKey: "ui.youtube" },
  { key: "runtime", labelKey: "ui.runtime" },
  { key: "update", labelKey: "ui.softwareUpdate" },
  { key: "advanced", labelKey: "ui.advanced" },
] as const;

export type SettingsTabKey = (typeof SETTINGS_TABS)[number]["key"];

export function isSettingsTab(value: unknown): value is SettingsTabKey {
  return SETTINGS_TABS.some((tab) => tab.key === value);
}

export function firstTab(initialTab: string | undefined): SettingsTabKey {
  return isSettingsTab(initialTab) ? initialTab : "general";
}

// The first three labels follow the interface language; the others are names.
export const THEME_OPTIONS: ReadonlyArray<{ value: string; labelKey?: string; label?: string }> = [
  { value: "system", labelKey: "ui.system" },
  { value: "light", labelKey: "ui.light" },
  { value: "dark", labelKey: "ui.dark" },
  { value: "sakura", label: "Sakura Pink" },
  { value: "lavender", label: "Lavender Dream" },
  { value: "mint", label: "Mint Fresh" },
  { value: "sky", label: "Sky Blue" },
  { value: "midnight", label: "Midnight Blue" },
  { value: "slate", label: "Slate Dark" },
];

export interface PreferencesForm {
  theme: string;
  autosave: boolean;
  translatedCaptions: boolean;
  smartPacing: boolean;
  gpu: boolean;
  faceTracking: string;
}

function objectOf(value: unknown): Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

const textOr = (value: unknown, fallback: string) => (typeof value === "string" ? value : fallback);
const boolOr = (value: unknown, fallback: boolean) => (typeof value === "boolean" ? value : fallback);

export function preferencesFromConfig(config: AppConfig): PreferencesForm {
  return {
    theme: textOr(config.theme, "system"),
    autosave: boolOr(config.autosave_enabled, true),
    translatedCaptions: boolOr(config.allow_translated_captions, false),
    smartPacing: boolOr(objectOf(config.smart_pacing).enabled, false),
    gpu: boolOr(objectOf(config.gpu_acceleration).enabled, false),
    faceTracking: textOr(config.face_tracking_mode, "mediapipe"),
  };
}

// "Save preferences" writes these keys as the form shows them (the language
// in use with them), whatever the user changed: what is shown is what is
// stored. The other members of smart pacing and GPU stay as stored.
export function preferencesConfig(config: AppConfig, form: PreferencesForm, language: string): AppConfig {
  return writeInto(config, {
    theme: form.theme,
    ui_language: language,
    autosave_enabled: form.autosave,
    allow_translated_captions: form.translatedCaptions,
    smart_pacing: { enabled: form.smartPacing },
    gpu_acceleration: { enabled: form.gpu },
    face_tracking_mode: form.faceTracking,
  });
}

// The language's autosave owns the language alone.
export const languageConfig = (config: AppConfig, language: string): AppConfig => writeInto(config, { ui_language: language });

// Member names of the stored providers, for the Advanced tab; no values.
export function providerNames(config: AppConfig): string[] {
  return Object.keys(objectOf(config.ai_providers));
}
