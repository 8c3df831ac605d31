// Letters that carry fifty combining accents each, above and below them, as
// a backend text may hold them; shared by the browser tests and the real
// program's tests, which both show them.
export const MARKS = Array.from({ length: 50 }, (_, index) => String.fromCodePoint(0x300 + index)).join("");

// `text` with its first letter carrying the marks.
export const stacked = (text) => `${text.slice(0, 1)}${MARKS}${text.slice(1)}`;

// A session of the list whose title and status carry them, with a render to
// resume and logs to show, so its row holds every button.
export const markedSession = (id, title) => ({
  id,
  title: stacked(title),
  status: stacked("partial"),
  clips_processed: 1,
  clips_total: 3,
  resumable: true,
  resumable_clips: 2,
  last_job_status: "error",
});
