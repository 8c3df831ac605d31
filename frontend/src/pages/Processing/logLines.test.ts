import { describe, expect, it } from "vitest";
import { extendParsedLog, parseLogLine, parseLogLines, type LogLine, type ParsedLog } from "./logLines";

const line = (kind: LogLine["kind"], mark: string, text: string, detail = false): LogLine => ({ kind, mark, text, detail });

// 61 characters with four option tokens; cutting one "x" makes it 60.
const COMMAND_61 = "ffmpeg -ss 12.5 -i source.mp4 -t 30 -c:v libx264 out/clip.mp4";
const COMMAND_60 = COMMAND_61.slice(0, -1);

describe("parseLogLine", () => {
  const cases: Array<[string, unknown, LogLine]> = [
    ["a step marker", "✓ Subtitles downloaded", line("step", "✓", "Subtitles downloaded")],
    ["a step in Arabic keeps its marker", "✓ تم تنزيل الترجمة", line("step", "✓", "تم تنزيل الترجمة")],
    ["a lightning marker stays info", "⚡ Using cached audio", line("info", "·", "Using cached audio")],
    ["a warning marker", "⚠ Falling back to center crop", line("warn", "!", "Falling back to center crop")],
    ["a cross marker", "✗ Download failed", line("error", "×", "Download failed")],
    ["the other cross marker", "✘  Render failed ", line("error", "×", "Render failed")],
    ["plain text", "Analysing transcript", line("info", "·", "Analysing transcript")],
    ["an indented option is a detail", "  --retries 3", line("info", "·", "--retries 3", true)],
    ["two tabs count as indent", "\t\tcontinued", line("info", "·", "continued", true)],
    ["one blank of indent is not enough", " --retries 3", line("info", "·", "--retries 3")],
    ["an indented marked line is not a detail", "  ✓ Clip 2 done", line("step", "✓", "Clip 2 done")],
    ["a 61-character command line", COMMAND_61, line("info", "·", COMMAND_61, true)],
    ["the same command line of 60 characters", COMMAND_60, line("info", "·", COMMAND_60)],
    ["a long line with two options", "x".repeat(50) + " -a 1 --b 2 --3 -4", line("info", "·", "x".repeat(50) + " -a 1 --b 2 --3 -4")],
    ["options glued to words do not count", "x".repeat(50) + " a-b c--d e-f -g", line("info", "·", "x".repeat(50) + " a-b c--d e-f -g")],
    ["a marked long command line is a detail", `✓ ${COMMAND_61}`, line("step", "✓", COMMAND_61, true)],
    ["a number becomes text", 42, line("info", "·", "42")],
    ["an empty entry", "", line("info", "·", "")],
  ];
  it.each(cases)("%s", (_name, entry, expected) => {
    expect(parseLogLine(entry)).toEqual(expected);
  });
});

describe("parseLogLines", () => {
  it.each([[undefined], [null], [[]], ["not a list"]])("shows the loading line for %j", (logs) => {
    expect(parseLogLines(logs)).toEqual([line("info", "·", "Loading backend logs")]);
  });

  it("keeps every line in order", () => {
    const logs = ["✓ one", "", "  two", "three"];
    expect(parseLogLines(logs).map((parsed) => parsed.text)).toEqual(["one", "", "two", "three"]);
  });
});

describe("extendParsedLog", () => {
  const texts = (parsed: ParsedLog) => parsed.lines.map((parsed) => parsed.text);
  const first = extendParsedLog(null, ["✓ one", "  two"]);

  it.each<[string, unknown, string[], boolean]>([
    ["lines appended to the log", ["✓ one", "  two", "⚠ three"], ["one", "two", "three"], true],
    ["the same log again", ["✓ one", "  two"], ["one", "two"], true],
    ["a log that starts anew", ["✓ other", "  two", "three"], ["other", "two", "three"], false],
    ["a shorter log", ["✓ one"], ["one"], false],
    ["a log whose last known line changed", ["✓ one", "  changed", "three"], ["one", "changed", "three"], false],
    ["no log any more", [], ["Loading backend logs"], false],
  ])("%s", (_name, logs, shown, keeps) => {
    const next = extendParsedLog(first, logs);
    expect(texts(next)).toEqual(shown);
    // Lines already parsed are the same objects: only new ones were parsed.
    expect(next.lines[0] === first.lines[0]).toBe(keeps);
    expect(next.lines).toEqual(parseLogLines(logs));
  });

  it("parses only the lines a poll adds", () => {
    const log = Array.from({ length: 5 }, (_, i) => `line ${i}`);
    const before = extendParsedLog(null, log);
    const after = extendParsedLog(before, [...log, "line 5"]);
    expect(after.lines.slice(0, 5).every((line, i) => line === before.lines[i])).toBe(true);
    expect(after.lines[5]).toEqual(line("info", "·", "line 5"));
  });
});
