// The clip pipeline of the stand-in: the three job starts on Home (AI
// highlights, manual ranges, a gaming compilation) and the render of chosen
// highlights. Each job walks through the stages the processing board knows,
// with log lines of every kind the board tells apart (markers, indented
// detail lines, a long tool command line), and ends in something usable: a
// session with highlights to review, or rendered clips that play the sample
// video. A render that stops early leaves the session resumable.
//
// Each highlight of a session renders to the clip of its number, whichever
// render makes it: a render adds or replaces the clips it makes and leaves
// the session's other clips alone. Each clip a render finishes joins the
// session once (a clip the user deleted stays deleted), and resuming finishes
// what the latest render left, never an older one.
import { STOPPED } from "./jobs.mjs";
import { SAMPLE_SECONDS } from "./media.mjs";
import { findSession, putSession, showRenderedClips } from "./sessionRecords.mjs";

export const name = "pipeline";
export const kept = true;

const STEP_MS = 1000;
const CLIP_STEP_MS = 1500;

export function initialState() {
  return { sessions: 0, renders: [] };
}

// A search or compilation that a restart stopped leaves its session, as the
// backend's own does: the session's folder is there from the job's start.
const SESSION_TITLES = { find_highlights: "AI highlights", manual_highlights: "Manual clips", gaming_compilation: "Gaming compilation" };
export function restored(_area, state) {
  for (const job of state.jobs.all) {
    if (!(job.kind in SESSION_TITLES) || job.message !== STOPPED || typeof job.session_dir !== "string") continue;
    const id = job.session_dir.split("/").pop();
    if (findSession(state.areas.sessions, id)) continue;
    const last_job = { status: job.status, error: job.error, logs: [...job.logs] };
    putSession(state.areas.sessions, {
      summary: { id, session_dir: job.session_dir, title: SESSION_TITLES[job.kind], status: job.status, created_at: creationTime(state.clock), clips_processed: 0, clips_total: 0, resumable: false, resumable_clips: 0, last_job_status: job.status },
      detail: { url: "", session_dir: job.session_dir, highlights: [], last_job },
      clips: [],
    });
  }
}

const isText = (value) => typeof value === "string" && value.trim() !== "";
const isRange = (value) => value && typeof value === "object" && isText(value.start_time) && isText(value.end_time);

function timecode(seconds) {
  const ms = Math.round(seconds * 1000);
  const pad = (n, width = 2) => String(n).padStart(width, "0");
  return `${pad(Math.floor(ms / 3_600_000))}:${pad(Math.floor(ms / 60_000) % 60)}:${pad(Math.floor(ms / 1000) % 60)},${pad(ms % 1000, 3)}`;
}

function seconds(code) {
  const match = /^(\d+):(\d{2}):(\d{2})(?:[,.](\d{1,3}))?$/.exec(String(code).trim());
  if (!match) return 0;
  return Number(match[1]) * 3600 + Number(match[2]) * 60 + Number(match[3]) + Number((match[4] ?? "0").padEnd(3, "0")) / 1000;
}

// Words spoken over the whole sample, half a second each, so any highlight
// range has caption words to show and edit.
const SPOKEN = "so here is the moment everyone asked about and it is even better than we hoped watch this part closely".split(" ");
function transcriptWords() {
  const words = [];
  for (let at = 0, i = 0; at + 0.5 <= SAMPLE_SECONDS; at += 0.5, i += 1) {
    words.push({ word: SPOKEN[i % SPOKEN.length], start: Number(at.toFixed(3)), end: Number((at + 0.45).toFixed(3)) });
  }
  return words;
}

function newSession(area, url, title) {
  area.sessions += 1;
  const id = `session-${String(area.sessions).padStart(3, "0")}`;
  return { id, session_dir: `/data/sessions/${id}`, url, title };
}

function reply(ctx, job) {
  return ctx.send(200, { job });
}

