import type { AppConfig, GeminiWebStatus } from "../../services/records";
import { numberOf, textOf } from "../../services/readers";
import { flagOf, isMissing } from "../../services/pageReaders";
import { writeInto } from "../../services/sendBack";

export const GEMINI_API_HOST = "generativelanguage.googleapis.com";
export const OPENAI_API_HOST = "api.openai.com";
export const DEFAULT_PROVIDER_ENDPOINT = `https://${GEMINI_API_HOST}/v1beta/openai/`;
export const GEMINI_KEY_PAGE = "https://aistudio.google.com/app/apikey";
export const DEFAULT_HIGHLIGHT_MODEL = "gemini-3.5-flash";
export const DEFAULT_GEMINI_TTS_MODEL = "gemini-3.1-flash-tts-preview";
export const DEFAULT_OPENAI_TTS_MODEL = "tts-1";
export const OPENAI_TTS_MODELS = ["tts-1", "tts-1-hd"];
export const ENGINE_DEFAULT_MODEL = "__engine_default__";

function hostOf(address: string): string | null {
  const trimmed = address.trim();
  const withScheme = /^https?:\/\//i.test(trimmed) ? trimmed : `https://${trimmed}`;
  try {
    return new URL(withScheme).hostname.toLowerCase();
  } catch {
    return null;
  }
}

export function isOpenAiHost(address: string): boolean {
  return hostOf(address) === OPENAI_API_HOST;
}

export function isGeminiApiHost(address: string): boolean {
  const host = hostOf(address);
  return host !== null && (host === GEMINI_API_HOST || host.endsWith(`.${GEMINI_API_HOST}`));
}

// The app's own backend answers on this port; models fetched from it would
// never be an AI provider's. Written case as typed, as users paste it.
export function isBackendAddress(baseUrl: string): boolean {
  return /^https?:\/\/(127\.0\.0\.1|localhost):47391(\W|$)/.test(baseUrl.trim());
}

export interface AiForm {
  highlightBaseUrl: string;
  highlightKey: string;
  highlightModel: string;
  temperature: number;
  hookBaseUrl: string;
  hookKey: string;
  hookModel: string;
  geminiEnabled: boolean;
  geminiModel: string;
}

function objectOf(value: unknown): Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

const present = (value: unknown) => !isMissing(value);
// A stored value that is not text shows as an empty field, and is saved so.
const text = (value: unknown) => textOf(value) ?? "";

export function defaultHookModel(baseUrl: string): string {
  if (isOpenAiHost(baseUrl)) return DEFAULT_OPENAI_TTS_MODEL;
  if (isGeminiApiHost(baseUrl)) return DEFAULT_GEMINI_TTS_MODEL;
  return "";
}

export function aiFormFromConfig(config: AppConfig): AiForm {
  const providers = objectOf(config.ai_providers);
  const finder = objectOf(providers.highlight_finder);
  const hook = objectOf(providers.hook_maker);
  const gemini = objectOf(config.gemini_web);
  const highlightBaseUrl = present(finder.base_url)
    ? text(finder.base_url)
    : present(config.base_url)
      ? text(config.base_url)
      : DEFAULT_PROVIDER_ENDPOINT;
  const highlightModel = present(finder.model)
    ? text(finder.model)
    : present(config.model)
      ? text(config.model)
      : DEFAULT_HIGHLIGHT_MODEL;
  const hookBaseUrl = present(hook.base_url) ? text(hook.base_url) : DEFAULT_PROVIDER_ENDPOINT;
  const storedHookModel = present(hook.model) ? text(hook.model) : "";
  const temperature = numberOf(config.temperature) ?? Number.NaN;
  return {
    highlightBaseUrl,
    highlightKey: present(finder.api_key) ? text(finder.api_key) : "",
    highlightModel,
    temperature: Number.isFinite(temperature) ? temperature : 1,
    hookBaseUrl,
    hookKey: present(hook.api_key) ? text(hook.api_key) : "",
    hookModel: storedHookModel !== "" ? storedHookModel : defaultHookModel(hookBaseUrl),
    geminiEnabled: flagOf(gemini.enabled) ?? false,
    geminiModel: textOf(gemini.model) ?? "",
  };
}

