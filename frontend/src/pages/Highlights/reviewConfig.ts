import { idOf, textOf } from "../../services/readers";
import type { AppConfig } from "../../services/records";

// The hook voice needs a key before "Text + voice" can be chosen.
export function hookVoiceKeyBlank(config: AppConfig): boolean {
  const providers = config.ai_providers;
  const entry = providers && typeof providers === "object" ? (providers as Record<string, unknown>).hook_maker : undefined;
  const key = entry && typeof entry === "object" ? (entry as Record<string, unknown>).api_key : undefined;
  return typeof key !== "string" || key.trim() === "";
}

// A configured value goes to the backend as text, a number written out; one
// that reads as neither counts as not configured.
export function configText(config: AppConfig, key: string, fallback: string): string {
  const value = config[key];
  return textOf(value) ?? (typeof value === "number" ? idOf(value) : undefined) ?? fallback;
}
