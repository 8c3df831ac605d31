// The stand-in's session records, shared by the areas that make or change
// sessions. A record is { summary, detail, clips } (see sessions.mjs); the
// list lives in the sessions area's state.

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

// What a session's card shows of its rendered clips: how many there are,
// whether they can be watched, and a frame of the first as its picture. The
// counts follow the clips, whatever changed them. A clip its last render
// still has `unfinished` (by number) is not counted: an earlier render's
// copy stays listed until it is replaced, but the count says what the
// render made, so it and what Resume remaining renders add up.
export function showRenderedClips(summary, clips, unfinished = []) {
  summary.clips_processed = clips.filter((clip) => !unfinished.includes(clip.index)).length;
  summary.preview_available = clips.length > 0;
  if (clips.length > 0 && clips[0].thumbnail_url) {
    summary.thumbnail_url = clips[0].thumbnail_url;
    summary.thumbnail_kind = "rendered";
  }
}

// A long history for tests and benches to hand the stand-in: `count` records
// with ids `${prefix}-00000` on, titled `title(i)`. `summary(i)` gives the
// rest of each summary; by default a finished session with its clips rendered.
export function manySessions(count, { prefix, title, summary = finishedSummary }) {
  return Array.from({ length: count }, (_, i) => {
    const id = `${prefix}-${String(i).padStart(5, "0")}`;
    return {
      summary: { id, session_dir: `/data/sessions/${id}`, title: title(i), status: "complete", ...summary(i) },
      detail: { url: "https://www.youtube.com/watch?v=dQw4w9WgXcQ", session_dir: `/data/sessions/${id}`, highlights: [] },
      clips: [],
    };
  });
}

function finishedSummary() {
  return { created_at: "2026-12-14 10:00", clips_processed: 2, clips_total: 2, preview_available: true };
}
