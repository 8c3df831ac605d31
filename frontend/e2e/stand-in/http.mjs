// Answer helpers shared by the stand-in backend and its areas.
import { createReadStream, statSync } from "node:fs";

const SHELL_ORIGINS = new Set(["quorvel://app", "http://shell.localhost"]);

export function allowedOrigin(origin, port) {
  if (!origin) return null;
  if (SHELL_ORIGINS.has(origin)) return origin;
  if (origin === `http://127.0.0.1:${port}` || origin === `http://localhost:${port}`) return origin;
  return null;
}

export function corsHeaders(req, port) {
  const origin = allowedOrigin(req.headers.origin, port);
  if (!origin) return {};
  return {
    "Access-Control-Allow-Origin": origin,
    "Access-Control-Allow-Methods": "GET, POST, DELETE",
    "Access-Control-Allow-Headers": "Content-Type, Range",
    "Access-Control-Expose-Headers": "Content-Length, Content-Range, Content-Disposition",
    Vary: "Origin",
  };
}

export function readBody(req) {
  return new Promise((done) => {
    const chunks = [];
    req.on("data", (chunk) => chunks.push(chunk));
    req.on("end", () => done(Buffer.concat(chunks).toString("utf8")));
  });
}

// Serves a file with single-range support: the video element asks for
// "bytes=0-" first and seeks with later ranges.
export function sendFileWithRanges(req, res, file, contentType, extraHeaders = {}) {
  const size = statSync(file).size;
  const headers = { ...extraHeaders, "Content-Type": contentType, "Accept-Ranges": "bytes", "Cache-Control": "no-store" };
  const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range ?? "");
  if (range && (range[1] !== "" || range[2] !== "")) {
    let start = range[1] === "" ? Math.max(0, size - Number(range[2])) : Number(range[1]);
    let end = range[1] !== "" && range[2] !== "" ? Math.min(Number(range[2]), size - 1) : size - 1;
    if (start >= size || start > end) {
      res.writeHead(416, { ...headers, "Content-Range": `bytes */${size}` });
      return res.end();
    }
    res.writeHead(206, { ...headers, "Content-Range": `bytes ${start}-${end}/${size}`, "Content-Length": end - start + 1 });
    if (req.method === "HEAD") return res.end();
    return createReadStream(file, { start, end }).pipe(res);
  }
  res.writeHead(200, { ...headers, "Content-Length": size });
  if (req.method === "HEAD") return res.end();
  createReadStream(file).pipe(res);
}

// A rule that loses the answers of "METHOD /path/*/x" ("*" is one part of
// the path) after the work was done: "cut", "hang", "wrong-shape" or an HTTP
// status; given as {"as": how, "times": n} it loses n answers, else one.
// {"advanceMs": ms} moves the clock that far once the work is done, so a job
// it started has gone on (or ended) before the page can look; {"then": body}
// is a control body applied right after the answer is lost ({"down": true}:
// the backend stops, and no read the page makes next gets an answer).
// {"thenFail": "GET /api/x/*"} has the next such read answer 503 once after
// each lost answer: the read that would have shown the work done ("*" is
// the lost request's own part of the path at that place).
const LOSSES = new Set(["cut", "hang", "wrong-shape"]);

export function lossRule(key, given) {
  const value = typeof given === "object" && given !== null ? given.as : given;
  const how = LOSSES.has(value) || (Number.isInteger(value) && value >= 100 && value <= 599) ? value : null;
  const [method, pattern] = String(key).split(" ");
  if (how === null || !pattern) return null;
  const options = typeof given === "object" && given !== null ? given : {};
  const times = Number.isInteger(options.times) && options.times > 0 ? options.times : 1;
  const advanceMs = Number.isFinite(options.advanceMs) && options.advanceMs > 0 ? options.advanceMs : 0;
  const then = typeof options.then === "object" && options.then !== null && !Array.isArray(options.then) ? options.then : null;
  const escaped = pattern.split("*").map((part) => part.replace(/[.+?^${}()|[\]\\]/g, "\\$&"));
  const thenFail = typeof options.thenFail === "string" ? options.thenFail : null;
  return { method, path: new RegExp(`^${escaped.join("[^/]+")}$`), how, times, advanceMs, then, thenFail };
}
