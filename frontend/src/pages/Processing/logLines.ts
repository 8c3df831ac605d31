import { asLogLine } from "../../services/records";

// The backend writes its job log for people: a leading symbol says what kind
// of line it is, and tool command lines or indented continuation lines are
// noise next to the steps, so the board dims them.

export type LogKind = "step" | "info" | "warn" | "error";

export interface LogLine {
  kind: LogKind;
  mark: string;
  text: string;
  detail: boolean;
}

export const LOADING_LOGS_LINE = "Loading backend logs";

const MARKERS: Record<string, { kind: LogKind; mark: string }> = {
  "✓": { kind: "step", mark: "✓" },
  "⚡": { kind: "info", mark: "·" },
  "⚠": { kind: "warn", mark: "!" },
  "✗": { kind: "error", mark: "×" },
  "✘": { kind: "error", mark: "×" },
};

// A command line longer than this with a few options is a tool invocation.
const LONG_LINE = 60;
const MIN_OPTIONS = 3;
const OPTION_TOKEN = /(?:^|\s)--?[A-Za-z]/g;

export function countOptionTokens(text: string): number {
  return text.match(OPTION_TOKEN)?.length ?? 0;
}

export function parseLogLine(entry: unknown): LogLine {
  const raw = asLogLine(entry);
  const indented = /^\s{2}/.test(raw);
  let text = raw.trim();
  let kind: LogKind = "info";
  let mark = "·";
  let marked = true;
  const marker = MARKERS[text.charAt(0)];
  if (marker) {
    kind = marker.kind;
    mark = marker.mark;
    text = text.slice(1).trim();
  } else {
    marked = false;
  }
  const detail = (text.length > LONG_LINE && countOptionTokens(text) >= MIN_OPTIONS) || (indented && !marked);
  return { kind, mark, text, detail };
}

export function parseLogLines(logs: unknown): LogLine[] {
  const entries = Array.isArray(logs) && logs.length > 0 ? logs : [LOADING_LOGS_LINE];
  return entries.map(parseLogLine);
}

// The parsed log of one poll, kept so the next poll only parses what the
// backend appended since.
export interface ParsedLog {
  entries: readonly unknown[];
  lines: LogLine[];
}

// A poll answer repeats the whole log; a long job's log has a hundred
// thousand lines, so lines already parsed are kept. A log that does not
// continue the previous one (another job, a restarted log) is parsed afresh.
export function extendParsedLog(previous: ParsedLog | null, logs: unknown): ParsedLog {
  const entries: readonly unknown[] = Array.isArray(logs) ? logs : [];
  if (entries.length === 0) {
    return previous !== null && previous.entries.length === 0 ? previous : { entries, lines: parseLogLines(entries) };
  }
  const known = previous?.entries.length ?? 0;
  const continues =
    previous !== null &&
    known > 0 &&
    known <= entries.length &&
    entries[0] === previous.entries[0] &&
    entries[known - 1] === previous.entries[known - 1];
  if (!continues) return { entries, lines: entries.map(parseLogLine) };
  if (known === entries.length) return previous;
  return { entries, lines: previous.lines.concat(entries.slice(known).map(parseLogLine)) };
}
