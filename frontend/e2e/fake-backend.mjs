#!/usr/bin/env node
// Stand-in for the backend service: serves the built interface and answers
// the API from fixtures and from its areas (stand-in/areas.mjs), whose jobs
// move on a clock that tests advance. Failures, delays and hangs can be
// switched on through the environment or at run time through /__control, so
// tests and a newcomer's run can both use it.
//
// Usage and environment: the USAGE text below (also `--help`).
//
// POST /__control takes any of: {"fail": {"POST /api/config": 500 or
// {"status": 400, "error": "text", "times": 2}} (with "times", only that
// many requests fail), "lose": {"DELETE /api/sessions/*/clips/*": "cut"}
// (the next such request is carried out and its answer lost: "cut" drops
// the connection in the middle of the answer, "hang" never answers, a status such as 503 answers that
// status, "wrong-shape" answers 200 with {"ok": true}; {"as": "cut",
// "times": 2} loses that many; "*" stands for one part of the path;
// "advanceMs" moves the clock once the work is done and "then" applies a
// control body after the loss, e.g. {"as": "cut", "advanceMs": 30000, "then":
// {"down": true}}; {"as": 503, "thenFail": "GET /api/x"} also fails the next
// such read once),
// "hang": ["/api/x"], "delayMs": 300, "slow": {"GET /api/sessions/*/clips": 12000}
// (such requests, or with a bare path every method of it, its preflight
// included, are answered only after that many real milliseconds; 0 ends it),
// "down": true|false, "restart": true (jobs under way end as a restart
// ends them), "config": {...}, "jobs": [Job, ...],
// "answers": {"GET /api/update/state": {...}}} and the areas' own keys;
// POST /__control/advance {"ms": 1000} moves the clock; POST /__control/reset
// restores the start state; GET /__control/requests lists what was asked
// (with each body, parsed when it is JSON, when it came and was answered
// (`at`, `answeredAt`: ms since the start; `arrivedAt`: when it came as
// wall-clock ms with their fraction, the clock a page's
// `performance.timeOrigin + performance.now()` reads), the status answered, the error
// that ended a failed answer, `held` where a hang rule held it, and `cut` where the connection was cut by an
// outage) and GET /__control/config the
// stored settings object. GET /__media/sample.mp4 and /__media/frame.jpg?t=S&w=PX
// serve the sample media (with ranges); a rendered clip's own video is the
// sample cut to its span (stand-in/library.mjs).
import { createReadStream, existsSync, readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, isAbsolute, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { areas } from "./stand-in/areas.mjs";
import { corsHeaders as corsFor, lossRule, readBody, sendFileWithRanges } from "./stand-in/http.mjs";
import { createJobs } from "./stand-in/jobs.mjs";
import { sampleFrame, sampleVideo } from "./stand-in/media.mjs";
import { createStateWriter, readState, stateFilePath } from "./stand-in/stateFile.mjs";
import { runMaintenance } from "./stand-in/update.mjs";

const here = dirname(fileURLToPath(import.meta.url));

// Paths as the reader can type them where the usage is printed: from the
// working folder when they lie below it, else in full.
function fromWorkingFolder(file) {
  const path = relative(process.cwd(), file);
  return path === "" || isAbsolute(path) || path === ".." || path.startsWith(`..${sep}`) ? file : path;
}
const self = `node ${fromWorkingFolder(fileURLToPath(import.meta.url))}`;
const pad = " ".repeat(self.length + 3);

const USAGE = `Stand-in for the Quorvel backend service (a test fake, not the real service).

Usage:
  ${self} [--port 47391] [--host 127.0.0.1]
${pad}[--dist ${fromWorkingFolder(join(here, "..", "dist"))}] [--gallery DIR] [--realtime]
  ${self} --apply-update | --update-health-failed |
${pad}--verify-file FILE SHA256   (the shell's maintenance runs)
  ${self} --help

Environment:
  FAKE_BACKEND_FAIL="GET /api/config=500,/api/sessions=502"
  FAKE_BACKEND_DELAY_MS=300   FAKE_BACKEND_HANG="/api/sessions"
  FAKE_BACKEND_CONFIG_READS="503,no-object"
                              the first reads of the settings fail in turn: an
                              HTTP status, no-object, null, list, html, hang, held
  FAKE_BACKEND_DOWN=1         every /api/ request has its connection cut, as a
                              browser sees a backend that is not running
  FAKE_BACKEND_REALTIME=1     the clock follows real time, as --realtime
                              (scripts/run.sh uses it)
  FAKE_BACKEND_MEDIA_DIR      where the sample media is kept
  ZKPT_APP_DIR                the shell data folder, where the stand-in keeps what
                              lasts across starts: its state (stand-in-state.json:
                              settings, jobs, sessions), its sample media
                              (stand-in-media/) and its default output folder
                              (output/)
`;

if (process.argv.includes("--help") || process.argv.includes("-h")) {
  process.stdout.write(USAGE);
  process.exit(0);
}

// The shell also runs the backend program for maintenance (applying an
// update, checking a download); those runs do their work and end.
const maintenance = runMaintenance(process.argv.slice(2));
if (maintenance !== null) process.exit(maintenance);

// Anything else on the command line must be one of the options above, each
// with its value: a mistyped one ends the run with the usage instead of
// serving on the backend's port as if nothing was asked.
function readOptions(args) {
  let values;
  try {
    ({ values } = parseArgs({
      args,
      strict: true,
      allowPositionals: false,
      options: { port: { type: "string" }, host: { type: "string" }, dist: { type: "string" }, gallery: { type: "string" }, realtime: { type: "boolean" } },
    }));
  } catch (error) {
    return { error: error.message };
  }
  const portText = values.port ?? process.env.PORT ?? "47391";
  if (!/^\d{1,5}$/.test(portText) || Number(portText) > 65535) return { error: `The port must be a number from 0 to 65535, not "${portText}".` };
  for (const name of ["host", "dist", "gallery"]) {
    if (values[name] !== undefined && values[name].trim() === "") return { error: `Option '--${name}' needs a value.` };
  }
  return { values, port: Number(portText) };
}

const options = readOptions(process.argv.slice(2));
if (options.error) {
  process.stderr.write(`fake-backend: ${options.error}\n\n${USAGE}`);
  process.exit(2);
}

const port = options.port;
const host = options.values.host ?? "127.0.0.1";
const distDir = resolve(options.values.dist ?? join(here, "..", "dist"));
const galleryDir = options.values.gallery ? resolve(options.values.gallery) : "";
const fixtures = JSON.parse(readFileSync(join(here, "fixtures.json"), "utf8"));

const realtime = options.values.realtime === true || process.env.FAKE_BACKEND_REALTIME === "1";

// A rule matches "METHOD /path" or just "/path" (any method).
function parseRules(text) {
  const rules = new Map();
  for (const entry of (text ?? "").split(",").map((s) => s.trim()).filter(Boolean)) {
    const [key, value] = entry.split("=");
    rules.set(key.trim(), value === undefined ? true : Number(value));
  }
  return rules;
}


const initialState = () => {
  // `epoch` is the wall time at clock zero: the present in real time, a fixed
  // day on a test's clock.
  const clock = { now: 0, epoch: realtime ? Date.now() : Date.UTC(2026, 0, 1) };
  const jobs = createJobs(clock);
  jobs.replace(structuredClone(fixtures.jobs));
  const fresh = {
    fail: parseRules(process.env.FAKE_BACKEND_FAIL),
    lose: new Map(),
    hang: parseRules(process.env.FAKE_BACKEND_HANG),
    slow: new Map(),
    delayMs: Number(process.env.FAKE_BACKEND_DELAY_MS ?? 0),
    down: process.env.FAKE_BACKEND_DOWN === "1",
    config: structuredClone(fixtures.config),
    clock,
    jobs,
    answers: new Map(),
    requests: [],
    areas: Object.fromEntries(areas.map((area) => [area.name, area.initialState?.(structuredClone(fixtures)) ?? {}])),
  };
  for (const area of areas) area.seed?.(fresh);
  return fresh;
};

// Kept across starts when the shell names its data folder (stand-in/stateFile.mjs).
const keptAreas = areas.filter((area) => area.kept).map((area) => area.name);
const stateFile = stateFilePath();
const saveState = createStateWriter(stateFile);
const snapshot = () => ({
  version: 1,
  config: state.config,
  jobs: state.jobs.all,
  areas: Object.fromEntries(keptAreas.map((name) => [name, state.areas[name]])),
});

function restoredState() {
  const fresh = initialState();
  const saved = readState(stateFile, keptAreas);
  if (!saved) return fresh;
  fresh.config = saved.config;
  fresh.jobs.restore(saved.jobs);
  for (const [name, area] of Object.entries(saved.areas)) fresh.areas[name] = area;
  for (const area of areas) area.restored?.(fresh.areas[area.name], fresh);
  return fresh;
}

let state = restoredState();

function ruleFor(rules, method, path) {
  return rules.get(`${method} ${path}`) ?? rules.get(path) ?? rules.get("*");
}

// A failure given {"times": n} answers n requests, then is gone.
function spendRule(rules, rule) {
  if (typeof rule !== "object" || typeof rule.times !== "number") return;
  rule.times -= 1;
  if (rule.times > 0) return;
  for (const [key, value] of rules) if (value === rule) rules.delete(key);
}

const CONTENT_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".ttf": "font/ttf",
  ".otf": "font/otf",
  ".woff2": "font/woff2",
  ".txt": "text/plain; charset=utf-8",
  ".md": "text/markdown; charset=utf-8",
};

