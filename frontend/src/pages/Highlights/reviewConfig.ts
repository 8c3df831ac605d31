import type { AppConfig } from "../../services/records";

// The hook voice needs a key before "Text + voice" can be chosen.
export function hookVoiceKeyBlank(config: AppConfig): boolean {
  const providers = config.ai_providers;
  const entry = providers && typeof providers === "object" ? (providers as Record<string, unknown>).hook_maker : undefined;
  const key = entry && typeof entry === "object" ? (entry as Record<string, unknown>).api_key : undefined;
  return typeof key !== "string" || key.trim() === "";
}

// A configured value goes to the backend as text, whatever its stored type.
export function configText(config: AppConfig, key: string, fallback: string): string {
  const value = config[key];
  return value === undefined || value === null ? fallback : String(value);
}
