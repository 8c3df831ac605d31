import { MessageError, said } from "../i18n/message";
import { NotSent } from "./commandRule";
import type { AppConfig } from "./records";

// A named snapshot of the look of a channel: caption style, reframe recipe and
// watermark. Kept in the config's `creator_profiles` list.
export interface CreatorProfile {
  id: string;
  name: string;
  updated_at: string;
  settings: Record<string, unknown>;
}

export const PROFILE_KEYS = [
  "caption_template",
  "caption_position_preset",
  "caption_custom_position",
  "caption_alignment",
  "caption_style_scale",
  "caption_font_name",
  "caption_font_style",
  "caption_font_color",
  "caption_highlight_color",
  "caption_box_color",
  "caption_box_radius",
  "caption_box_pad_h",
  "caption_box_pad_v",
  "caption_voice_bump_scale",
  "caption_word_spacing",
  "caption_line_spacing",
  "caption_karaoke_mode",
  "caption_text_case",
  "reframe_mode",
  "centered_background",
  "face_tracking_mode",
  "smart_pacing",
  "watermark",
  "credit_watermark",
] as const;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// One level deep, so a later edit of a nested object in the config cannot
// reach into a stored profile (and the other way round).
function copyValue(value: unknown): unknown {
  if (Array.isArray(value)) return [...value];
  if (isObject(value)) return { ...value };
  return value;
}

function copyProfileKeys(source: Record<string, unknown>, target: Record<string, unknown>): void {
  for (const key of PROFILE_KEYS) {
    if (!(key in source) || source[key] === undefined) continue;
    target[key] = copyValue(source[key]);
  }
}

export function profileSlug(name: string): string {
  const slug = name
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
  return slug || "profile";
}

function isProfile(value: unknown): value is CreatorProfile {
  return isObject(value) && typeof value.id === "string" && typeof value.name === "string" && isObject(value.settings);
}

export function listProfiles(config: AppConfig | null | undefined): CreatorProfile[] {
  const stored = config?.creator_profiles;
  return Array.isArray(stored) ? stored.filter(isProfile) : [];
}

export function makeProfile(name: string, config: AppConfig, id?: string, now: Date = new Date()): CreatorProfile {
  const trimmed = name.trim();
  const settings: Record<string, unknown> = {};
  copyProfileKeys(config, settings);
  return {
    id: id ?? `${profileSlug(trimmed)}-${now.getTime().toString(36)}`,
    name: trimmed,
    updated_at: now.toISOString(),
    settings,
  };
}

export function applyProfile(config: AppConfig, profile: CreatorProfile): AppConfig {
  const next: AppConfig = { ...config, active_creator_profile: profile.id };
  copyProfileKeys(profile.settings, next);
  return next;
}

// The profile actions name a profile by its id and act on it as the
// settings read just before the save hold it, since another window may have
// updated or deleted it since this page read them. One that is no longer
// there is neither made again nor made active: nothing is sent, and the page
// says so and shows the stored list.
export const PROFILE_GONE = "ui.creatorProfileGone";

export function storedProfile(config: AppConfig, id: string): CreatorProfile {
  const found = listProfiles(config).find((entry) => entry.id === id);
  if (!found) throw new NotSent(new MessageError(said(PROFILE_GONE)));
  return found;
}

// The configs that the profile actions save. Each starts from the listed
// (valid) profiles, so broken entries are dropped by the next save.

// A new profile goes last; made again from the same press (its id and time
// fixed when it was asked for), it takes its own place instead of a second.
export function withNewProfile(config: AppConfig, profile: CreatorProfile): AppConfig {
  const listed = listProfiles(config);
  const profiles = listed.some((entry) => entry.id === profile.id)
    ? listed.map((entry) => (entry.id === profile.id ? profile : entry))
    : [...listed, profile];
  return { ...config, creator_profiles: profiles, active_creator_profile: profile.id };
}

// The stored profile's settings, as stored now, and it becomes active.
export function applyStoredProfile(config: AppConfig, id: string): AppConfig {
  return applyProfile(config, storedProfile(config, id));
}

// The entry takes the new snapshot in place of the profile keys it held;
// members of the entry and of its settings that are no profile keys stay.
function updatedEntry(entry: CreatorProfile, fresh: CreatorProfile): CreatorProfile {
  const settings: Record<string, unknown> = { ...entry.settings };
  for (const key of PROFILE_KEYS) delete settings[key];
  return { ...entry, updated_at: fresh.updated_at, settings: { ...settings, ...fresh.settings } };
}

// The stored entry keeps its id, name and place, and takes a snapshot of the
// settings as stored now.
export function withUpdatedProfile(config: AppConfig, id: string, now: Date = new Date()): AppConfig {
  const entry = storedProfile(config, id);
  const fresh = makeProfile(entry.name, config, id, now);
  return {
    ...config,
    creator_profiles: listProfiles(config).map((listed) => (listed === entry ? updatedEntry(listed, fresh) : listed)),
    active_creator_profile: id,
  };
}

export function withoutProfile(config: AppConfig, id: string): AppConfig {
  storedProfile(config, id);
  return {
    ...config,
    creator_profiles: listProfiles(config).filter((entry) => entry.id !== id),
    active_creator_profile: config.active_creator_profile === id ? "" : config.active_creator_profile,
  };
}

export function activeProfileId(config: AppConfig | null | undefined): string {
  const id = config?.active_creator_profile;
  return typeof id === "string" ? id : "";
}