function corsHeaders(req) {
  return corsFor(req, port);
}

function sendJson(req, res, status, body) {
  sendJsonText(req, res, status, body === undefined ? "" : JSON.stringify(body));
}

function sendJsonText(req, res, status, text) {
  res.writeHead(status, { ...corsHeaders(req), "Content-Type": "application/json", "Cache-Control": "no-store" });
  res.end(text);
}

function serveFile(res, root, relative) {
  const base = resolve(root);
  const target = resolve(base, "." + decodeURIComponent(relative));
  if (target !== base && !target.startsWith(base + sep)) return false;
  let file = target;
  if (!existsSync(file) || statSync(file).isDirectory()) {
    file = join(target, "index.html");
    if (!existsSync(file)) return false;
  }
  res.writeHead(200, { "Content-Type": CONTENT_TYPES[extname(file)] ?? "application/octet-stream" });
  createReadStream(file).pipe(res);
  return true;
}

async function handleControl(req, res, path) {
  if (req.method === "GET" && path === "/__control/requests") return sendJson(req, res, 200, state.requests);
  if (req.method === "GET" && path === "/__control/config") return sendJson(req, res, 200, state.config);
  if (req.method !== "POST") return sendJson(req, res, 405, { error: "POST only" });
  if (path === "/__control/reset") {
    for (const socket of lostAnswers.splice(0)) socket.destroy();
    state = initialState();
    return sendJson(req, res, 200, { ok: true });
  }
  const body = JSON.parse((await readBody(req)) || "{}");
  if (path === "/__control/advance") {
    advanceClock(Number(body.ms) || 0);
    return sendJson(req, res, 200, { now: state.clock.now });
  }
  applyControl(body, req, res, path);
  return sendJson(req, res, 200, { ok: true });
}

