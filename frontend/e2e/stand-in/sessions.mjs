// Sessions the stand-in knows. A record is { summary, detail, clips }: the
// list entry, the open record and the rendered clips, kept together so a job
// of any area can make or change one session. A record that was rendered
// also keeps `render` (the request's url and highlights), so what is left of
// it can be resumed.
import { foundHighlights, remainingClips, renderedClip, startRender, syncRenders } from "./pipeline.mjs";
import { findSession, showRenderedClips } from "./sessionRecords.mjs";

export { findSession, putSession } from "./sessionRecords.mjs";


export const name = "sessions";
export const kept = true;

// A session of the fixtures holds what its counts say: `clips_total`
// highlights, the first `clips_processed` of them rendered.
function seededRecord(summary) {
  const highlights = (Number(summary.clips_total) > 0 ? foundHighlights(summary.clips_total) : []).map((highlight, i) => ({ ...highlight, clip_index: i + 1 }));
  const rendered = Math.min(Math.max(Number(summary.clips_processed) || 0, 0), highlights.length);
  const clips = highlights.slice(0, rendered).map((highlight) => renderedClip(highlight, highlight.clip_index, summary.id));
  const record = {
    summary: { ...structuredClone(summary), clips_total: highlights.length },
    detail: { url: "https://www.youtube.com/watch?v=dQw4w9WgXcQ", session_dir: summary.session_dir ?? "", highlights },
    clips,
  };
  showRenderedClips(record.summary, clips);
  return record;
}

export function initialState(fixtures) {
  const seeded = fixtures["GET /api/sessions"]?.sessions ?? [];
  return { records: seeded.map(seededRecord) };
}

// Sessions kept by an earlier stand-in may count clips they do not hold.
export function restored(area) {
  if (!Array.isArray(area.records)) return;
  for (const record of area.records) if (record?.summary && Array.isArray(record.clips)) showRenderedClips(record.summary, record.clips);
}

const sessionPath = (suffix = "") => new RegExp(`^/api/sessions/([^/]+)${suffix}$`);

// Looks the session of the path up after bringing render results in.
function sessionOf(ctx) {
  syncRenders(ctx.state);
  return findSession(ctx.area, decodeURIComponent(ctx.match[1]));
}

const notFound = (ctx) => ctx.send(404, { error: "Session not found" });

export const routes = [
  {
    method: "GET",
    path: "/api/sessions",
    handle: (ctx) => {
      syncRenders(ctx.state);
      return ctx.send(200, { sessions: ctx.area.records.map((record) => record.summary) });
    },
  },
  {
    method: "GET",
    path: sessionPath(),
    handle: (ctx) => {
      const record = sessionOf(ctx);
      return record ? ctx.send(200, { session: record.detail }) : notFound(ctx);
    },
  },
  {
    method: "DELETE",
    path: sessionPath(),
    handle: (ctx) => {
      const record = sessionOf(ctx);
      if (!record) return notFound(ctx);
      const running = ctx.jobs.all.some((job) => job.session_dir === record.summary.session_dir && ["queued", "running"].includes(job.status));
      if (running) return ctx.send(409, { error: "A job is still working on this session. Cancel it first." });
      ctx.area.records = ctx.area.records.filter((candidate) => candidate !== record);
      return ctx.send(200, { ok: true });
    },
  },
  {
    method: "GET",
    path: sessionPath("/clips"),
    handle: (ctx) => {
      const record = sessionOf(ctx);
      return record ? ctx.send(200, { clips: record.clips }) : notFound(ctx);
    },
  },
  {
    method: "POST",
    path: sessionPath("/resume"),
    handle: (ctx) => {
      const record = sessionOf(ctx);
      if (!record) return notFound(ctx);
      const left = remainingClips(record);
      if (left.length === 0) return ctx.send(409, { error: "Every clip of this session is already rendered." });
      if (ctx.jobs.all.some((job) => job.session_dir === record.summary.session_dir && ["queued", "running"].includes(job.status))) {
        return ctx.send(409, { error: "This session is already rendering." });
      }
      return ctx.send(200, { job: startRender(ctx, record, left) });
    },
  },
];

// POST /__control {"sessions": [{summary, detail, clips}]} replaces the list.
export function control(body, { area }) {
  if (Array.isArray(body.sessions)) area.records = structuredClone(body.sessions);
}
