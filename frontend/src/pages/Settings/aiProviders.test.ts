import { describe, expect, it } from "vitest";
import { differences } from "../../test/openRecords";
import {
  geminiWebSaved,
  geminiWebCleared,
  aiFormFromConfig,
  clearedKeyConfig,
  DEFAULT_GEMINI_TTS_MODEL,
  DEFAULT_HIGHLIGHT_MODEL,
  DEFAULT_PROVIDER_ENDPOINT,
  geminiModelOptions,
  geminiWebConfig,
  highlightFinderConfig,
  hookBaseUrlEdit,
  hookTtsConfig,
  hookTtsNeedsModel,
  isBackendAddress,
  isGeminiApiHost,
  isOpenAiHost,
  temperatureFromInput,
  type AiForm,
} from "./aiProviders";
import type { GeminiWebStatus } from "../../services/records";
import { ODD_VALUES } from "../../test/oddValues";

describe("host tests", () => {
  it.each([
    ["https://api.openai.com/v1", true, false],
    ["api.openai.com", true, false],
    ["  HTTPS://API.OPENAI.COM/v1 ", true, false],
    ["https://api.openai.com.evil.example/v1", false, false],
    ["https://generativelanguage.googleapis.com/v1beta/openai/", false, true],
    ["https://eu.generativelanguage.googleapis.com/x", false, true],
    ["https://xgenerativelanguage.googleapis.com/", false, false],
    ["http://localhost:20128/v1", false, false],
    ["http://[bad", false, false],
    ["", false, false],
  ])("%j: OpenAI %j, Gemini %j", (address, openAi, gemini) => {
    expect(isOpenAiHost(address)).toBe(openAi);
    expect(isGeminiApiHost(address)).toBe(gemini);
  });
});

describe("the backend's own port is no provider", () => {
  it.each([
    ["http://localhost:47391", true],
    ["http://127.0.0.1:47391/v1", true],
    ["https://localhost:47391?x", true],
    ["  http://localhost:47391/  ", true],
    ["http://localhost:473910", false],
    ["http://localhost:47392", false],
    ["HTTP://localhost:47391", false],
    ["http://LOCALHOST:47391", false],
    ["http://example.com:47391", false],
    ["localhost:47391", false],
  ])("%j refused: %j", (address, refused) => {
    expect(isBackendAddress(address)).toBe(refused);
  });
});

describe("seeding the form from the config", () => {
  it.each([
    [
      "nothing stored gives the defaults",
      {},
      { highlightBaseUrl: DEFAULT_PROVIDER_ENDPOINT, highlightKey: "", highlightModel: DEFAULT_HIGHLIGHT_MODEL, temperature: 1, hookBaseUrl: DEFAULT_PROVIDER_ENDPOINT, hookKey: "", hookModel: DEFAULT_GEMINI_TTS_MODEL, geminiEnabled: false, geminiModel: "" },
    ],
    [
      "the provider object wins over the top-level copies, and the top-level key is never read",
      { base_url: "http://top", api_key: "top-key", model: "top-model", temperature: 0.3, ai_providers: { highlight_finder: { base_url: "", model: "m" } } },
      { highlightBaseUrl: "", highlightKey: "", highlightModel: "m", temperature: 0.3 },
    ],
    [
      "the top-level copies fill in a missing provider object",
      { base_url: "http://top", model: "top-model", ai_providers: { highlight_finder: { base_url: null } } },
      { highlightBaseUrl: "http://top", highlightModel: "top-model" },
    ],
    [
      "an OpenAI speech address without a model defaults to tts-1",
      { ai_providers: { hook_maker: { base_url: "https://api.openai.com/v1", api_key: "k", model: "" } } },
      { hookBaseUrl: "https://api.openai.com/v1", hookKey: "k", hookModel: "tts-1" },
    ],
    [
      "a custom gateway without a model stays without one",
      { ai_providers: { hook_maker: { base_url: "http://gw.local/v1" } } },
      { hookModel: "" },
    ],
    [
      "the web backup",
      { gemini_web: { enabled: true, model: "pro" }, temperature: "hot" },
      { geminiEnabled: true, geminiModel: "pro", temperature: 1 },
    ],
  ])("%s", (_label, config, expected) => {
    expect(aiFormFromConfig(config)).toMatchObject(expected);
  });
});

const form = (overrides: Partial<AiForm> = {}): AiForm => ({
  ...aiFormFromConfig({}),
  ...overrides,
});