// What a control body asks for: from a test's POST /__control, or from a
// loss rule's "then" once the work of the request it loses is done.
function applyControl(body, req, res, path) {
  if (body.fail) for (const [key, status] of Object.entries(body.fail)) state.fail.set(key, status);
  if (body.lose) for (const [key, how] of Object.entries(body.lose)) setLoss(key, how);
  if (body.hang) for (const key of body.hang) state.hang.set(key, true);
  if (body.slow) {
    for (const [key, ms] of Object.entries(body.slow)) {
      if (Number(ms) > 0) state.slow.set(key, slowRule(key, Number(ms)));
      else state.slow.delete(key);
    }
  }
  if (typeof body.delayMs === "number") state.delayMs = body.delayMs;
  if (typeof body.down === "boolean") state.down = body.down;
  // A backend that stops takes the requests it has not answered with it: a
  // held or slow answer does not outlive the outage.
  if (state.down) {
    for (const [pending, record] of unanswered) {
      record.cut = true;
      pending.destroy();
    }
  }
  // The backend stops and comes back as a restart in its data folder leaves it.
  if (body.restart === true) {
    state.jobs.restore([...state.jobs.all]);
    for (const area of areas) area.restored?.(state.areas[area.name], state);
  }
  if (body.config) state.config = body.config;
  if (Array.isArray(body.jobs)) state.jobs.replace(body.jobs);
  // Kept as text: a test's answer may be tens of megabytes, and writing it out
  // again for every poll would hold up every other request behind it.
  if (body.answers) for (const [key, answer] of Object.entries(body.answers)) state.answers.set(key, JSON.stringify(answer));
  for (const area of areas) area.control?.(body, context(req, res, "POST", path, "", null, area));
}