export function clampTemperature(value: number): number {
  return Number.isFinite(value) ? Math.min(2, Math.max(0, value)) : 1;
}

// An emptied field counts as 0, as the number input reports it.
export function temperatureFromInput(value: string): number {
  return value.trim() === "" ? 0 : Number(value);
}

// The saves of the two provider cards write their card's keys as the form
// shows them into the settings as they are stored; the other members of
// `ai_providers` and of each provider's entry stay.
export function highlightFinderConfig(config: AppConfig, form: AiForm): AppConfig {
  return writeInto(config, {
    base_url: form.highlightBaseUrl,
    api_key: form.highlightKey,
    model: form.highlightModel,
    temperature: clampTemperature(form.temperature),
    ai_providers: {
      highlight_finder: {
        base_url: form.highlightBaseUrl.trim() || DEFAULT_PROVIDER_ENDPOINT,
        api_key: form.highlightKey,
        model: form.highlightModel.trim() || DEFAULT_HIGHLIGHT_MODEL,
      },
    },
  });
}

export function hookTtsNeedsModel(form: Pick<AiForm, "hookBaseUrl" | "hookModel">): boolean {
  const url = form.hookBaseUrl;
  return url !== "" && !isOpenAiHost(url) && !isGeminiApiHost(url) && form.hookModel.trim() === "";
}

export function hookTtsConfig(config: AppConfig, form: AiForm): AppConfig {
  return writeInto(config, {
    tts_model: form.hookModel,
    ai_providers: { hook_maker: { base_url: form.hookBaseUrl, api_key: form.hookKey, model: form.hookModel } },
  });
}

export function clearedKeyConfig(config: AppConfig, which: "highlight" | "hook"): AppConfig {
  if (which === "highlight") {
    const finder = { base_url: DEFAULT_PROVIDER_ENDPOINT, api_key: "", model: DEFAULT_HIGHLIGHT_MODEL };
    return writeInto(config, { ...finder, ai_providers: { highlight_finder: finder } });
  }
  const hook = { base_url: DEFAULT_PROVIDER_ENDPOINT, api_key: "", model: DEFAULT_GEMINI_TTS_MODEL };
  return writeInto(config, { tts_model: hook.model, ai_providers: { hook_maker: hook } });
}

export function geminiWebConfig(config: AppConfig, enabled: boolean, model: string): AppConfig {
  return writeInto(config, { gemini_web: { enabled, model } });
}

// What an edit of the Hook TTS address does to the model; `clearList` when
// the fetched models belong to another provider now.
export function hookBaseUrlEdit(baseUrl: string, model: string): { model: string; clearList: boolean } {
  const openAiModel = OPENAI_TTS_MODELS.includes(model);
  if (!isOpenAiHost(baseUrl) && !isGeminiApiHost(baseUrl) && openAiModel) return { model: "", clearList: true };
  if (isGeminiApiHost(baseUrl) && (openAiModel || model.trim() === "")) {
    return { model: DEFAULT_GEMINI_TTS_MODEL, clearList: true };
  }
  return { model, clearList: false };
}

export type HookHostKind = "openai" | "gemini" | "custom";

export function hookHostKind(baseUrl: string): HookHostKind {
  if (isOpenAiHost(baseUrl)) return "openai";
  if (isGeminiApiHost(baseUrl)) return "gemini";
  return "custom";
}

export function geminiModelOptions(status: GeminiWebStatus | null, model: string): string[] {
  const offered = Array.isArray(status?.model_options) ? status.model_options.filter((m) => typeof m === "string") : [];
  return model !== "" && !offered.includes(model) ? [model, ...offered] : offered;
}

// Whether a status read after a Gemini web command whose answer was lost
// shows it stored: the switch as sent, and cookies when some were sent.
export function geminiWebSaved(status: Pick<GeminiWebStatus, "enabled" | "has_cookie">, enabled: boolean, cookieSent: boolean): boolean {
  return status.enabled === enabled && (!cookieSent || status.has_cookie === true);
}

export function geminiWebCleared(status: Pick<GeminiWebStatus, "enabled" | "has_cookie">): boolean {
  return status.enabled !== true && status.has_cookie !== true;
}
