import { describe, expect, it } from "vitest";
import type { DiagnosticsReport } from "../../services/records";
import { ODD_VALUES, UNREAD_TRACES } from "../../test/oddValues";
import { cleanupErrorText, currentJobText, diagnosticsTiles, formatBytes, formatUptime, toolRows } from "./diagnostics";

describe("formatBytes", () => {
  it.each([
    [1_610_612_736, "1.5 GB"],
    [10_737_418_240, "10 GB"],
    [1_073_741_824, "1.0 GB"],
    [524_288_000, "500 MB"],
    [0, "0 MB"],
    [undefined, "-"],
    [null, "-"],
  ])("%j is %j", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe("formatUptime", () => {
  it.each([
    [93_600, "1d 2h"],
    [1_800, "0h"],
    [7_200, "2h"],
    [0, "-"],
    [undefined, "-"],
    [86_400 * 3 + 3_599, "3d 0h"],
  ])("%j seconds is %j", (seconds, text) => {
    expect(formatUptime(seconds)).toBe(text);
  });
});

const tileText = (report: DiagnosticsReport | null, title: string) =>
  diagnosticsTiles(report, "Local only").find((tile) => tile.title === title)?.text;

describe("tiles", () => {
  it("are nine, in order, with fallbacks before any report", () => {
    expect(diagnosticsTiles(null, "Local only")).toEqual([
      { title: "CPU", text: "-% · - cores" },
      { title: "Memory", text: "- / - · -%" },
      { title: "Disk", text: "- / - · -%" },
      { title: "Jobs", text: "- active · - running" },
      { title: "FFmpeg", text: "- active processes" },
      { title: "R2", text: "Local only · 0 pending delete" },
      { title: "Tunnel", text: "Not connected · public unhealthy" },
      { title: "Cleanup", text: "Not run · - freed" },
      { title: "Backend", text: "- · uptime -" },
    ]);
  });

  it.each([
    ["CPU", { host: { cpu_percent: 12.345, cpu_cores: 8 } }, "12.345% · 8 cores"],
    ["Memory", { host: { memory: { used_bytes: 1_610_612_736, total_bytes: 17_179_869_184, percent: 9.4 } } }, "1.5 GB / 16 GB · 9.4%"],
    ["FFmpeg", { media_processes: { ffmpeg: 1 } }, "1 active process"],
    ["FFmpeg", { media_processes: { ffmpeg: 0 } }, "0 active processes"],
    ["R2", { storage: { enabled: true, reachable: true, pending_deletions: 3 } }, "Healthy · 3 pending delete"],
    ["R2", { storage: { enabled: true, reachable: false } }, "Unavailable · 0 pending delete"],
    ["R2", { storage: { enabled: false, reachable: true, pending_deletions: 2 } }, "Local only · 2 pending delete"],
    ["Tunnel", { ingress: { quorvel_tunnel_service_active: true, public: { healthy: true } } }, "Connected · public healthy"],
    ["Tunnel", { ingress: { quorvel_tunnel_service_active: true, public: null } }, "Connected · public unhealthy"],
    ["Jobs", { quorvel: { active_jobs: 2, running_jobs: 1 } }, "2 active · 1 running"],
    ["Backend", { quorvel: { backend_revision: "abc123", backend_uptime_seconds: 93_600 } }, "abc123 · uptime 1d 2h"],
    ["Cleanup", { maintenance: { last_success_at: null, freed_bytes: 0 } }, "Not run · 0 MB freed"],
  ])("%s of %j reads %j", (title, report, text) => {
    expect(tileText(report as DiagnosticsReport, title)).toBe(text);
  });

  it("shows the cleanup moment as a local date and time", () => {
    const when = "2026-12-14T10:00:00Z";
    expect(tileText({ maintenance: { last_success_at: when, freed_bytes: 524_288_000 } }, "Cleanup")).toBe(
      `${new Date(when).toLocaleString()} · 500 MB freed`,
    );
  });
});

// Whatever the backend puts where a figure belongs, the tab shows the figure
// when it reads as one (numeric text included) and "-" when it does not:
// never an object's text, a negative time, size or count, or a text where a
// date belongs; a long text is shown bounded.
describe("a report of the wrong types", () => {
  const long = "r".repeat(300);
  it.each([
    ["CPU", { host: { cpu_percent: { value: 3 }, cpu_cores: "8" } }, "-% · 8 cores"],
    ["CPU", { host: { cpu_percent: Number.NaN, cpu_cores: -2 } }, "-% · - cores"],
    ["Memory", { host: { memory: { used_bytes: -5, total_bytes: "16 GB", percent: [9] } } }, "- / - · -%"],
    ["Disk", { host: { disk: "full" } }, "- / - · -%"],
    ["Jobs", { quorvel: { active_jobs: { n: 1 }, running_jobs: true } }, "- active · - running"],
    ["FFmpeg", { media_processes: { ffmpeg: "1" } }, "1 active process"],
    ["FFmpeg", { media_processes: { ffmpeg: 1.5 } }, "- active processes"],
    ["Jobs", { quorvel: { active_jobs: -3, running_jobs: "2" } }, "- active · 2 running"],
    ["R2", { storage: { enabled: "yes", reachable: true, pending_deletions: { n: 3 } } }, "Local only · - pending delete"],
    ["R2", { storage: { enabled: true, reachable: "yes", pending_deletions: -1 } }, "Unavailable · - pending delete"],
    ["Tunnel", { ingress: { quorvel_tunnel_service_active: "true", public: { healthy: 1 } } }, "Not connected · public unhealthy"],
    ["Cleanup", { maintenance: { last_success_at: { at: "today" }, freed_bytes: -1 } }, "- · - freed"],
    ["Cleanup", { maintenance: { last_success_at: "not a date", freed_bytes: 0 } }, "- · 0 MB freed"],
    ["Cleanup", { maintenance: { last_success_at: long, freed_bytes: "524288000" } }, "- · 500 MB freed"],
    ["Cleanup", { maintenance: { last_success_at: "", freed_bytes: 0 } }, "Not run · 0 MB freed"],
    ["Backend", { quorvel: { backend_revision: { sha: "abc" }, backend_uptime_seconds: -82_800 } }, "- · uptime -"],
    ["Backend", { quorvel: { backend_revision: long, backend_uptime_seconds: "3600" } }, `${"r".repeat(200)}… · uptime 1h`],
    ["Backend", { quorvel: "up" }, "- · uptime -"],
  ])("%s of case %#", (title, report, text) => {
    expect(tileText(report as unknown as DiagnosticsReport, title)).toBe(text);
  });

  it.each([
    [{ quorvel: { current_job: "render" } }, null, null],
    [{ quorvel: { current_job: ["render"] } }, null, null],
    [{ quorvel: { current_job: 1 } }, null, null],
    [{ quorvel: { current_job: { type: { a: 1 }, stage: 5, progress: "0.5" } } }, "Current job: job · running · 50%", null],
    [{ quorvel: { current_job: { type: "render", stage: "encode", progress: -3 } } }, "Current job: render · encode · -%", null],
    [{ quorvel: { current_job: { type: "render", stage: "encode" } } }, "Current job: render · encode · 0%", null],
    [{ quorvel: { current_job: { type: long, stage: long } } }, `Current job: ${"r".repeat(200)}… · ${"r".repeat(200)}… · 0%`, null],
    [{ maintenance: { last_error: { code: 5 } } }, null, null],
    [{ maintenance: { last_error: long } }, null, `Cleanup error: ${"r".repeat(200)}…`],
    [{ maintenance: "broken", quorvel: null }, null, null],
  ])("alerts of case %#", (report, job, cleanup) => {
    expect(currentJobText(report as unknown as DiagnosticsReport)).toBe(job);
    expect(cleanupErrorText(report as unknown as DiagnosticsReport)).toBe(cleanup);
  });

  it("tool rows read only texts and a true flag", () => {
    expect(
      toolRows({
        ffmpeg: { installed: "yes", path: { p: 1 }, hint: 7 },
        ffprobe: "installed",
        deno: { installed: true, path: long, hint: long },
      } as never),
    ).toEqual([
      { name: "ffmpeg", path: null, hint: null, installed: false },
      { name: "ffprobe", path: null, hint: null, installed: false },
      { name: "deno", path: `${"r".repeat(200)}…`, hint: `${"r".repeat(200)}…`, installed: true },
      { name: "yt_dlp", path: null, hint: null, installed: false },
    ]);
  });
});

describe("alerts under the tiles", () => {
  it.each([
    [{}, null, null],
    [{ quorvel: { current_job: null } }, null, null],
    [{ quorvel: { current_job: { type: "render", stage: "encode", progress: 0.456 } } }, "Current job: render · encode · 46%", null],
    [{ quorvel: { current_job: {} } }, "Current job: job · running · 0%", null],
    [{ maintenance: { last_error: "R2 timeout" } }, null, "Cleanup error: R2 timeout"],
  ])("%j", (report, job, cleanup) => {
    expect(currentJobText(report as DiagnosticsReport)).toBe(job);
    expect(cleanupErrorText(report as DiagnosticsReport)).toBe(cleanup);
  });
});

describe("tool rows", () => {
  it("list the four tools in order, a tool missing from the answer as missing", () => {
    expect(
      toolRows({
        yt_dlp: { installed: true, path: "/t/yt-dlp" },
        ffmpeg: { installed: true, path: "/t/ffmpeg", hint: "" },
        deno: { installed: false, hint: "Restart the backend." },
        h264_encoder: { installed: true },
      }),
    ).toEqual([
      { name: "ffmpeg", path: "/t/ffmpeg", hint: null, installed: true },
      { name: "ffprobe", path: null, hint: null, installed: false },
      { name: "deno", path: null, hint: "Restart the backend.", installed: false },
      { name: "yt_dlp", path: "/t/yt-dlp", hint: null, installed: true },
    ]);
  });
});

// Every figure of the report, tried with each odd value: no tile throws or
// draws a value it did not read; a figure that does not read is "-".
describe("every figure with values of other kinds", () => {
  const figures: Array<[string, (value: unknown) => unknown]> = [
    ["CPU", (value) => ({ host: { cpu_percent: value, cpu_cores: value } })],
    ["Memory", (value) => ({ host: { memory: { used_bytes: value, total_bytes: value, percent: value } } })],
    ["Jobs", (value) => ({ quorvel: { active_jobs: value, running_jobs: value } })],
    ["FFmpeg", (value) => ({ media_processes: { ffmpeg: value } })],
    ["R2", (value) => ({ storage: { enabled: true, reachable: true, pending_deletions: value } })],
    ["Cleanup", (value) => ({ maintenance: { last_success_at: value, freed_bytes: value } })],
    ["Backend", (value) => ({ quorvel: { backend_revision: value, backend_uptime_seconds: value } })],
  ];
  const cases = figures.flatMap(([title, report]) => ODD_VALUES.map(([name, value]) => [title, name, value, report(value)] as const));
  it.each(cases)("%s with %s", (title, _name, value, report) => {
    const text = tileText(report as DiagnosticsReport, title) ?? "";
    expect(text).not.toMatch(UNREAD_TRACES);
    if (value === -3 || (typeof value === "object" && value !== null)) expect(text).toMatch(/(^|\s)-(\s|%|$)/);
    if (title === "Cleanup" && value === "not a date") expect(text.startsWith("- ·")).toBe(true);
    if (title === "Jobs" && value === "7") expect(text).toBe("7 active · 7 running");
  });
});
