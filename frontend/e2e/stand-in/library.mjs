// The clip library's part of the stand-in backend: clip lists, clip and
// thumbnail files cut from the sample video (served with ranges), clip
// deletion and thumbnail regeneration, the YouTube Studio accounts with their
// login sessions (whose screen is an RFB server behind a WebSocket), and
// publish jobs that walk through their steps.
import { connect } from "node:net";
import { lossRule } from "./http.mjs";
import { clipCut, clipPicture } from "./media.mjs";
import { findSession, putSession } from "./sessions.mjs";
import { showRenderedClips } from "./sessionRecords.mjs";
import { acceptWebSocket, frame, readFrames } from "./websocket.mjs";
import { startRfbServer } from "../rfb-server.mjs";

export const name = "library";

const CLIP_SECONDS = 4;

const DEMO_ID = "2024-06-12_library-demo";
const DEMO_TITLES = ["The hook that started it all", "Why the second take worked", "Audience question: the editing setup"];

function demoClip(at) {
  return {
    index: at + 1,
    title: DEMO_TITLES[at],
    video_url: `/api/library/media/clip-${at}.mp4`,
    thumbnail_url: `/api/library/media/thumb-${at}.jpg`,
    thumbnail_fallback_url: `/api/library/media/thumb-${at}.jpg?fallback=1`,
    thumbnail_mode: at === 0 ? "visual_hook" : "short_title",
    thumbnail_ready: at !== 2,
    start_time: `00:00:0${at * 4},000`,
    end_time: `00:00:0${at * 4 + CLIP_SECONDS},000`.replace("00:00:012", "00:00:12"),
    has_captions: true,
    has_hook: at === 0,
    clip_folder: `clip_0${at + 1}`,
    youtube_publish: null,
    youtube_publishes: {},
  };
}

// The highlights the demo clips were rendered from, so "View" on the demo
// session reviews them.
const demoHighlight = (clip) => ({
  start_time: clip.start_time,
  end_time: clip.end_time,
  title: clip.title,
  clip_index: clip.index,
  hook_text: clip.title,
  duration_seconds: CLIP_SECONDS,
  virality_score: 92 - clip.index * 6,
});

function demoSession() {
  const clips = DEMO_TITLES.map((_, at) => demoClip(at));
  return {
    summary: {
      id: DEMO_ID,
      session_dir: `/data/sessions/${DEMO_ID}`,
      title: "Creator podcast: best moments",
      status: "complete",
      created_at: "2024-06-12 14:05",
      clips_processed: clips.length,
      clips_total: clips.length,
      preview_available: true,
      thumbnail_url: "/api/library/media/thumb-0.jpg",
      thumbnail_kind: "rendered",
    },
    detail: { url: "https://www.youtube.com/watch?v=dQw4w9WgXcQ", session_dir: `/data/sessions/${DEMO_ID}`, highlights: clips.map(demoHighlight) },
    clips,
  };
}

// An account as the stand-in keeps it; tests build theirs with it too.
export const account = (id, label, fields = {}) => ({
  account_id: id,
  label,
  is_default: false,
  trust_channel_defaults: null,
  effective_trust_channel_defaults: false,
  profile_exists: true,
  ...fields,
});

export function initialState() {
  return {
    accounts: [account("main", "Main channel", { is_default: true, authenticated: true, status_detail: "" })],
    packageVersion: "0.4.2",
    logins: new Map(),
    loginCounter: 0,
    publishCounter: 0,
    publishWithoutVideoId: false,
    failPublishPolls: 0,
    failClipDeletion: false,
    holdClipDeletion: false,
    holdClipDeletionAnswer: false,
    vncPort: Number(process.env.FAKE_BACKEND_VNC_PORT) || null,
  };
}

// A fresh store gets the demo session, so the library has something to
// show from the first start.
export function seed(state) {
  const sessions = state.areas.sessions;
  if (!findSession(sessions, DEMO_ID)) putSession(sessions, demoSession());
}

// A clip's span in seconds of the source, from its times.
function spanOf(clip) {
  const seconds = (code) => {
    const match = /^(\d+):(\d{2}):(\d{2})(?:[,.](\d{1,3}))?$/.exec(String(code ?? "").trim());
    return match ? Number(match[1]) * 3600 + Number(match[2]) * 60 + Number(match[3]) + Number((match[4] ?? "0").padEnd(3, "0")) / 1000 : null;
  };
  return [seconds(clip?.start_time), seconds(clip?.end_time)];
}

