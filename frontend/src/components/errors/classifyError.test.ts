import { describe, expect, it } from "vitest";
import { BackendUnreachableError } from "../../services/client";
import type { BackendReach } from "../../services/backendReach";
import { classifyError, type ErrorKind } from "./classifyError";

const sentence161 = "Please choose a shorter title for this clip. ".repeat(4).slice(0, 160) + "!";

// The classes as they stand once a read of the backend's health has failed
// too: a request that got no answer is then the backend's, "network".
const SILENT = { backend: "silent" } as const;

describe("classifyError", () => {
  const cases: Array<[string, unknown, ErrorKind]> = [
    ["browser fetch failure", "Failed to fetch", "network"],
    ["fetch failure in any case, first line only", "FAILED TO FETCH\nat request (client.ts)", "network"],
    ["other browser's fetch failure", "NetworkError when attempting to fetch resource.", "network"],
    ["unreachable error whatever its message", Object.assign(new Error("HTTP 403"), { name: "BackendUnreachableError" }), "network"],
    ["the client's unreachable error", new BackendUnreachableError(new TypeError("Failed to fetch")), "network"],
    ["the client's time-out before the broad time-out words", "Request timed out. Try again.", "network"],
    ["backend not responding", "Quorvel's backend is not responding on this PC.", "network"],
    ["HTTP 403", "HTTP 403", "subtitle"],
    ["HTTP 503 of a call that downloads nothing", "HTTP 503", "unknown"],
    ["HTTP 401", "HTTP 401", "apiKey"],
    ["Errno 28", "Errno 28", "disk"],
    ["disk full from the OS", "[Errno 28] No space left on device: '/out/clip.mp4'", "disk"],
    ["bot check", "ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm you're not a bot", "subtitle"],
    ["studio login before cookies", "Timed out waiting for YouTube Studio login", "youtubeLogin"],
    ["transcription", "Whisper returned an empty transcription", "transcription"],
    ["highlights", "No valid highlights found in the model answer", "highlights"],
    ["hook voice", "Hook TTS provider is not configured", "hookTts"],
    ["rate limit", "429 Too Many Requests", "rateLimit"],
    ["rejected key", "Error code: 401 - {'error': 'invalid api key'}", "apiKey"],
    ["runtime before media although it names ffmpeg", "ffmpeg not found", "runtime"],
    ["tool in the message, its failure in the cause", new Error("yt-dlp", { cause: "not found" }), "runtime"],
    ["tool and failure on separate lines", "ffmpeg exited\nbinary not found", "runtime"],
    ["tool and failure across a Windows line break", "ffprobe failed\r\nexecutable missing", "runtime"],
    ["login wait across lines", "Timed out waiting for the\nYouTube login", "youtubeLogin"],
    ["invalid credential across lines", new Error("invalid request", { cause: "token was revoked" }), "apiKey"],
    ["backend failure in the cause", new Error("Request failed", { cause: "the backend\nis not responding" }), "network"],
    ["storage", "Cloudflare R2 rejected the upload", "storage"],
    ["hook and time-out together, downloading nothing", "Hook render timed out", "media"],
    ["the client's HTTP error text", "Quorvel's backend answered with an error (HTTP 500).", "unknown"],
    ["the backend's words for a failed call", "Connection to the database was lost", "plain"],
    ["preview frame", "Could not read the sample frame at 15%", "previewFrame"],
    ["render", "Render failed: video writer could not open the file", "media"],
    ["shell argument error", "invalid args `path` for command `reveal_download`: command reveal_download missing required key path", "apiKey"],
    ["shell folder refusal is prose", "The download folder must be an absolute path.", "plain"],
    ["a shell text naming the backend is technical", "Command restart_backend not found", "unknown"],
    ["short prose", "Session not found", "plain"],
    ["160 characters of prose", sentence161.slice(0, 160), "plain"],
    ["161 characters of prose", sentence161, "unknown"],
    ["dotted identifier", "session_not_found", "unknown"],
    ["quoted identifier", "'job.not_found'", "unknown"],
    ["exception type name", "ValueError", "unknown"],
    ["technical word", "Unexpected backend answer", "unknown"],
    ["the client's unexpected-answer text", "Quorvel's backend sent an unexpected response.", "unknown"],
    ["an error object without a cause can be prose", new Error("Session not found"), "plain"],
    ["an error object with a cause never is", new Error("Session not found", { cause: "gone" }), "unknown"],
    ["nothing", null, "unknown"],
    ["absent", undefined, "unknown"],
  ];

  it.each(cases)("%s", (_name, input, kind) => {
    expect(classifyError(input, SILENT).kind).toBe(kind);
  });

  // The same words name an interrupted download only where something
  // downloads: a job's own error text.
  it.each<[string, unknown, ErrorKind, ErrorKind]>([
    ["a 500 without a body", "HTTP 500", "unknown", "youtubeNetwork"],
    ["a 502 of a poll", "HTTP 502", "unknown", "youtubeNetwork"],
    ["a 500 with an HTML page", "Quorvel's backend answered with an error (HTTP 500).", "unknown", "youtubeNetwork"],
    ["the backend's words", "Connection reset by peer", "plain", "youtubeNetwork"],
    ["a stalled transfer", "ERROR: download stalled, giving up", "unknown", "youtubeNetwork"],
    ["hook and time-out together", "Hook render timed out", "media", "youtubeNetwork"],
    ["the client's time-out stays a network failure", "Request timed out. Try again.", "network", "network"],
  ])("%s", (_name, input, elsewhere, downloading) => {
    expect(classifyError(input, SILENT).kind).toBe(elsewhere);
    expect(classifyError(input, { ...SILENT, downloads: true }).kind).toBe(downloading);
  });

  // A request that got no answer says the backend does not answer only once
  // its health read failed too; before that (or with the backend answering)
  // it says what became of the request. Every other failure is classed alike
  // whatever is known of the backend.
  const TIMED_OUT = "timedOut";
  const NO_ANSWER = "noAnswer";
  it.each<[string, unknown, Record<BackendReach, ErrorKind>]>([
    ["the client's time-out", "Request timed out. Try again.", { unknown: TIMED_OUT, answering: TIMED_OUT, silent: "network" }],
    ["a time-out error object", Object.assign(new Error("Request timed out. Try again."), { name: "RequestTimeoutError" }), { unknown: TIMED_OUT, answering: TIMED_OUT, silent: "network" }],
    ["the client's unreachable error", new BackendUnreachableError(new TypeError("Failed to fetch")), { unknown: NO_ANSWER, answering: NO_ANSWER, silent: "network" }],
    ["its text", "Quorvel's backend is not responding on this PC.", { unknown: NO_ANSWER, answering: NO_ANSWER, silent: "network" }],
    ["a browser's fetch failure", "Failed to fetch", { unknown: NO_ANSWER, answering: NO_ANSWER, silent: "network" }],
    ["the backend's own words", "Session not found", { unknown: "plain", answering: "plain", silent: "plain" }],
    ["a broken tool", "ffmpeg not found", { unknown: "runtime", answering: "runtime", silent: "runtime" }],
  ])("%s", (_name, input, expected) => {
    for (const backend of ["unknown", "answering", "silent"] as const) {
      expect([backend, classifyError(input, { backend }).kind]).toEqual([backend, expected[backend]]);
      expect([backend, classifyError(input, { backend, downloads: true }).kind]).toEqual([backend, expected[backend]]);
    }
  });

  // A refusal is the backend's reason for doing nothing: it ran no render,
  // so it is never "The render did not finish"; other classes still help.
  it.each<[string, string, ErrorKind, ErrorKind]>([
    ["a resume of a session that renders", "This session is already rendering.", "media", "plain"],
    ["a resume with nothing left", "Every clip of this session is already rendered.", "media", "plain"],
    ["a refused key", "Invalid API key", "apiKey", "apiKey"],
    ["a refusal naming a job", "A job is still working on this session. Cancel it first.", "plain", "plain"],
  ])("%s", (_name, input, failed, refused) => {
    expect(classifyError(input).kind).toBe(failed);
    expect(classifyError(input, { refused: true }).kind).toBe(refused);
  });

  it("names the class's keys and the Settings tab that helps", () => {
    expect(classifyError("Errno 28")).toEqual({
      kind: "disk",
      titleKey: "error.diskTitle",
      bodyKey: "error.diskBody",
      raw: null,
      settingsTab: "output",
    });
    expect(classifyError("Failed to fetch", SILENT)).toEqual({
      kind: "network",
      titleKey: "error.networkTitle",
      bodyKey: "error.networkBody",
      raw: null,
    });
    expect(classifyError("Request timed out. Try again.")).toEqual({
      kind: "timedOut",
      titleKey: "error.timedOutTitle",
      bodyKey: "error.timedOutBody",
      raw: null,
    });
    expect(classifyError("Failed to fetch", { backend: "answering" })).toEqual({
      kind: "noAnswer",
      titleKey: "error.noAnswerTitle",
      bodyKey: "error.noAnswerBody",
      raw: null,
    });
    expect(classifyError("  Session not found \n")).toEqual({ kind: "plain", titleKey: null, bodyKey: null, raw: "Session not found" });
  });

  it("answers a fresh record each time", () => {
    const first = classifyError("HTTP 401");
    first.settingsTab = "changed";
    expect(classifyError("HTTP 401").settingsTab).toBe("ai");
  });
});