describe("saving the Highlight Finder", () => {
  it.each([
    [{ temperature: 3 }, 2],
    [{ temperature: -1 }, 0],
    [{ temperature: temperatureFromInput("") }, 0],
    [{ temperature: temperatureFromInput("0.7") }, 0.7],
    [{ temperature: Number.NaN }, 1],
  ])("temperature %j is saved as %j", (overrides, saved) => {
    expect(highlightFinderConfig({}, form(overrides)).temperature).toBe(saved);
  });

  it("fills blanks in the provider object and keeps the typed text at the top level", () => {
    const saved = highlightFinderConfig(
      { ai_providers: { hook_maker: { api_key: "hook" }, other: 1 }, theme: "dark" },
      form({ highlightBaseUrl: "  ", highlightKey: " key ", highlightModel: " " }),
    );
    expect(saved).toMatchObject({
      theme: "dark",
      base_url: "  ",
      api_key: " key ",
      model: " ",
      ai_providers: {
        hook_maker: { api_key: "hook" },
        other: 1,
        highlight_finder: { base_url: DEFAULT_PROVIDER_ENDPOINT, api_key: " key ", model: DEFAULT_HIGHLIGHT_MODEL },
      },
    });
  });
});

describe("saving Hook TTS", () => {
  it.each([
    ["a custom gateway without a model", "http://gw.local/v1", "  ", true],
    ["a custom gateway with a model", "http://gw.local/v1", "voice-1", false],
    ["an empty address without a model", "", "", false],
    ["the OpenAI address without a model", "https://api.openai.com/v1", "", false],
    ["the Gemini address without a model", DEFAULT_PROVIDER_ENDPOINT, "", false],
  ])("%s is refused: %j", (_label, hookBaseUrl, hookModel, refused) => {
    expect(hookTtsNeedsModel({ hookBaseUrl, hookModel })).toBe(refused);
  });

  it("writes the speech provider and tts_model, leaving the finder alone", () => {
    const saved = hookTtsConfig(
      { ai_providers: { highlight_finder: { api_key: "hf" } } },
      form({ hookBaseUrl: "http://gw", hookKey: "k", hookModel: "v" }),
    );
    expect(saved).toEqual({
      tts_model: "v",
      ai_providers: { highlight_finder: { api_key: "hf" }, hook_maker: { base_url: "http://gw", api_key: "k", model: "v" } },
    });
  });
});

describe("editing the Hook TTS address", () => {
  it.each([
    ["OpenAI to a custom gateway drops tts-1", "http://gw.local/v1", "tts-1", { model: "", clearList: true }],
    ["a custom gateway keeps its own model", "http://gw.local/v1", "voice", { model: "voice", clearList: false }],
    ["to Gemini with no model takes the Gemini default", DEFAULT_PROVIDER_ENDPOINT, "", { model: DEFAULT_GEMINI_TTS_MODEL, clearList: true }],
    ["to Gemini from tts-1-hd takes the Gemini default", DEFAULT_PROVIDER_ENDPOINT, "tts-1-hd", { model: DEFAULT_GEMINI_TTS_MODEL, clearList: true }],
    ["to Gemini keeps a chosen Gemini model", DEFAULT_PROVIDER_ENDPOINT, "g-voice", { model: "g-voice", clearList: false }],
    ["to OpenAI changes nothing", "https://api.openai.com/v1", "", { model: "", clearList: false }],
  ])("%s", (_label, url, model, expected) => {
    expect(hookBaseUrlEdit(url, model)).toEqual(expected);
  });
});

describe("clearing a key", () => {
  it.each([
    [
      "highlight",
      { base_url: "http://custom", api_key: "k", model: "m", temperature: 0.2, ai_providers: { hook_maker: { api_key: "h" } } },
      {
        base_url: DEFAULT_PROVIDER_ENDPOINT,
        api_key: "",
        model: DEFAULT_HIGHLIGHT_MODEL,
        temperature: 0.2,
        ai_providers: { hook_maker: { api_key: "h" }, highlight_finder: { base_url: DEFAULT_PROVIDER_ENDPOINT, api_key: "", model: DEFAULT_HIGHLIGHT_MODEL } },
      },
    ],
    [
      "hook",
      { tts_model: "tts-1", ai_providers: { hook_maker: { base_url: "https://api.openai.com/v1", api_key: "h", model: "tts-1" } } },
      {
        tts_model: DEFAULT_GEMINI_TTS_MODEL,
        ai_providers: { hook_maker: { base_url: DEFAULT_PROVIDER_ENDPOINT, api_key: "", model: DEFAULT_GEMINI_TTS_MODEL } },
      },
    ],
  ] as const)("%s", (which, config, expected) => {
    expect(clearedKeyConfig(config, which)).toEqual(expected);
  });
});

describe("web backup model options", () => {
  const status = { model_options: ["flash", "pro"] } as GeminiWebStatus;
  it.each([
    [status, "", ["flash", "pro"]],
    [status, "pro", ["flash", "pro"]],
    [status, "retired", ["retired", "flash", "pro"]],
    [null, "kept", ["kept"]],
    [null, "", []],
  ])("%j with %j", (given, model, options) => {
    expect(geminiModelOptions(given, model)).toEqual(options);
  });
});

