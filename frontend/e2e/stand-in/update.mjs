// The backend's update service as a state machine on the stand-in's clock:
// check, download with progress, verify, cancel, prepare the install, and the
// maintenance runs the desktop shell makes while it installs (apply, verify a
// file, report a failed start). A real update changes what is installed and
// must survive the backend's restarts, so when the shell says where its data
// folder is (ZKPT_APP_DIR) the service keeps its record in a file there; a
// plain test run keeps it in memory.
//
// POST /__control {"update": {...}} takes:
//   offer      what the update server publishes: {version, changelog,
//              runtime_changed, wire_bytes, download_size, mode ("helper" or
//              "shell"), healthy (false: the new version never answers
//              healthy)}, or null for nothing newer
//   state      jump to a state code (READY gives a finished download)
//   disk, superseding, error_code, reason   sent as given in the state
import { createHash } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { mediaDir } from "./media.mjs";

export const name = "update";

const MB = 1024 * 1024;
// Download speed and verification time on the stand-in's clock.
export const BYTES_PER_SECOND = 8 * MB;
export const VERIFY_MS = 1000;
const RECORD_FILE = "stand-in-update.json";

export const DEFAULT_OFFER = {
  version: "0.3.0",
  changelog: ["Faster highlight search on long videos.", "Caption styles keep their fonts after a restart."],
  runtime_changed: true,
  wire_bytes: 48 * MB,
  download_size: null,
  mode: "helper",
  healthy: true,
};


function recordPath(env = process.env) {
  return env.ZKPT_APP_DIR ? join(env.ZKPT_APP_DIR, RECORD_FILE) : null;
}

function readRecord(file) {
  if (!file || !existsSync(file)) return null;
  try {
    const parsed = JSON.parse(readFileSync(file, "utf8"));
    return parsed && typeof parsed === "object" ? parsed : null;
  } catch {
    return null;
  }
}

function writeRecord(file, record) {
  if (!file) return;
  const temporary = `${file}.part`;
  writeFileSync(temporary, JSON.stringify(record, null, 2));
  renameSync(temporary, file);
}

// What lasts across restarts: the installed version, the one before it, the
// offer, where the service stands, and the install the shell was handed.
function freshRecord(fixtures) {
  return {
    installed: fixtures["GET /api/health"]?.version ?? "0.0.0",
    installedHealthy: true,
    previous: null,
    offer: structuredClone(DEFAULT_OFFER),
    phase: "NO_UPDATE",
    target: null,
    downloaded: 0,
    prepared: null,
    healthReports: [],
    extra: {},
  };
}

export function initialState(fixtures) {
  const file = recordPath();
  const record = { ...freshRecord(fixtures), ...(readRecord(file) ?? {}) };
  return { file, record, downloadStartedAt: null, verifyStartedAt: null, fixtures };
}

function save(area) {
  writeRecord(area.file, area.record);
}

const totalOf = (record) => record.offer?.wire_bytes ?? 0;

export function updateState(area) {
  const { record } = area;
  const target = record.phase === "NO_UPDATE" ? null : record.target;
  const total = totalOf(record);
  const downloading = record.phase === "DOWNLOADING" || record.phase === "VERIFYING" || record.phase === "READY";
  const downloaded = downloading ? record.downloaded : 0;
  return {
    state: record.phase,
    current_version: record.installed,
    target_version: target,
    changelog: target && record.offer ? record.offer.changelog : [],
    runtime_changed: Boolean(target && record.offer?.runtime_changed),
    download_size: target ? (record.offer?.download_size ?? null) : null,
    wire_bytes: target ? total : null,
    progress: {
      downloaded,
      total: downloading ? total : null,
      percent: downloading && total > 0 ? Math.round((downloaded / total) * 1000) / 10 : null,
    },
    disk: target ? { ok: true, required: "96.0 MB", available: "118.4 GB" } : null,
    superseding: null,
    error_code: null,
    reason: null,
    ...record.extra,
  };
}

