// Settings the backend keeps outside the config object: the output folder's
// state, source cookies, media storage, AI provider checks, the web backup
// session, runtime diagnostics, the tools and the support bundle.
import { accessSync, constants, existsSync, mkdirSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { isAbsolute, join } from "node:path";
import { corsHeaders } from "./http.mjs";
import { dataFolder } from "./stateFile.mjs";

export const name = "settings";

const GB = 1024 ** 3;

const DEFAULT_REPORT = {
  host: {
    cpu_percent: 18.5,
    cpu_cores: 8,
    memory: { used_bytes: Math.round(6.4 * GB), total_bytes: 16 * GB, percent: 40 },
    disk: { used_bytes: 212 * GB, total_bytes: 512 * GB, percent: 41.4 },
  },
  quorvel: { active_jobs: 0, running_jobs: 0, backend_revision: "stand-in", backend_uptime_seconds: 93_600, current_job: null },
  media_processes: { ffmpeg: 0 },
  storage: { enabled: false, reachable: false, pending_deletions: 0 },
  ingress: { quorvel_tunnel_service_active: false, public: { healthy: false } },
  maintenance: { last_success_at: null, freed_bytes: 0, last_error: null },
};

const GEMINI_MODELS = ["gemini-3.5-flash", "gemini-3.5-pro"];

// The ways the next reads of the settings go wrong, one entry per read, in
// order: an HTTP status ("503"), "no-object" ({"ok": true}), "null"
// ({"config": null}), "list" ({"config": []}), "html" (a web page),
// "hang" (no answer ever) or "held" (answered when the control says so).
export const CONFIG_READ_FAULTS = ["no-object", "null", "list", "html", "hang", "held"];

function configReadFaults(text) {
  return String(text ?? "")
    .split(",")
    .map((entry) => entry.trim())
    .filter((entry) => CONFIG_READ_FAULTS.includes(entry) || /^[1-5]\d\d$/.test(entry));
}

export function initialState(fixtures) {
  return {
    // FAKE_BACKEND_CONFIG_READS="503,no-object" at start, or
    // POST /__control {"settings": {"configReads": [...]}} later.
    configReads: configReadFaults(process.env.FAKE_BACKEND_CONFIG_READS),
    heldConfigReads: [],
    // In the shell data folder when there is one: the temporary folder the
    // shell hands the backend is emptied at every start.
    defaultOutput: dataFolder() ? join(dataFolder(), "output") : join(tmpdir(), "quorvel-output"),
    cookies: { saved: false, cookie_count: 0, signed_in: false },
    storage: { mode: "local", account_id: "", bucket: "", public_base_url: "", region: "auto", retention_days: 7, endpoint: "", secret_configured: false, managed_by_environment: false },
    gemini: { enabled: false, available: true, model: "", cookie: "" },
    report: structuredClone(DEFAULT_REPORT),
  };
}

function folderState(folder) {
  const exists = existsSync(folder) && statSync(folder).isDirectory();
  let writable = false;
  if (exists) {
    try {
      accessSync(folder, constants.W_OK);
      writable = true;
    } catch {
      writable = false;
    }
  }
  return { exists, writable };
}

function cookieCount(text) {
  return text.split("\n").filter((line) => line.trim() !== "" && !line.startsWith("#")).length;
}

const mask = (text) => (text.length <= 4 ? "••••" : `${text.slice(0, 4)}••••`);

function geminiStatus(gemini) {
  return {
    enabled: gemini.enabled,
    available: gemini.available,
    ...(gemini.available ? {} : { problem: "engine not bundled" }),
    detail: gemini.enabled ? "Backup on: used when the API key path fails." : "Backup off.",
    has_cookie: gemini.cookie !== "",
    cookie_hint: gemini.cookie ? mask(gemini.cookie) : "",
    model_options: GEMINI_MODELS,
    default_model: GEMINI_MODELS[0],
  };
}

function storageAnswer(storage) {
  const { access_key_id, secret_access_key, ...shown } = storage;
  return {
    ...shown,
    ...(access_key_id ? { access_key_id_hint: mask(access_key_id) } : {}),
    ...(shown.mode === "r2" ? { maintenance: { pending_deletions: 0, orphan_grace_days: 7, orphan_candidates: 0 } } : {}),
  };
}

function r2Problem(body) {
  if (!body || body.mode !== "r2") return null;
  if (!body.account_id) return "Enter the Cloudflare account id.";
  if (!body.bucket) return "Enter the R2 bucket name.";
  return null;
}

// A key starting with "bad" stands for one the provider rejects.
const rejectedKey = (key) => typeof key === "string" && key.startsWith("bad");

function answerConfigRead(fault, { req, res, state, port, send }) {
  if (/^\d+$/.test(fault)) return send(Number(fault), { error: `Stand-in settings read failure (HTTP ${fault})` });
  if (fault === "no-object") return send(200, { ok: true });
  if (fault === "null") return send(200, { config: null });
  if (fault === "list") return send(200, { config: [] });
  if (fault === "html") {
    res.writeHead(200, { ...corsHeaders(req, port), "Content-Type": "text/html; charset=utf-8" });
    return res.end("<!doctype html><title>Gateway</title><p>Please wait</p>");
  }
  return send(200, { config: state.config });
}

export const routes = [
  {
    method: "GET",
    path: "/api/config",
    handle: (context) => {
      const { area, state, send } = context;
      const fault = area.configReads.shift();
      if (fault === undefined) return send(200, { config: state.config });
      if (fault === "hang") return undefined;
      if (fault === "held") {
        area.heldConfigReads.push(context);
        return undefined;
      }
      return answerConfigRead(fault, context);
    },
  },
  {
    method: "GET",
    path: "/api/output-folder",
    handle: ({ area, state, send }) => {
      mkdirSync(area.defaultOutput, { recursive: true });
      const chosen = typeof state.config.output_dir === "string" ? state.config.output_dir : "";
      const current = isAbsolute(chosen) ? chosen : area.defaultOutput;
      send(200, { current, default: area.defaultOutput, ...folderState(current) });
    },
  },
  { method: "GET", path: "/api/cookies", handle: ({ area, send }) => send(200, area.cookies) },
  {
    method: "POST",
    path: "/api/cookies",
    handle: ({ area, json, send }) => {
      const count = cookieCount(String(json?.content ?? ""));
      if (count === 0) return send(400, { error: "That file holds no cookies." });
      area.cookies = { saved: true, cookie_count: count, signed_in: /LOGIN_INFO|SAPISID/.test(json.content) };
      send(200, { ok: true });
    },
  },
  { method: "POST", path: "/api/cookies/login", handle: ({ send }) => send(200, { browser: "Chromium" }) },
  {
    method: "POST",
    path: "/api/cookies/login/finish",
    handle: ({ area, send }) => {
      area.cookies = { saved: true, cookie_count: 24, signed_in: true };
      send(200, { cookie_count: 24 });
    },
  },
  { method: "GET", path: "/api/storage", handle: ({ area, send }) => send(200, storageAnswer(area.storage)) },
  {
    method: "POST",
    path: "/api/storage",
    handle: ({ area, json, send }) => {
      if (area.storage.managed_by_environment) return send(409, { error: "Storage is managed by the environment." });
      if (json?.mode === "local") {
        area.storage = { ...area.storage, mode: "local" };
        return send(200, storageAnswer(area.storage));
      }
      const problem = r2Problem(json);
      if (problem || json?.mode !== "r2") return send(400, { error: problem ?? "Unknown storage mode." });
      const next = { ...area.storage, ...json, mode: "r2" };
      next.access_key_id = json.access_key_id || area.storage.access_key_id || "";
      next.secret_configured = Boolean(json.secret_access_key) || area.storage.secret_configured;
      delete next.secret_access_key;
      next.endpoint = `https://${json.account_id}.r2.cloudflarestorage.com`;
      area.storage = next;
      send(200, storageAnswer(area.storage));
    },
  },
  {
    method: "POST",
    path: "/api/storage/test",
    handle: ({ json, send }) => {
      const problem = r2Problem(json);
      if (problem) return send(400, { error: problem });
      send(200, { cors_ok: String(json?.public_base_url ?? "").startsWith("https://") });
    },
  },
  {
    method: "POST",
    path: "/api/ai/models",
    handle: ({ json, send }) => {
      if (rejectedKey(json?.api_key)) return send(401, { error: "Incorrect API key provided (401)." });
      const openAi = /api\.openai\.com/i.test(String(json?.base_url ?? ""));
      send(200, { models: openAi ? ["tts-1", "tts-1-hd", "gpt-4o-mini"] : ["gemini-3.5-flash", "gemini-3.5-pro"] });
    },
  },
  {
    method: "POST",
    path: "/api/ai/tts/preflight",
    handle: ({ json, send }) => {
      if (!json?.api_key) return send(200, { ok: false, model: "", error: "The speech provider needs a key first." });
      if (rejectedKey(json.api_key)) return send(200, { ok: false, model: json.model ?? "", error: "The speech provider turned this key down." });
      send(200, { ok: true, model: json.model || "tts-1" });
    },
  },
  { method: "GET", path: "/api/gemini-web/status", handle: ({ area, send }) => send(200, geminiStatus(area.gemini)) },
  {
    method: "POST",
    path: "/api/gemini-web/session",
    handle: ({ area, json, send }) => {
      area.gemini.enabled = json?.enabled === true;
      area.gemini.model = String(json?.model ?? "");
      if (typeof json?.cookie === "string" && json.cookie.trim()) area.gemini.cookie = json.cookie.trim();
      send(200, geminiStatus(area.gemini));
    },
  },
  {
    method: "POST",
    path: "/api/gemini-web/session/clear",
    handle: ({ area, send }) => {
      area.gemini.cookie = "";
      area.gemini.enabled = false;
      send(200, geminiStatus(area.gemini));
    },
  },
  {
    method: "POST",
    path: "/api/gemini-web/test",
    handle: ({ area, send }) =>
      area.gemini.available
        ? send(200, { ok: true, detail: `The web endpoint answered with ${area.gemini.model || GEMINI_MODELS[0]}.`, models: GEMINI_MODELS })
        : send(503, { error: "The Gemini web engine is not bundled." }),
  },
  {
    method: "GET",
    path: "/api/diagnostics",
    handle: ({ area, jobs, send }) => {
      const active = jobs.all.filter((job) => job.status === "queued" || job.status === "running");
      const report = structuredClone(area.report);
      report.quorvel = { ...report.quorvel, active_jobs: active.length, running_jobs: active.filter((job) => job.status === "running").length };
      send(200, report);
    },
  },
  {
    method: "GET",
    path: "/api/diagnostics/bundle",
    handle: ({ area, state, sendFile }) => {
      const file = join(tmpdir(), `quorvel-stand-in-bundle-${process.pid}.json`);
      const { api_key, ai_providers, ...config } = state.config;
      writeFileSync(file, JSON.stringify({ diagnostics: area.report, dependencies: state.areas.home.dependencies, config }, null, 2));
      sendFile(file, "application/json", { "Content-Disposition": 'attachment; filename="quorvel-support-bundle.json"' });
    },
  },
];

// POST /__control {"settings": {"report": {...}, "dependencies": {...},
// "storage": {...}, "geminiAvailable": false, "cookies": {...},
// "configReads": ["503", ...], "releaseConfigReads": true}}; the tools
// themselves are the launcher area's.
export function control(body, { area, state }) {
  const given = body.settings;
  if (!given || typeof given !== "object") return;
  if (Array.isArray(given.configReads)) area.configReads = configReadFaults(given.configReads.join(","));
  if (given.releaseConfigReads === true) {
    for (const held of area.heldConfigReads.splice(0)) if (!held.res.writableEnded) answerConfigRead("ok", { ...held, state });
  }
  if (given.report) area.report = structuredClone(given.report);
  if (given.dependencies) state.areas.home.dependencies = structuredClone(given.dependencies);
  if (given.storage) area.storage = { ...area.storage, ...structuredClone(given.storage) };
  if (given.cookies) area.cookies = structuredClone(given.cookies);
  if (typeof given.geminiAvailable === "boolean") area.gemini.available = given.geminiAvailable;
}