function refuse(ctx, text) {
  return ctx.send(400, { error: text });
}

// Why a start body cannot run: no address, or (when `key` names a list of
// ranges) that list is empty or holds a range without both times.
function startRefusal(body, key, text) {
  if (!body || !isText(body.url)) return "A video URL is required.";
  return key ? rangesRefusal(body[key], text) : null;
}

function rangesRefusal(list, text) {
  return Array.isArray(list) && list.length > 0 && list.every(isRange) ? null : text;
}

const sourceLogs = (url) => [
  "⚡ Using the cached source video",
  `yt-dlp --no-playlist --format bv*+ba/b --merge-output-format mp4 --output source.mp4 ${url}`,
  "  --retries 3 --fragment-retries 3",
  `✓ Source ready: ${SAMPLE_SECONDS.toFixed(1)} s, 640x360`,
];

// The backend's creation time, written as the demo session's is.
function creationTime(clock) {
  const at = new Date(clock.epoch + clock.now);
  const pad = (n) => String(n).padStart(2, "0");
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())} ${pad(at.getHours())}:${pad(at.getMinutes())}`;
}

function recordSession(ctx, session, job, fields) {
  const record = putSession(ctx.state.areas.sessions, {
    summary: {
      id: session.id,
      session_dir: session.session_dir,
      title: session.title,
      status: fields.status,
      created_at: creationTime(ctx.clock),
      clips_processed: fields.clips?.length ?? 0,
      clips_total: fields.clipsTotal ?? 0,
      resumable: false,
      resumable_clips: 0,
      last_job_status: job.status,
    },
    detail: { ...fields.detail, last_job: { status: job.status, error: job.error, logs: [...job.logs] } },
    clips: fields.clips ?? [],
  });
  showRenderedClips(record.summary, record.clips);
}

// Every highlight a session keeps carries the number of its clip, which
// comes back with it in a render request.
const numbered = (highlights) => highlights.map((highlight, i) => ({ ...highlight, clip_index: i + 1 }));

function startHighlights(ctx, { kind, url, subtitleLang, highlights: found }) {
  const highlights = numbered(found);
  const session = newSession(ctx.area, url, kind === "manual_highlights" ? "Manual clips" : "AI highlights");
  const detail = {
    url,
    session_dir: session.session_dir,
    subtitle_lang: subtitleLang,
    highlights,
    caption_available: true,
    selection_mode: kind === "manual_highlights" ? "manual" : "ai",
    transcript: transcriptWords(),
  };
  const n = highlights.length;
  const steps =
    kind === "manual_highlights"
      ? [
          { afterMs: STEP_MS, stage: "prepare", progress: 0.2, message: "Validating timestamps", logs: [...sourceLogs(url), `✓ ${n} ranges inside the video`] },
          { afterMs: STEP_MS, stage: "subtitle", progress: 0.7, message: "Scanning subtitles", logs: ["  --sub-langs " + subtitleLang, "✓ Subtitles found"] },
        ]
      : [
          { afterMs: STEP_MS, stage: "prepare", progress: 0.1, message: "Preparing source", logs: sourceLogs(url) },
          {
            afterMs: STEP_MS,
            stage: "subtitle",
            progress: 0.35,
            message: "Extracting subtitles",
            logs: [`yt-dlp --skip-download --write-auto-subs --sub-langs ${subtitleLang} --sub-format json3 ${url}`, "✓ 42 subtitle lines"],
          },
          {
            afterMs: STEP_MS,
            stage: "analysis",
            progress: 0.6,
            message: "Asking the AI for highlights",
            detail: { current: 1, total: n, attempt: 1, attempt_total: 2 },
            logs: ["⚠ Two subtitle lines overlap; merged them", "Scoring candidate moments"],
          },
          {
            afterMs: STEP_MS,
            stage: "analysis",
            progress: 0.9,
            message: "Writing the highlight checkpoint",
            detail: { current: n, total: n, attempt: 1, attempt_total: 2 },
            logs: [`✓ Found ${n} highlights`],
          },
        ];
  const job = ctx.jobs.start({
    kind,
    steps,
    result: detail,
    fields: { session_dir: session.session_dir },
    onComplete: (done) => recordSession(ctx, session, done, { status: "highlights_ready", detail }),
  });
  return reply(ctx, job);
}

// Highlights spread over the sample; an AI job finds `count` of them.
export function foundHighlights(count) {
  const n = Math.min(Math.max(Math.round(Number(count) || 3), 1), 5);
  const span = SAMPLE_SECONDS / n;
  return Array.from({ length: n }, (_, i) => ({
    start_time: timecode(i * span),
    end_time: timecode(Math.min((i + 1) * span - 0.2, SAMPLE_SECONDS)),
    title: `Highlight ${i + 1}`,
    description: "The host reacts to the twist everyone waited for.",
    hook_text: "Wait for the ending",
    duration_seconds: Number((span - 0.2).toFixed(1)),
    virality_score: 90 - i * 7,
    hook_variants: [
      { style: "question", text: "Did you see that coming?" },
      { style: "bold", text: "Nobody expected this" },
    ],
    selected_hook_variant: 0,
  }));
}

function clipRow(highlight, index, status, sessionDir) {
  const folder = `clip_${String(index).padStart(2, "0")}`;
  return {
    clip_id: `clip-${index}`,
    clip_index: index,
    title: highlight.custom_title || highlight.title || "",
    render_status: status,
    clip_folder: status === "completed" ? folder : null,
    output_path: status === "completed" ? `${sessionDir}/${folder}/final.mp4` : null,
  };
}

// The address of a session's clip: its own, whose file is the sample cut to
// the clip's span (stand-in/library.mjs serves it).
export function clipVideoUrl(sessionId, index, highlight) {
  const span = `start=${seconds(highlight.start_time)}&end=${seconds(highlight.end_time)}`;
  return `/api/library/media/${encodeURIComponent(sessionId)}/clip_${String(index).padStart(2, "0")}.mp4?${span}`;
}

export function renderedClip(highlight, index, sessionId) {
  const start = seconds(highlight.start_time);
  return {
    index,
    title: highlight.custom_title || highlight.title || `Clip ${index}`,
    video_url: clipVideoUrl(sessionId, index, highlight),
    thumbnail_url: `/__media/frame.jpg?t=${start}&w=320`,
    thumbnail_ready: true,
    start_time: highlight.start_time,
    end_time: highlight.end_time,
    has_captions: true,
    has_hook: Boolean(highlight.hook_text),
    clip_folder: `clip_${String(index).padStart(2, "0")}`,
  };
}

// What a framing does when the renderer cannot find what it frames; the
// clip is named as the board lists it.
const FRAMING_FALLBACKS = {
  face_tracking: (name) => `No face was found in “${name}”; it was rendered with a centre crop.`,
  gaming_split: (name) => `No facecam was found in “${name}”; it was rendered as gameplay only, with a centre crop.`,
};

// The framing a render request asks for. A facecam box or speakers placed by
// hand are cropped as placed: only an automatic search can come up empty.
export function framingOf(body) {
  const reframe = typeof body?.reframe_mode === "string" ? body.reframe_mode : null;
  const byHand =
    (reframe === "gaming_split" && body.gaming_facecam_box != null) ||
    (reframe === "face_tracking" && body.face_tracking_config?.mode === "manual");
  return { reframe, byHand };
}

const shownName = (row) => row.title || `Clip ${row.clip_index}`;

// Renders what a session's render request asked for (`record.render`, see
// renderPlan), the entries whose clip numbers are given.
export function startRender(ctx, record, numbers) {
  const { summary, render } = record;
  const sessionDir = summary.session_dir;
  const todo = numbers.map((number) => render.todo.find((entry) => entry.number === number));
  const fallback = render.framing.byHand ? undefined : FRAMING_FALLBACKS[render.framing.reframe];
  const rows = (running, doneUpTo) =>
    todo.map(({ number, highlight }, k) => clipRow(highlight, number, k < doneUpTo ? "completed" : k === running ? "running" : "pending", sessionDir));
  const n = todo.length;
  const steps = [
    { afterMs: STEP_MS, stage: "prepare", progress: 0.05, message: "Preparing source", logs: sourceLogs(render.url), detail: { clips: rows(-1, 0) } },
    { afterMs: STEP_MS, stage: "subtitle", progress: 0.1, message: "Preparing captions", logs: ["✓ Caption words aligned"] },
  ];
  todo.forEach(({ number, highlight }, k) => {
    const counters = { current: k + 1, total: n, attempt: 1, attempt_total: 2 };
    steps.push({
      afterMs: CLIP_STEP_MS,
      stage: "render",
      progress: 0.1 + (0.9 * (k + 0.5)) / n,
      message: `Rendering clip ${k + 1} of ${n}`,
      detail: { ...counters, clips: rows(k, k) },
      logs: [
        `ffmpeg -ss ${highlight.start_time} -to ${highlight.end_time} -i source.mp4 -vf crop=ih*9/16:ih -c:v libx264 ${sessionDir}/clip_${String(number).padStart(2, "0")}/final.mp4`,
      ],
      notices: k === 1 && fallback ? [{ code: "reframe_fallback", message: fallback(shownName(clipRow(highlight, number, "running", sessionDir))) }] : undefined,
    });
    steps.push({
      afterMs: CLIP_STEP_MS,
      stage: "render",
      progress: 0.1 + (0.9 * (k + 1)) / n,
      message: `Rendered clip ${k + 1} of ${n}`,
      detail: { ...counters, clips: rows(-1, k + 1) },
      logs: [`✓ Clip ${number} rendered`],
    });
  });
  const job = ctx.jobs.start({
    kind: "process_clips",
    steps,
    result: { session_dir: sessionDir },
    fields: { session_dir: sessionDir },
  });
  // The session follows this render only; an earlier one has nothing more to give it.
  const pipeline = ctx.state.areas.pipeline;
  pipeline.renders = pipeline.renders.filter((entry) => entry.sessionId !== summary.id);
  pipeline.renders.push({ jobId: job.id, sessionId: summary.id });
  summary.status = "rendering";
  summary.resumable = false;
  summary.resumable_clips = 0;
  summary.last_job_status = job.status;
  return job;
}

// The clip number of each highlight of a render request: the number it came
// with when that is one of this session's and not taken twice; else (a clip
// the user added in the review, or a session kept by an earlier stand-in
// whose highlights carry none) the session highlight of the same title, or
// a number of its own after every number the session knows.
function clipNumbers(record, highlights) {
  const known = record.detail.highlights ?? [];
  const taken = new Set();
  let next = Math.max(known.length, ...record.clips.map((clip) => clip.index), ...(record.render?.asked ?? [])) + 1;
  return highlights.map((highlight) => {
    const given = highlight.clip_index;
    let number = Number.isInteger(given) && given >= 1 && given <= known.length && !taken.has(given) ? given : null;
    if (number === null) {
      const same = known.findIndex((entry, i) => entry.title === highlight.title && !taken.has(entry.clip_index ?? i + 1));
      number = same >= 0 ? (known[same].clip_index ?? same + 1) : next++;
    }
    taken.add(number);
    return number;
  });
}

// A session's latest render request: what it asked for, with the clip number
// of each entry, which of them it has rendered so far (also those deleted
// since), and every clip number any render of the session asked for.
function renderPlan(record, body) {
  const numbers = clipNumbers(record, body.highlights);
  const asked = new Set([...(record.render?.asked ?? record.clips.map((clip) => clip.index)), ...numbers]);
  return {
    url: isText(body.url) ? body.url : record.detail.url,
    todo: body.highlights.map((highlight, k) => ({ number: numbers[k], highlight: structuredClone(highlight) })),
    framing: framingOf(body),
    rendered: [],
    asked: [...asked].sort((a, b) => a - b),
  };
}

// What the review changed in a session's highlights (a custom title, the
// times, a hook variant, caption words) comes with its render request and is
// the session's from then on: the review opened again shows it, and a later
// render of those highlights asks for it again.
function keepReviewEdits(record, plan) {
  const known = record.detail.highlights ?? [];
  for (const { number, highlight } of plan.todo) {
    const at = known.findIndex((entry, i) => (entry.clip_index ?? i + 1) === number);
    if (at >= 0) known[at] = { ...structuredClone(highlight), clip_index: number };
  }
}

// A render kept by an earlier stand-in numbered its clips by their place in
// its request, and knew nothing else.
function upgradedPlan(render, clips) {
  if (Array.isArray(render.todo)) return render;
  const highlights = Array.isArray(render.highlights) ? render.highlights : [];
  const rendered = Array.isArray(render.rendered) ? render.rendered : clips.map((clip) => clip.index);
  return {
    url: render.url,
    todo: highlights.map((highlight, i) => ({ number: i + 1, highlight })),
    framing: { reframe: render.reframe ?? null, byHand: false },
    rendered,
    asked: [...new Set([...highlights.map((_, i) => i + 1), ...clips.map((clip) => clip.index)])].sort((a, b) => a - b),
  };
}

// What a session still lacks of its last render request.
export function remainingClips(record) {
  if (!record.render) return [];
  record.render = upgradedPlan(record.render, record.clips);
  const rendered = new Set(record.render.rendered);
  return record.render.todo.map((entry) => entry.number).filter((number) => !rendered.has(number));
}

// Brings the sessions up to date with their render jobs: a finished clip
// takes its number's place in the session (or joins it) as soon as the job
// reports it, and a render that ended leaves its status, log and what is
// left to resume.
export function syncRenders(state) {
  const sessions = state.areas.sessions;
  const latest = new Map(state.areas.pipeline.renders.map((render) => [render.sessionId, render]));
  for (const render of latest.values()) {
    const job = state.jobs.find(render.jobId);
    const record = findSession(sessions, render.sessionId);
    if (!job || !record?.render) continue;
    const left = remainingClips(record);
    const plan = record.render;
    for (const row of job.detail?.clips ?? []) {
      if (row.render_status !== "completed" || !left.includes(row.clip_index)) continue;
      const entry = plan.todo.find((candidate) => candidate.number === row.clip_index);
      plan.rendered.push(row.clip_index);
      const clip = renderedClip(entry.highlight, row.clip_index, record.summary.id);
      record.clips = [...record.clips.filter((other) => other.index !== row.clip_index), clip].sort((a, b) => a.index - b.index);
    }
    const notYet = remainingClips(record);
    const unfinished = notYet.length;
    const summary = record.summary;
    summary.clips_total = plan.asked.length;
    showRenderedClips(summary, record.clips, notYet);
    summary.last_job_status = job.status;
    const ended = ["complete", "error", "cancelled"].includes(job.status);
    summary.status = !ended ? "rendering" : unfinished === 0 ? "rendered" : "partial";
    summary.resumable = ended && unfinished > 0;
    summary.resumable_clips = ended ? unfinished : 0;
    record.detail.last_job = { status: job.status, error: job.error ?? null, logs: [...job.logs] };
  }
}

export function advance(_ms, ctx) {
  syncRenders(ctx.state);
}

export const routes = [
  {
    method: "POST",
    path: "/api/highlights/find",
    handle: (ctx) => {
      const body = ctx.json;
      const refusal = startRefusal(body);
      if (refusal) return refuse(ctx, refusal);
      return startHighlights(ctx, {
        kind: "find_highlights",
        url: body.url,
        subtitleLang: isText(body.subtitle_lang) ? body.subtitle_lang : "en",
        highlights: foundHighlights(body.num_clips),
      });
    },
  },
  {
    method: "POST",
    path: "/api/highlights/manual",
    handle: (ctx) => {
      const body = ctx.json;
      const refusal = startRefusal(body, "ranges", "Every range needs a start and an end time.");
      if (refusal) return refuse(ctx, refusal);
      const highlights = body.ranges.map((range, i) => ({
        start_time: range.start_time,
        end_time: range.end_time,
        title: `Manual clip ${i + 1}`,
        is_manual: true,
        virality_score: null,
        duration_seconds: Number((seconds(range.end_time) - seconds(range.start_time)).toFixed(1)),
      }));
      return startHighlights(ctx, { kind: "manual_highlights", url: body.url, subtitleLang: isText(body.subtitle_lang) ? body.subtitle_lang : "en", highlights });
    },
  },
  {
    method: "POST",
    path: "/api/gaming/compilation",
    handle: (ctx) => {
      const body = ctx.json;
      const refusal = startRefusal(body, "moments", "Every moment needs a start and an end time.");
      if (refusal) return refuse(ctx, refusal);
      const session = newSession(ctx.area, body.url, "Gaming compilation");
      const n = body.moments.length;
      const compiled = { start_time: body.moments[0].start_time, end_time: body.moments[n - 1].end_time, title: "Gaming compilation" };
      const steps = [
        { afterMs: STEP_MS, stage: "prepare", progress: 0.1, message: "Preparing compilation", logs: [`✓ ${n} moments in list order`] },
        {
          afterMs: STEP_MS,
          stage: "download",
          progress: 0.35,
          message: "Downloading selected moments",
          detail: { current: n, total: n },
          logs: body.moments.map((m, i) => `yt-dlp --download-sections *${m.start_time}-${m.end_time} --force-keyframes-at-cuts -o moment_${i + 1}.mp4 ${body.url}`),
        },
        { afterMs: STEP_MS, stage: "render", progress: 0.7, message: "Trimming and fading", logs: [`  --fade ${body.transition_duration_sec ?? 0.25}s between moments`, "✓ Moments trimmed"] },
        { afterMs: STEP_MS, stage: "merge", progress: 0.9, message: "Merging compilation", logs: ["✓ Compilation merged"] },
      ];
      const job = ctx.jobs.start({
        kind: "gaming_compilation",
        steps,
        result: { session_dir: session.session_dir },
        fields: { session_dir: session.session_dir },
        onComplete: (done) =>
          recordSession(ctx, session, done, {
            status: "rendered",
            clipsTotal: 1,
            clips: [renderedClip(compiled, 1, session.id)],
            detail: { url: body.url, session_dir: session.session_dir, highlights: [], selection_mode: "gaming", moments: structuredClone(body.moments) },
          }),
      });
      return reply(ctx, job);
    },
  },
  {
    method: "POST",
    path: "/api/clips/process",
    handle: (ctx) => {
      const body = ctx.json;
      if (!body || !isText(body.session_dir)) return refuse(ctx, "A session folder is required.");
      const refusal = rangesRefusal(body.highlights, "Select at least one clip with a start and an end time.");
      if (refusal) return refuse(ctx, refusal);
      const id = body.session_dir.split(/[\\/]/).filter(Boolean).pop();
      const record = findSession(ctx.state.areas.sessions, id);
      if (!record) return ctx.send(404, { error: "Session not found" });
      record.render = renderPlan(record, body);
      keepReviewEdits(record, record.render);
      const job = startRender(ctx, record, record.render.todo.map((entry) => entry.number));
      return reply(ctx, job);
    },
  },
];
