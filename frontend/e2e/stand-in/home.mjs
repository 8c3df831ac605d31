// The launcher's area: the local tools the backend reports. They start as
// the fixture's answer; POST /__control {"dependencies": {name: status}}
// replaces them, so a test can make tools go missing or come back.

export const name = "home";

// A newcomer's run (real-time clock) starts with every tool ready, so the
// first click on Home already starts a job; tests start from the fixture,
// where one tool is missing.
const realtime = process.argv.includes("--realtime") || process.env.FAKE_BACKEND_REALTIME === "1";
const TOOLS = ["ffmpeg", "ffmpeg_remote", "ffprobe", "h264_encoder", "aac_encoder", "deno", "yt_dlp"];

export function initialState(fixtures) {
  if (realtime) return { dependencies: Object.fromEntries(TOOLS.map((tool) => [tool, { installed: true, path: `/opt/tools/${tool}` }])) };
  return { dependencies: structuredClone(fixtures["GET /api/dependencies"] ?? {}) };
}

export function control(body, { area }) {
  const next = body.dependencies;
  if (next && typeof next === "object" && !Array.isArray(next)) area.dependencies = structuredClone(next);
}

export const routes = [
  {
    method: "GET",
    path: "/api/dependencies",
    handle: ({ area, send }) => send(200, area.dependencies),
  },
];