// Every clip's video is the sample cut to the clip's span, and its picture a
// frame of that cut; the demo clip `at` spans CLIP_SECONDS from at * CLIP_SECONDS.
const demoSpan = (at) => [at * CLIP_SECONDS, (at + 1) * CLIP_SECONDS];
const clipFile = (clip) => clipCut(...spanOf(clip));
const thumbnailFile = (clip) => clipPicture(...spanOf(clip));

// The backend names its downloads after the title, without the characters
// file names forbid.
const attachment = (title, extension) => {
  const base = (title || "clip").replace(/[\u0000-\u001f<>:"/\\|?*]+/g, " ").replace(/\s+/g, " ").trim() || "clip";
  const ascii = base.replace(/[^\x20-\x7e]/g, "_");
  return `attachment; filename="${ascii}${extension}"; filename*=UTF-8''${encodeURIComponent(base)}${extension}`;
};

const sessionPath = (suffix) => new RegExp(`^/api/sessions/([^/]+)${suffix}$`);

function clipsOf(ctx) {
  return findSession(ctx.state.areas.sessions, decodeURIComponent(ctx.match[1]));
}

function clipAt(ctx) {
  const record = clipsOf(ctx);
  const position = Number(ctx.match[2]);
  return record && Number.isInteger(position) ? { record, clip: record.clips[position], position } : { record };
}

const accountsAnswer = (area, extra = {}) => ({ accounts: area.accounts, package_version: area.packageVersion, ...extra });
const accountPath = (suffix = "") => new RegExp(`^/api/youtube/studio/accounts/([^/]+)${suffix}$`);
const findAccount = (ctx) => ctx.area.accounts.find((entry) => entry.account_id === decodeURIComponent(ctx.match[1]));
const trustValue = (text) => (text === "on" ? true : text === "off" ? false : null);

function setDefault(area, id) {
  for (const entry of area.accounts) entry.is_default = entry.account_id === id;
}

// The login session moves from starting Chrome to a screen the viewer can
// show; the job follows it until the login is finished.
function startLogin(ctx, target) {
  const area = ctx.area;
  area.loginCounter += 1;
  const token = `login-${area.loginCounter}-${target.account_id}`;
  const job = ctx.jobs.start({
    kind: "youtube_login",
    steps: [
      { afterMs: 500, stage: "launch_chrome", progress: 0.2, message: "Chrome opened for Google sign-in", logs: ["Starting persistent Chrome profile"] },
      { afterMs: 30 * 60_000, stage: "timeout", fail: "The login window was left open too long." },
    ],
    fields: { message: "Starting Chrome" },
  });
  area.logins.set(token, {
    startedAt: ctx.clock.now,
    jobId: job.id,
    account_id: target.account_id,
    status: "starting",
    detail: "Starting Chrome for Google sign-in...",
    finishingSince: null,
  });
  return { job, token };
}

function loginView(area, token, clock) {
  const login = area.logins.get(token);
  if (!login) return null;
  if (login.status === "starting" && clock.now - login.startedAt >= 1_000) {
    login.status = "active";
    login.detail = "Sign in to Google in the remote Chrome window.";
  }
  if (login.finishingSince !== null && clock.now - login.finishingSince >= 500 && login.status === "active") {
    login.status = "authenticated";
    login.detail = "Google login saved in the persistent profile.";
  }
  return { status: login.status, detail: login.detail, account_id: login.account_id };
}

function completeLogin(ctx, login) {
  const target = ctx.area.accounts.find((entry) => entry.account_id === login.account_id);
  if (target) Object.assign(target, { authenticated: true, status_detail: "", profile_exists: true });
  const job = ctx.jobs.find(login.jobId);
  if (job && ["queued", "running"].includes(job.status)) {
    Object.assign(job, { status: "complete", progress: 1, message: "YouTube Studio login verified", result: { authenticated: true } });
    job.logs.push("Login verified");
  }
}

function publishSteps(request) {
  return [
    { afterMs: 1_000, stage: "open_studio", progress: 0.1, message: "Opening YouTube Studio", logs: ["Launching persistent Chrome profile", "YouTube Studio dashboard loaded"] },
    { afterMs: 1_500, stage: "upload_video_file", progress: 0.35, message: "Uploading video file", logs: ["Upload dialog opened", "Sending clip file (4 s, 360x640)"] },
    { afterMs: 1_500, stage: "set_metadata", progress: 0.65, message: "Setting title and description", logs: [`Title: ${request.title}`, `Tags: ${request.tags.join(", ") || "none"}`] },
    { afterMs: 1_000, stage: "set_visibility", progress: 0.85, message: `Setting visibility to ${request.privacy_status}`, logs: ["Visibility step reached"] },
    { afterMs: 1_000, stage: "verify_publish", progress: 0.95, message: "Verifying the published video", logs: ["Reading the video link from Studio"] },
  ];
}

// Deletions held back until a test lets them go, so it can act while one is
// under way: before the clip goes, or after it went and before the answer.
const heldDeletions = [];
const heldAnswers = [];

// The clip list itself is the sessions area's.
export const routes = [
  {
    method: "DELETE",
    path: sessionPath("/clips/(\\d+)"),
    handle: async (ctx) => {
      if (ctx.area.holdClipDeletion) await new Promise((release) => heldDeletions.push(release));
      const { record, clip, position } = clipAt(ctx);
      if (!record) return ctx.send(404, { error: "Session not found" });
      if (!clip) return ctx.send(404, { error: "Clip not found" });
      if (ctx.area.failClipDeletion) return ctx.send(500, { error: "The clip file is still in use and was not deleted." });
      record.clips.splice(position, 1);
      showRenderedClips(record.summary, record.clips);
      if (ctx.area.holdClipDeletionAnswer) await new Promise((release) => heldAnswers.push(release));
      return ctx.send(200, { clips: record.clips });
    },
  },
  {
    method: "GET",
    path: sessionPath("/clips/(\\d+)/download"),
    handle: async (ctx) => {
      const { clip } = clipAt(ctx);
      if (!clip) return ctx.send(404, { error: "Clip not found" });
      const file = await clipFile(clip);
      if (!file) return ctx.send(404, { error: "The clip has no span to cut" });
      return ctx.sendFile(file, "video/mp4", { "Content-Disposition": attachment(ctx.url.searchParams.get("title"), ".mp4") });
    },
  },
  {
    method: "GET",
    path: sessionPath("/clips/(\\d+)/thumbnail/download"),
    handle: async (ctx) => {
      const { clip } = clipAt(ctx);
      if (!clip) return ctx.send(404, { error: "Clip not found" });
      const file = await thumbnailFile(clip);
      if (!file) return ctx.send(404, { error: "The clip has no span to cut" });
      return ctx.sendFile(file, "image/jpeg", { "Content-Disposition": attachment(ctx.url.searchParams.get("title"), ".jpg") });
    },
  },
  {
    method: "POST",
    path: sessionPath("/clips/(\\d+)/thumbnail/regenerate"),
    handle: (ctx) => {
      const { clip } = clipAt(ctx);
      if (!clip) return ctx.send(404, { error: "Clip not found" });
      const [start, end] = spanOf(clip);
      if (start === null || end === null) return ctx.send(404, { error: "The clip has no span to cut" });
      const demo = /^\/api\/library\/media\/clip-(\d+)\.mp4$/.exec(clip.video_url ?? "");
      clip.thumbnail_url = demo
        ? `/api/library/media/thumb-${demo[1]}.jpg?generated=${ctx.clock.now}`
        : `/api/library/media/${ctx.match[1]}/${encodeURIComponent(clip.clip_folder ?? "clip")}.jpg?start=${start}&end=${end}&generated=${ctx.clock.now}`;
      clip.thumbnail_ready = true;
      return ctx.send(200, { thumbnail_url: clip.thumbnail_url });
    },
  },
  {
    method: "GET",
    path: /^\/api\/library\/media\/(clip|thumb)-(\d+)\.(mp4|jpg)$/,
    handle: async (ctx) => {
      const span = demoSpan(Number(ctx.match[2]) % DEMO_TITLES.length);
      return ctx.match[1] === "clip"
        ? ctx.sendFile(await clipCut(...span), "video/mp4")
        : ctx.sendFile(await clipPicture(...span), "image/jpeg");
    },
  },
  // A session's own clips (pipeline.mjs names them): the address names the
  // clip, its start and end (seconds of the source) its span.
  {
    method: "GET",
    path: /^\/api\/library\/media\/[^/]+\/[^/]+\.(mp4|jpg)$/,
    handle: async (ctx) => {
      const span = [ctx.url.searchParams.get("start"), ctx.url.searchParams.get("end")].map((value) => (value === null || value.trim() === "" ? NaN : Number(value)));
      const file = ctx.match[1] === "mp4" ? await clipCut(...span) : await clipPicture(...span);
      if (!file) return ctx.send(400, { error: "start and end must be seconds, the end after the start." });
      return ctx.sendFile(file, ctx.match[1] === "mp4" ? "video/mp4" : "image/jpeg");
    },
  },
  {
    method: "GET",
    path: "/api/youtube/studio/accounts",
    handle: (ctx) => ctx.send(200, accountsAnswer(ctx.area)),
  },
  {
    method: "POST",
    path: "/api/youtube/studio/accounts",
    handle: (ctx) => {
      const body = ctx.json ?? {};
      const id = typeof body.account_id === "string" ? body.account_id.trim() : "";
      if (!/^[a-z0-9_-]+$/.test(id)) return ctx.send(400, { error: "Account ID may hold only lowercase letters, numbers, - or _." });
      if (ctx.area.accounts.some((entry) => entry.account_id === id)) return ctx.send(409, { error: `Account ${id} already exists.` });
      const trust = trustValue(body.trust_channel_defaults);
      ctx.area.accounts.push(account(id, body.label || id, { trust_channel_defaults: trust, effective_trust_channel_defaults: trust === true, profile_exists: false }));
      if (body.make_default === true || ctx.area.accounts.length === 1) setDefault(ctx.area, id);
      return ctx.send(200, accountsAnswer(ctx.area));
    },
  },
  {
    method: "POST",
    path: accountPath("/configure"),
    handle: (ctx) => {
      const target = findAccount(ctx);
      if (!target) return ctx.send(404, { error: "Account not found" });
      const trust = trustValue(ctx.json?.trust_channel_defaults);
      Object.assign(target, { trust_channel_defaults: trust, effective_trust_channel_defaults: trust === true });
      if (ctx.json?.make_default === true) setDefault(ctx.area, target.account_id);
      return ctx.send(200, accountsAnswer(ctx.area));
    },
  },
  {
    method: "DELETE",
    path: accountPath(),
    handle: (ctx) => {
      const target = findAccount(ctx);
      if (!target) return ctx.send(404, { error: "Account not found" });
      if (ctx.area.accounts.length === 1) return ctx.send(409, { error: "At least one YouTube Studio profile must remain." });
      ctx.area.accounts = ctx.area.accounts.filter((entry) => entry !== target);
      if (target.is_default) setDefault(ctx.area, ctx.area.accounts[0].account_id);
      return ctx.send(200, accountsAnswer(ctx.area, { deleted_label: target.label }));
    },
  },
  {
    method: "POST",
    path: accountPath("/restore"),
    handle: (ctx) => {
      const target = findAccount(ctx);
      if (!target) return ctx.send(404, { error: "Account not found" });
      target.profile_exists = true;
      return ctx.send(200, accountsAnswer(ctx.area));
    },
  },
  {
    method: "POST",
    path: accountPath("/login"),
    handle: (ctx) => {
      const target = findAccount(ctx);
      if (!target) return ctx.send(404, { error: "Account not found" });
      const { job, token } = startLogin(ctx, target);
      return ctx.send(200, { job, login_session: { viewer_path: `/youtube-login?token=${token}` } });
    },
  },
  {
    method: "POST",
    path: accountPath("/cookies"),
    handle: (ctx) => {
      const target = findAccount(ctx);
      if (!target) return ctx.send(404, { error: "Account not found" });
      const body = ctx.json ?? {};
      if (body.use_saved_source_cookies !== true && typeof body.content !== "string") {
        return ctx.send(400, { error: "Send cookies.txt content or use the saved cookies." });
      }
      const job = ctx.jobs.start({
        kind: "youtube_cookies",
        steps: [
          { afterMs: 800, stage: "import_cookies", progress: 0.4, message: "Importing Google/YouTube cookies", logs: ["Reading cookies.txt"] },
          { afterMs: 1_200, stage: "verify_studio", progress: 0.8, message: "Verifying YouTube Studio", logs: ["Opening YouTube Studio"] },
        ],
        result: { authenticated: true },
        onComplete: () => Object.assign(target, { authenticated: true, status_detail: "", profile_exists: true }),
      });
      return ctx.send(200, { job });
    },
  },
  {
    method: "GET",
    path: "/api/youtube/studio/status",
    handle: (ctx) => {
      const id = ctx.url.searchParams.get("account_id") ?? "";
      const target = ctx.area.accounts.find((entry) => entry.account_id === id);
      if (!target) return ctx.send(404, { error: "Account not found" });
      return ctx.send(200, target.authenticated
        ? { authenticated: true, detail: "YouTube Studio session is ready" }
        : { authenticated: false, detail: target.status_detail || "Google login is required" });
    },
  },
  {
    method: "GET",
    path: /^\/api\/youtube\/studio\/login-sessions\/([^/]+)$/,
    handle: (ctx) => {
      const view = loginView(ctx.area, decodeURIComponent(ctx.match[1]), ctx.clock);
      return view ? ctx.send(200, view) : ctx.send(404, { error: "Login session not found" });
    },
  },
  {
    method: "POST",
    path: /^\/api\/youtube\/studio\/login-sessions\/([^/]+)\/finish$/,
    handle: (ctx) => {
      const token = decodeURIComponent(ctx.match[1]);
      const login = ctx.area.logins.get(token);
      if (!login) return ctx.send(404, { error: "Login session not found" });
      loginView(ctx.area, token, ctx.clock);
      if (login.status === "active") {
        login.status = "authenticated";
        login.detail = "Google login saved in the persistent profile.";
      }
      if (login.status === "authenticated") completeLogin(ctx, login);
      return ctx.send(200, loginView(ctx.area, token, ctx.clock));
    },
  },
  {
    method: "POST",
    path: "/api/youtube/studio/publish",
    handle: (ctx) => {
      const request = ctx.json ?? {};
      const record = findSession(ctx.state.areas.sessions, String(request.session_id ?? ""));
      const clip = record?.clips[Number(request.clip_index)];
      if (!clip) return ctx.send(404, { error: "Clip not found" });
      const target = ctx.area.accounts.find((entry) => entry.account_id === request.account_id);
      if (!target) return ctx.send(404, { error: "Account not found" });
      if (!["private", "unlisted", "public"].includes(request.privacy_status)) return ctx.send(400, { error: "Unknown visibility" });
      ctx.area.publishCounter += 1;
      const videoId = `qv${String(ctx.area.publishCounter).padStart(3, "0")}Short`;
      const withoutId = ctx.area.publishWithoutVideoId;
      const job = ctx.jobs.start({
        kind: "youtube_publish",
        steps: publishSteps({ ...request, tags: Array.isArray(request.tags) ? request.tags : [] }),
        result: withoutId ? { privacy_status: request.privacy_status } : { privacy_status: request.privacy_status, video_id: videoId },
        fields: { message: "Waiting for the uploader" },
        onComplete: (done) => {
          done.message = withoutId ? "Studio closed before the video link appeared" : "Published";
          if (withoutId) return;
          const published = { verified: true, privacy_status: request.privacy_status, watch_url: `https://www.youtube.com/shorts/${videoId}` };
          clip.youtube_publish = published;
          clip.youtube_publishes = { ...(clip.youtube_publishes ?? {}), [target.account_id]: published };
        },
      });
      // The upload goes on at the backend while its first polls fail.
      if (ctx.area.failPublishPolls > 0) {
        ctx.state.fail.set(`GET /api/jobs/${job.id}`, { status: 500, error: "Publish poll failed on purpose", times: ctx.area.failPublishPolls });
        ctx.area.failPublishPolls = 0;
      }
      return ctx.send(200, { job });
    },
  },
];

// POST /__control {"library": {"publishWithoutVideoId": true, "failPublishPolls": 1 (the
// next publish's first polls answer 500), "failClipDeletion": true,
// "holdClipDeletion": true (false answers the held ones), "holdClipDeletionAnswer": true (the
// clip goes at once, the answer waits until false), "loseClipDeletionAnswer": "cut" (the
// next clip deletion is carried out and its answer lost: "cut" drops the connection in the
// middle of the answer, "hang"
// never answers, 503 answers 503, "wrong-shape" answers {"ok": true}), "deleteClip":
// {"session": id, "position": 0} (a clip deleted as if from elsewhere: another window, the
// backend itself; "clip_folder" instead of "position" names it by its folder),
// "vncPort": 5901, "accounts": [...], "finishLogins": true (every login under way ends
// signed in)}}
export function control(body, { area, state }) {
  const own = body.library;
  if (!own || typeof own !== "object") return;
  if (own.loseClipDeletionAnswer !== undefined) {
    const key = "DELETE /api/sessions/*/clips/*";
    const rule = lossRule(key, own.loseClipDeletionAnswer);
    if (rule) state.lose.set(key, rule);
  }
  if (own.deleteClip && typeof own.deleteClip === "object") deleteElsewhere(state, own.deleteClip);
  if (typeof own.publishWithoutVideoId === "boolean") area.publishWithoutVideoId = own.publishWithoutVideoId;
  if (Number.isInteger(own.failPublishPolls) && own.failPublishPolls >= 0) area.failPublishPolls = own.failPublishPolls;
  if (typeof own.failClipDeletion === "boolean") area.failClipDeletion = own.failClipDeletion;
  if (typeof own.holdClipDeletion === "boolean") {
    area.holdClipDeletion = own.holdClipDeletion;
    if (!own.holdClipDeletion) for (const release of heldDeletions.splice(0)) release();
  }
  if (typeof own.holdClipDeletionAnswer === "boolean") {
    area.holdClipDeletionAnswer = own.holdClipDeletionAnswer;
    if (!own.holdClipDeletionAnswer) for (const release of heldAnswers.splice(0)) release();
  }
  if (typeof own.vncPort === "number") area.vncPort = own.vncPort;
  // Every login under way is finished as the user's "Verify login" would.
  if (own.finishLogins === true) {
    for (const login of area.logins.values()) {
      if (login.status === "starting" || login.status === "active") Object.assign(login, { status: "authenticated", detail: "Google login saved in the persistent profile." });
      if (login.status === "authenticated") completeLogin({ area, jobs: state.jobs }, login);
    }
  }
  if (Array.isArray(own.accounts)) area.accounts = structuredClone(own.accounts);
}

function deleteElsewhere(state, { session, position, clip_folder: folder }) {
  const record = findSession(state.areas.sessions, String(session ?? ""));
  if (!record) return;
  const at = typeof folder === "string" ? record.clips.findIndex((clip) => clip.clip_folder === folder) : Number(position);
  if (!Number.isInteger(at) || at < 0 || at >= record.clips.length) return;
  record.clips.splice(at, 1);
  showRenderedClips(record.summary, record.clips);
}

// Without a test's RFB server, one is started in this process, so a
// newcomer's login viewer shows a screen too.
let ownRfb = null;
async function rfbPort(area) {
  if (area.vncPort) return area.vncPort;
  ownRfb ??= startRfbServer();
  return (await ownRfb).port;
}

// The login viewer's screen: a WebSocket carrying RFB, bridged to the RFB
// server while the login session is on its screen.
export function upgrade(req, socket, { state, clock }) {
  const path = new URL(req.url ?? "/", "http://stand-in").pathname;
  const found = /^\/api\/youtube\/studio\/login-sessions\/([^/]+)\/vnc$/.exec(path);
  if (!found) return false;
  const area = state.areas.library;
  const view = loginView(area, decodeURIComponent(found[1]), clock);
  if (!view || view.status !== "active") {
    socket.end("HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n");
    return true;
  }
  if (!acceptWebSocket(req, socket, "binary")) return true;
  void rfbPort(area).then((port) => {
    const peer = connect(port, "127.0.0.1");
    const end = () => {
      peer.destroy();
      socket.destroy();
    };
    peer.on("data", (chunk) => socket.write(frame(0x2, chunk)));
    peer.on("close", end);
    peer.on("error", end);
    socket.on("close", end);
    socket.on("error", end);
    readFrames(socket, (payload) => peer.write(payload), end);
  });
  return true;
}