// Each stored member the AI cards read, tried with each odd value: the form
// shows only what reads as its kind, and a save stores its card's members
// as the form shows them, each of its kind, and nothing else changed.
describe("stored AI settings with values of other kinds", () => {
  const stored = {
    temperature: 0.4,
    base_url: "http://top",
    api_key: "k",
    model: "top",
    ai_providers: {
      highlight_finder: { base_url: "http://hf", api_key: "k", model: "m" },
      hook_maker: { base_url: "http://gw", api_key: "hk", model: "v" },
    },
    tts_model: "v",
    gemini_web: { enabled: true, model: "pro" },
  };
  const paths: Array<[string, (value: unknown) => Record<string, unknown>]> = [
    ["temperature", (value) => ({ ...stored, temperature: value })],
    ["highlight_finder.base_url", (value) => ({ ...stored, ai_providers: { ...stored.ai_providers, highlight_finder: { ...stored.ai_providers.highlight_finder, base_url: value } } })],
    ["highlight_finder.model", (value) => ({ ...stored, ai_providers: { ...stored.ai_providers, highlight_finder: { ...stored.ai_providers.highlight_finder, model: value } } })],
    ["hook_maker.api_key", (value) => ({ ...stored, ai_providers: { ...stored.ai_providers, hook_maker: { ...stored.ai_providers.hook_maker, api_key: value } } })],
    ["gemini_web.enabled", (value) => ({ ...stored, gemini_web: { ...stored.gemini_web, enabled: value } })],
    ["gemini_web.model", (value) => ({ ...stored, gemini_web: { ...stored.gemini_web, model: value } })],
  ];
  const cases = paths.flatMap(([path, config]) => ODD_VALUES.map(([name, value]) => [path, name, config(value)] as const));
  const entry = (provider: string) => ["base_url", "api_key", "model"].map((member) => `ai_providers.${provider}.${member}`);
  it.each(cases)("%s as %s", (_path, _name, config) => {
    const read = aiFormFromConfig(config);
    for (const field of ["highlightBaseUrl", "highlightKey", "highlightModel", "hookBaseUrl", "hookKey", "hookModel", "geminiModel"] as const) {
      expect(typeof read[field]).toBe("string");
    }
    expect(typeof read.geminiEnabled).toBe("boolean");
    expect(Number.isFinite(read.temperature)).toBe(true);
    const saves: Array<[Record<string, unknown>, string[]]> = [
      [highlightFinderConfig(config, read), ["temperature", "base_url", "api_key", "model", ...entry("highlight_finder")]],
      [hookTtsConfig(config, read), ["tts_model", ...entry("hook_maker")]],
      [geminiWebConfig(config, read.geminiEnabled, read.geminiModel), ["gemini_web.enabled", "gemini_web.model"]],
    ];
    for (const [saved, owned] of saves) {
      for (const [path, [, value]] of differences(config, saved)) {
        expect(owned).toContain(path);
        expect(["string", "number", "boolean"]).toContain(typeof value);
      }
    }
  });

  it.each<[string, unknown, number]>([
    ["a temperature written as text reads as its number", "0.7", 0.7],
    ["one that is no number reads as the default", "hot", 1],
  ])("%s", (_name, temperature, read) => {
    expect(aiFormFromConfig({ temperature }).temperature).toBe(read);
  });

  it("the web backup choice is written as the form shows it, the rest of the record as it came", () => {
    const config = { gemini_web: { enabled: 0, model: "pro", cookie_hint: { kept: 1 } } };
    expect(geminiWebConfig(config, true, "pro")).toEqual({ gemini_web: { enabled: true, model: "pro", cookie_hint: { kept: 1 } } });
    expect(geminiWebConfig(config, false, "flash")).toEqual({ gemini_web: { enabled: false, model: "flash", cookie_hint: { kept: 1 } } });
  });
});

describe("a Gemini web command whose answer was lost, against the status read after it", () => {
  it.each<[string, { enabled: boolean; has_cookie: boolean }, boolean, boolean, boolean]>([
    ["switched on as sent, with the cookies sent", { enabled: true, has_cookie: true }, true, true, true],
    ["switched on, but no cookies stored", { enabled: true, has_cookie: false }, true, true, false],
    ["switched on without cookies sent", { enabled: true, has_cookie: false }, true, false, true],
    ["still off", { enabled: false, has_cookie: false }, true, false, false],
    ["switched off as sent", { enabled: false, has_cookie: true }, false, false, true],
  ])("saved: %s", (_name, status, enabled, cookieSent, saved) => {
    expect(geminiWebSaved(status, enabled, cookieSent)).toBe(saved);
  });

  it.each<[{ enabled: boolean; has_cookie: boolean }, boolean]>([
    [{ enabled: false, has_cookie: false }, true],
    [{ enabled: false, has_cookie: true }, false],
    [{ enabled: true, has_cookie: false }, false],
  ])("removed: %o", (status, cleared) => {
    expect(geminiWebCleared(status)).toBe(cleared);
  });
});
