// The stand-in backend itself, as a newcomer's run uses it: started for a
// shell data folder it keeps its state across starts, and the sessions its
// jobs make end in the library.
import { expect, test } from "@playwright/test";
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const STAND_IN = fileURLToPath(new URL("./fake-backend.mjs", import.meta.url));
const WATCH = "https://www.youtube.com/watch?v=abc";

function freePort(): Promise<number> {
  return new Promise((found, failed) => {
    const server = createServer();
    server.once("error", failed);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as { port: number };
      server.close(() => found(port));
    });
  });
}

interface Running {
  base: string;
  child: ChildProcess;
  ended: Promise<void>;
}

// Starts a stand-in and waits for the line that says it listens.
async function startStandIn(dataDir: string | null): Promise<Running> {
  const port = await freePort();
  const env: NodeJS.ProcessEnv = { ...process.env };
  delete env.ZKPT_APP_DIR;
  if (dataDir) env.ZKPT_APP_DIR = dataDir;
  const child = spawn(process.execPath, [STAND_IN, "--port", String(port)], { env, stdio: ["ignore", "pipe", "inherit"] });
  const ended = new Promise<void>((done) => child.once("exit", () => done()));
  await new Promise<void>((ready, failed) => {
    let seen = "";
    child.stdout!.on("data", (chunk: Buffer) => {
      seen += chunk.toString();
      if (seen.includes("listening")) ready();
    });
    child.once("exit", (code) => failed(new Error(`the stand-in ended before listening (${code})`)));
  });
  return { base: `http://127.0.0.1:${port}`, child, ended };
}

// Ends a stand-in as closing the window does when the backend will not stop.
async function kill(running: Running) {
  running.child.kill("SIGKILL");
  await running.ended;
}

async function call(running: Running, method: string, path: string, body?: unknown) {
  const answer = await fetch(running.base + path, {
    method,
    headers: body === undefined ? undefined : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(10_000),
  });
  return { status: answer.status, json: await answer.json() };
}

const advance = (running: Running, ms: number) => call(running, "POST", "/__control/advance", { ms });

// Finds two highlights and renders them; answers the session and the render job.
async function findAndRender(running: Running, reframe: string, renderMs: number) {
  const found = await call(running, "POST", "/api/highlights/find", { url: WATCH, num_clips: 2, subtitle_lang: "en", clip_duration: "off" });
  await advance(running, 10_000);
  const job = (await call(running, "GET", `/api/jobs/${found.json.job.id}`)).json;
  expect(job.status).toBe("complete");
  const detail = job.result;
  const render = await call(running, "POST", "/api/clips/process", {
    url: detail.url,
    session_dir: detail.session_dir,
    highlights: detail.highlights,
    reframe_mode: reframe,
    centered_background: "black",
  });
  await advance(running, renderMs);
  const id = detail.session_dir.split("/").pop();
  return { id, renderId: render.json.job.id as string };
}

test.describe("the stand-in backend", () => {
  const folders: string[] = [];
  const started: Running[] = [];
  test.afterEach(async () => {
    for (const running of started.splice(0)) await kill(running);
    for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
  });
  const folder = () => {
    const made = mkdtempSync(join(tmpdir(), "quorvel-stand-in-"));
    folders.push(made);
    return made;
  };
  const start = async (dataDir: string | null) => {
    const running = await startStandIn(dataDir);
    started.push(running);
    return running;
  };

  test("a rendered session of its own opens in the library with its clips", async () => {
    const running = await start(null);
    const { id } = await findAndRender(running, "face_tracking", 20_000);
    const { sessions } = (await call(running, "GET", "/api/sessions")).json;
    const summary = sessions.find((entry: { id: string }) => entry.id === id);
    expect(summary).toMatchObject({ status: "rendered", clips_processed: 2, preview_available: true, thumbnail_kind: "rendered" });
    const { clips } = (await call(running, "GET", `/api/sessions/${id}/clips`)).json;
    expect(clips.map((clip: { video_url: string }) => clip.video_url)).toEqual(["/__media/sample.mp4", "/__media/sample.mp4"]);
  });

  for (const [reframe, notices] of [
    ["centered", []],
    ["face_tracking", ["reframe_fallback"]],
  ] as const) {
    test(`a ${reframe} render reports ${notices.length ? "a face fallback" : "no fallback"}`, async () => {
      const running = await start(null);
      const { renderId } = await findAndRender(running, reframe, 20_000);
      const job = (await call(running, "GET", `/api/jobs/${renderId}`)).json;
      expect(job.notices.map((notice: { code: string }) => notice.code)).toEqual(notices);
    });
  }

  test("keeps settings, sessions and a job cut short across a restart in its data folder", async () => {
    const data = folder();
    const first = await start(data);
    const config = { theme: "dark", ui_language: "en", app_language: "en" };
    expect((await call(first, "POST", "/api/config", { config })).status).toBe(200);
    // Two clips take 2 s of preparing and 3 s each: stop after the first.
    const { id, renderId } = await findAndRender(first, "centered", 5_500);
    await kill(first);

    const second = await start(data);
    expect((await call(second, "GET", "/api/config")).json.config).toEqual(config);
    const job = (await call(second, "GET", `/api/jobs/${renderId}`)).json;
    expect(job).toMatchObject({ status: "error", error: "The backend stopped before this job finished." });
    const summary = (await call(second, "GET", "/api/sessions")).json.sessions.find((entry: { id: string }) => entry.id === id);
    expect(summary).toMatchObject({ status: "partial", resumable: true, resumable_clips: 1, clips_processed: 1, preview_available: true });

    // The new jobs count on from the kept ones, and the session resumes.
    const resumed = await call(second, "POST", `/api/sessions/${id}/resume`, {});
    expect(resumed.json.job.id).not.toBe(renderId);
    await advance(second, 10_000);
    const done = (await call(second, "GET", "/api/sessions")).json.sessions.find((entry: { id: string }) => entry.id === id);
    expect(done).toMatchObject({ status: "rendered", clips_processed: 2 });
  });

  test("forgets everything without a data folder, and starts afresh from a damaged file", async () => {
    const memory = await start(null);
    await call(memory, "POST", "/api/config", { config: { theme: "dark" } });
    await kill(memory);
    const again = await start(null);
    expect((await call(again, "GET", "/api/config")).json.config).not.toEqual({ theme: "dark" });

    const data = folder();
    writeFileSync(join(data, "stand-in-state.json"), '{"version":1,"config":[],"jobs":"x"}');
    const damaged = await start(data);
    expect((await call(damaged, "GET", "/api/sessions")).status).toBe(200);
  });
});
