// Sessions the stand-in knows. A record is { summary, detail, clips }: the
// list entry, the open record and the rendered clips, kept together so a job
// of any area can make or change one session.
const copy = (value) => JSON.parse(JSON.stringify(value));

export const name = "sessions";

export function initialState(fixtures) {
  const seeded = fixtures["GET /api/sessions"]?.sessions ?? [];
  return {
    records: seeded.map((summary) => ({
      summary: copy(summary),
      detail: { url: "https://www.youtube.com/watch?v=dQw4w9WgXcQ", session_dir: summary.session_dir ?? "", highlights: [] },
      clips: [],
    })),
  };
}

export function findSession(area, id) {
  return area.records.find((record) => record.summary.id === id) ?? null;
}

// Adds a session or replaces the one with the same id.
export function putSession(area, record) {
  const at = area.records.findIndex((candidate) => candidate.summary.id === record.summary.id);
  if (at >= 0) area.records[at] = record;
  else area.records.unshift(record);
  return record;
}

export const routes = [
  {
    method: "GET",
    path: "/api/sessions",
    handle: ({ area, send }) => send(200, { sessions: area.records.map((record) => record.summary) }),
  },
  {
    method: "GET",
    path: /^\/api\/sessions\/([^/]+)$/,
    handle: ({ area, match, send }) => {
      const record = findSession(area, decodeURIComponent(match[1]));
      return record ? send(200, { session: record.detail }) : send(404, { error: "Session not found" });
    },
  },
];

// POST /__control {"sessions": [{summary, detail, clips}]} replaces the list.
export function control(body, { area }) {
  if (Array.isArray(body.sessions)) area.records = copy(body.sessions);
}