// ---- answers lost after the work was done ----

function setLoss(key, given) {
  const rule = lossRule(key, given);
  if (rule) state.lose.set(key, rule);
}

function takeLoss(method, path) {
  for (const [key, rule] of state.lose) {
    if (rule.method !== method || !rule.path.test(path)) continue;
    rule.times -= 1;
    if (rule.times <= 0) state.lose.delete(key);
    if (rule.thenFail) state.fail.set(readAfterLoss(rule.thenFail, path), { status: 503, error: "Service unavailable", times: 1 });
    return rule;
  }
  return null;
}

// The read that fails after a lost answer: each "*" in its path stands for
// the lost request's own part at that place (the login it finished).
function readAfterLoss(rule, lostPath) {
  const [method, pattern] = rule.split(" ");
  const parts = lostPath.split("/");
  return `${method} ${pattern
    .split("/")
    .map((part, at) => (part === "*" ? parts[at] : part))
    .join("/")}`;
}

// Connections whose answer is never coming, ended at a reset.
const lostAnswers = [];

// The answer a route gives when its answer is to be lost: the work is done,
// what reaches the page is not its answer.
function losingSend(req, res, rule, record, path) {
  const { how } = rule;
  const lose = () => {
    record.lost = String(how);
    // The answer starts and the connection drops in its middle: a connection
    // dropped before any answer is one a browser may send the request on
    // again by itself.
    if (how === "cut") {
      res.writeHead(200, { ...corsHeaders(req), "Content-Type": "application/json", "Content-Length": "4096" });
      return res.write("{", () => req.socket.destroy());
    }
    // Never answered, outage or not: the page gives up on it by its own clock.
    if (how === "hang") {
      unanswered.delete(res);
      return void lostAnswers.push(req.socket);
    }
    if (how === "wrong-shape") return sendJson(req, res, 200, { ok: true });
    return sendJson(req, res, how, { error: "Service unavailable" });
  };
  return () => {
    if (rule.advanceMs > 0) advanceClock(rule.advanceMs);
    lose();
    // An outage the rule brings does not take this answer with it.
    unanswered.delete(res);
    if (rule.then) applyControl(rule.then, req, res, path);
  };
}

function advanceClock(ms) {
  state.clock.now += ms;
  state.jobs.tick();
  for (const area of areas) area.advance?.(ms, { state, area: state.areas[area.name], jobs: state.jobs, clock: state.clock, fixtures, port });
  saveState(snapshot());
}