function offerIsNewer(record) {
  return Boolean(record.offer?.version) && record.offer.version !== record.installed;
}

function check(area) {
  const { record } = area;
  if (["DOWNLOADING", "VERIFYING", "READY"].includes(record.phase)) return;
  if (offerIsNewer(record)) {
    record.phase = "AVAILABLE";
    record.target = record.offer.version;
  } else {
    record.phase = "NO_UPDATE";
    record.target = null;
  }
  record.extra = {};
  save(area);
}

function startDownload(area, clock) {
  const { record } = area;
  if (!["AVAILABLE", "FAILED"].includes(record.phase) || !offerIsNewer(record)) return false;
  record.phase = "DOWNLOADING";
  record.target = record.offer.version;
  record.downloaded = 0;
  area.downloadStartedAt = clock.now;
  save(area);
  return true;
}

function cancel(area) {
  const { record } = area;
  if (record.phase !== "DOWNLOADING" && record.phase !== "VERIFYING") return;
  record.phase = "AVAILABLE";
  record.downloaded = 0;
  area.downloadStartedAt = null;
  area.verifyStartedAt = null;
  save(area);
}

function finishDownload(area) {
  const { record } = area;
  record.phase = "READY";
  record.downloaded = totalOf(record);
  save(area);
}

export function advance(_ms, { area, clock }) {
  const { record } = area;
  if (record.phase === "DOWNLOADING") {
    // A download that was running when the backend restarted goes on from
    // where the record left it.
    if (area.downloadStartedAt === null) area.downloadStartedAt = clock.now - (record.downloaded / BYTES_PER_SECOND) * 1000;
    const total = totalOf(record);
    record.downloaded = Math.min(total, Math.floor(((clock.now - area.downloadStartedAt) / 1000) * BYTES_PER_SECOND));
    if (record.downloaded >= total) {
      record.phase = "VERIFYING";
      area.verifyStartedAt = clock.now;
      save(area);
    }
  }
  if (record.phase === "VERIFYING") {
    area.verifyStartedAt ??= clock.now;
    if (clock.now - area.verifyStartedAt >= VERIFY_MS) finishDownload(area);
  }
}

// The installer the shell runs in its "shell" mode: a script that notes its
// arguments beside itself and ends, so the shell's side can be followed.
function writeInstaller(version) {
  mkdirSync(mediaDir, { recursive: true });
  const path = join(mediaDir, `quorvel-setup-${version}.sh`);
  writeFileSync(path, `#!/bin/sh\nprintf '%s\\n' "$@" > "$0.args"\n`);
  chmodSync(path, 0o755);
  return { path, sha256: createHash("sha256").update(readFileSync(path)).digest("hex") };
}

let preparedCount = 0;

function prepareInstall(area) {
  const { record } = area;
  if (record.phase !== "READY" || !record.offer) return { mode: "none" };
  preparedCount += 1;
  const updateId = `stand-in-${record.target}-${Date.now().toString(36)}-${preparedCount}`;
  record.prepared = { version: record.target, healthy: record.offer.healthy !== false, update_id: updateId };
  save(area);
  if (record.offer.mode === "shell") {
    const installer = writeInstaller(record.target);
    return { mode: "shell", installer: installer.path, installer_sha256: installer.sha256, update_id: updateId };
  }
  return { mode: record.offer.mode ?? "helper", installer: null, installer_sha256: null, update_id: updateId };
}

const answerState = (area, send) => send(200, updateState(area));

