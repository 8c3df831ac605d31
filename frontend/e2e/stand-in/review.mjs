// The highlight review's calls: the words a clip's captions will show. A
// session's detail may carry `transcript`, a list of {word, start, end} in
// seconds of the source (the sessions the stand-in makes carry one); the
// answer holds the words inside the asked range.
import { findSession } from "./sessions.mjs";

export const name = "review";

export function initialState() {
  return {};
}

// Accepts the forms the backend takes: HH:MM:SS,mmm, MM:SS or seconds.
function seconds(text) {
  if (typeof text !== "string") return null;
  const parts = text.trim().replace(",", ".").split(":");
  if (parts.length > 3 || parts.some((part) => !/^\d+(\.\d+)?$/.test(part))) return null;
  return parts.reduce((total, part) => total * 60 + Number(part), 0);
}

export const routes = [
  {
    method: "POST",
    path: /^\/api\/sessions\/([^/]+)\/clip-transcript$/,
    handle: ({ state, match, json, send }) => {
      const record = findSession(state.areas.sessions, decodeURIComponent(match[1]));
      if (!record) return send(404, { error: "Session not found" });
      const start = seconds(json?.start_time);
      const end = seconds(json?.end_time);
      if (start === null || end === null || end <= start) return send(400, { error: "The clip range is not valid." });
      const transcript = Array.isArray(record.detail?.transcript) ? record.detail.transcript : [];
      const words = transcript.filter((word) => word.start >= start && word.end <= end);
      return send(200, { available: words.length > 0, has_word_timings: true, words });
    },
  },
];