function parseJson(text) {
  if (text === "") return null;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function context(req, res, method, path, body, match, area) {
  return {
    req,
    res,
    method,
    path,
    url: new URL(req.url ?? "/", "http://stand-in"),
    match,
    body,
    json: parseJson(body),
    state,
    area: area ? state.areas[area.name] : undefined,
    jobs: state.jobs,
    clock: state.clock,
    fixtures,
    port,
    send: (status, value) => sendJson(req, res, status, value),
    sendFile: (file, contentType, headers = {}) => sendFileWithRanges(req, res, file, contentType, { ...corsHeaders(req), ...headers }),
  };
}

function findRoute(method, path) {
  for (const area of areas) {
    for (const route of area.routes ?? []) {
      if (route.method !== method && !(route.method === "GET" && method === "HEAD")) continue;
      if (typeof route.path === "string" ? route.path === path : route.path.test(path)) {
        return { area, route, match: typeof route.path === "string" ? [path] : route.path.exec(path) };
      }
    }
  }
  return null;
}

// A backend busy with other work: a "slow" rule holds the answer for its
// time, with the work done after it (the request's `slow` says how long).
// "METHOD /path" or "/path" (every method); "*" stands for one part of it.
function slowRule(key, ms) {
  const [first, second] = String(key).split(" ");
  const [method, pattern] = second === undefined ? [null, first] : [first, second];
  const escaped = pattern.split("*").map((part) => part.replace(/[.+?^${}()|[\]\\]/g, "\\$&"));
  return { method, path: new RegExp(`^${escaped.join("[^/]+")}$`), ms };
}

function slowFor(method, path) {
  for (const rule of state.slow.values()) if ((rule.method === null || rule.method === method) && rule.path.test(path)) return rule.ms;
  return 0;
}

async function answerSlowly(record, method, path) {
  const ms = slowFor(method, path);
  if (!(ms > 0)) return;
  record.slow = ms;
  await new Promise((r) => setTimeout(r, ms));
}

// API answers still being made (held, hung, slow or streaming), with what
// was recorded of their requests.
const unanswered = new Map();
const started = performance.now();
const sinceStart = () => Math.round(performance.now() - started);

async function handleApi(req, res, method, path) {
  // Times are real milliseconds since the stand-in started, so a test that
  // sees a page give up on a request can tell a slow answer from a late ask.
  const record = {
    method,
    path: req.url,
    origin: req.headers.origin ?? null,
    contentType: req.headers["content-type"] ?? null,
    at: sinceStart(),
    arrivedAt: performance.timeOrigin + performance.now(),
  };
  if (req.headers.range) record.range = req.headers.range;
  state.requests.push(record);
  // What was answered, so a test that sees a request fail can say why.
  res.once("finish", () => Object.assign(record, { status: res.statusCode, answeredAt: sinceStart() }));
  if (state.down) {
    record.cut = true;
    req.socket.destroy();
    return;
  }
  unanswered.set(res, record);
  res.once("close", () => {
    unanswered.delete(res);
    if (!res.writableFinished) record.closedAt = sinceStart();
  });
  const body = method === "POST" || method === "DELETE" ? await readBody(req) : "";
  if (body !== "") record.body = parseJson(body) ?? body;
  // Never answered, and nothing done: unlike a lost answer, the work
  // never happens.
  if (ruleFor(state.hang, method, path)) {
    record.held = true;
    return;
  }
  if (state.delayMs > 0) await new Promise((r) => setTimeout(r, state.delayMs));
  await answerSlowly(record, method, path);
  const failure = ruleFor(state.fail, method, path);
  if (failure) {
    spendRule(state.fail, failure);
    const status = typeof failure === "number" ? failure : (failure.status ?? 500);
    const error = typeof failure === "object" && failure.error ? failure.error : `Fake backend failure for ${method} ${path}`;
    return sendJson(req, res, status, { error });
  }
  const override = state.answers.get(`${method} ${path}`);
  if (override !== undefined) return sendJsonText(req, res, 200, override);
  // Reads of the settings are the settings area's, which can be told to fail them.
  if (path === "/api/config") {
    if (method === "POST") {
      const sent = body === "" ? null : JSON.parse(body);
      if (!sent || typeof sent.config !== "object" || sent.config === null || Array.isArray(sent.config)) {
        return sendJson(req, res, 400, { error: "The settings must be sent as an object named config." });
      }
      state.config = sent.config;
      const loss = takeLoss(method, path);
      if (loss !== null) return losingSend(req, res, loss, record)();
      return sendJson(req, res, 200, { ok: true });
    }
  }
  const found = findRoute(method, path);
  const loss = takeLoss(method, path);
  if (found) {
    const ctx = context(req, res, method, path, body, found.match, found.area);
    if (loss !== null) ctx.send = losingSend(req, res, loss, record, path);
    try {
      return await found.route.handle(ctx);
    } catch (error) {
      record.error = String(error?.message ?? error);
      throw error;
    }
  }
  // The jobs' own answers can be lost too, once the work is done.
  const reply = loss !== null ? losingSend(req, res, loss, record, path) : (status, value) => sendJson(req, res, status, value);
  if (method === "GET" && path === "/api/jobs/active") {
    return reply(200, { jobs: state.jobs.all.filter((job) => ["queued", "running"].includes(job.status)) });
  }
  const cancel = /^\/api\/jobs\/([^/]+)\/cancel$/.exec(path);
  if (method === "POST" && cancel) {
    const job = state.jobs.cancel(decodeURIComponent(cancel[1]));
    return job ? reply(200, { ok: true, job }) : reply(404, { error: "Job not found" });
  }
  if (method === "GET" && path.startsWith("/api/jobs/")) {
    const job = state.jobs.find(decodeURIComponent(path.slice("/api/jobs/".length)));
    return job ? reply(200, job) : reply(404, { error: "Job not found" });
  }
  if (method === "GET" && path === "/api/license/support-log") {
    res.writeHead(200, { ...corsHeaders(req), "Content-Type": "text/plain; charset=utf-8", "Cache-Control": "no-store" });
    return res.end(fixtures.supportLog);
  }
  if (method === "POST" && path === "/api/shutdown") {
    sendJson(req, res, 200, { ok: true });
    res.on("finish", () => setTimeout(() => process.exit(0), 20));
    return;
  }
  if (method === "POST" && path === "/api/echo") {
    return sendJson(req, res, 200, { body: body === "" ? null : JSON.parse(body) });
  }
  const answer = fixtures[`${method} ${path}`];
  if (answer !== undefined) return sendJson(req, res, 200, answer);
  return sendJson(req, res, 404, { error: `No fixture for ${method} ${path}` });
}

const server = createServer(async (req, res) => {
  try {
    const url = new URL(req.url ?? "/", `http://${req.headers.host ?? "127.0.0.1"}`);
    const method = req.method ?? "GET";
    const path = url.pathname;
    if (method === "OPTIONS") {
      // A preflight a slow rule holds is recorded, so a test can tell it came.
      if (path.startsWith("/api/") && slowFor(method, path) > 0) {
        const record = { method, path: req.url, origin: req.headers.origin ?? null, at: sinceStart(), arrivedAt: performance.timeOrigin + performance.now() };
        state.requests.push(record);
        res.once("finish", () => Object.assign(record, { status: res.statusCode, answeredAt: sinceStart() }));
        await answerSlowly(record, method, path);
      }
      res.writeHead(204, { ...corsHeaders(req), "Access-Control-Max-Age": "600" });
      return res.end();
    }
    if (path.startsWith("/__control")) {
      await handleControl(req, res, path);
      return saveState(snapshot());
    }
    // The sample media itself, for players and pictures that tests set up.
    if (path === "/__media/sample.mp4") return sendFileWithRanges(req, res, await sampleVideo(), "video/mp4", corsHeaders(req));
    if (path === "/__media/frame.jpg") {
      return sendFileWithRanges(req, res, await sampleFrame(url.searchParams.get("t"), url.searchParams.get("w") ?? 640), "image/jpeg", corsHeaders(req));
    }
    if (path.startsWith("/api/")) {
      await handleApi(req, res, method, path);
      return saveState(snapshot());
    }
    if (method !== "GET" && method !== "HEAD") return sendJson(req, res, 405, { error: "Method not allowed" });
    if (galleryDir && path.startsWith("/__gallery/")) {
      if (serveFile(res, galleryDir, path.slice("/__gallery".length))) return;
    } else if (serveFile(res, distDir, path)) {
      return;
    } else if (!extname(path) && serveFile(res, distDir, "/index.html")) {
      return; // page locations such as /youtube-login load the same document
    }
    res.writeHead(404, { "Content-Type": "text/plain" });
    res.end("Not found");
  } catch (error) {
    sendJson(req, res, 500, { error: String(error) });
  }
});

server.on("upgrade", (req, socket) => {
  socket.on("error", () => {});
  for (const area of areas) if (area.upgrade?.(req, socket, { state, clock: state.clock, port })) return;
  socket.end("HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n");
});

if (realtime) setInterval(() => advanceClock(250), 250).unref();

// A test's request context keeps its connection between steps, and on a busy
// machine a step (building a test's answer of tens of megabytes) can sit idle
// past Node's five seconds: a connection the stand-in closes just as the test
// starts writing on it fails that request ("write EPIPE").
server.keepAliveTimeout = 10 * 60_000;

server.listen(port, host, () => {
  console.log(`fake backend listening on http://${host}:${port} (dist: ${distDir})`);
});
for (const signal of ["SIGINT", "SIGTERM"]) process.on(signal, () => server.close(() => process.exit(0)));