export const routes = [
  { method: "GET", path: "/api/update/state", handle: ({ area, send }) => answerState(area, send) },
  {
    method: "POST",
    path: "/api/update/check",
    handle: ({ area, send }) => {
      check(area);
      answerState(area, send);
    },
  },
  {
    method: "POST",
    path: "/api/update/download",
    handle: ({ area, clock, send }) => {
      if (!startDownload(area, clock)) return send(409, { error: "There is no update to download." });
      answerState(area, send);
    },
  },
  {
    method: "POST",
    path: "/api/update/cancel",
    handle: ({ area, send }) => {
      cancel(area);
      answerState(area, send);
    },
  },
  { method: "POST", path: "/api/update/prepare-install", handle: ({ area, send }) => send(200, prepareInstall(area)) },
  {
    method: "POST",
    path: "/api/update/health",
    handle: ({ area, req, json, send }) => {
      const { record } = area;
      record.healthReports.push({ ok: json?.ok === true, origin: req.headers.origin ?? null });
      if (json?.ok === true && record.phase === "HEALTH_CHECK") record.phase = "INSTALLED";
      save(area);
      send(200, { ok: true });
    },
  },
  {
    // A new version that never comes up answers without the runtime it runs on.
    method: "GET",
    path: "/api/health",
    handle: ({ area, fixtures, send }) => {
      if (!area.record.installedHealthy) return send(503, { status: "starting", version: area.record.installed });
      send(200, { ...fixtures["GET /api/health"], version: area.record.installed });
    },
  },
  {
    method: "GET",
    path: "/api/version",
    handle: ({ area, send }) => send(200, { version: area.record.installed }),
  },
];

export function control(body, { area }) {
  const given = body.update;
  if (!given || typeof given !== "object") return;
  const { record } = area;
  if ("offer" in given) record.offer = given.offer === null ? null : { ...structuredClone(DEFAULT_OFFER), ...given.offer };
  if (typeof given.state === "string") {
    record.phase = given.state;
    record.target = record.offer?.version ?? null;
    record.downloaded = given.state === "READY" ? totalOf(record) : 0;
    area.downloadStartedAt = null;
    area.verifyStartedAt = null;
  }
  for (const key of ["disk", "superseding", "error_code", "reason"]) {
    if (key in given) record.extra[key] = given[key];
  }
  save(area);
}

// The maintenance runs the desktop shell makes with the backend program.
// Answers the exit code, or null when the arguments ask for none of them.
export function runMaintenance(args, env = process.env, dataDir = process.cwd()) {
  // The stand-in's own options may come first (a wrapper script adds them).
  const verify = args.indexOf("--verify-file");
  if (verify >= 0) {
    const [file, expected] = args.slice(verify + 1);
    try {
      return createHash("sha256").update(readFileSync(file)).digest("hex") === expected ? 0 : 1;
    } catch {
      return 1;
    }
  }
  const step = args.find((arg) => arg === "--apply-update" || arg === "--update-health-failed");
  if (!step) return null;
  const file = recordPath(env) ?? join(dataDir, RECORD_FILE);
  const record = readRecord(file);
  if (!record) return 1;
  if (step === "--apply-update") {
    if (!record.prepared) return 1;
    record.previous = { version: record.installed, healthy: record.installedHealthy };
    record.installed = record.prepared.version;
    record.installedHealthy = record.prepared.healthy;
    record.phase = "HEALTH_CHECK";
    // The update replaces the shell too, so the next start of the shell is
    // asked to prove itself with its startup signal.
    const updates = join(env.ZKPT_APP_DIR ?? dataDir, "updates");
    mkdirSync(updates, { recursive: true });
    writeFileSync(join(updates, "shell-update.txt"), `${record.prepared.update_id}\n`);
    record.marker = record.prepared.update_id;
    record.prepared = null;
  } else if (record.previous) {
    // The old version comes back whole, and no start may vouch for the update.
    const marker = join(env.ZKPT_APP_DIR ?? dataDir, "updates", "shell-update.txt");
    if (record.marker && existsSync(marker) && readFileSync(marker, "utf8").trim() === record.marker) rmSync(marker);
    record.marker = null;
    record.installed = record.previous.version;
    record.installedHealthy = record.previous.healthy;
    record.previous = null;
    record.phase = "ROLLBACK";
  }
  record.downloaded = 0;
  writeRecord(file, record);
  return 0;
}
