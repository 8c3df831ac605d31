// The stand-in backend itself, as a newcomer's run uses it: started for a
// shell data folder it keeps its state across starts, and the sessions its
// jobs make end in the library.
import { expect, test } from "@playwright/test";
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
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

// Starts a stand-in and waits for the line that says it listens. `scratch`
// is the temporary folder the shell hands it (and empties at every start).
async function startStandIn(dataDir: string | null, scratch?: string): Promise<Running> {
  const port = await freePort();
  const env: NodeJS.ProcessEnv = { ...process.env };
  delete env.ZKPT_APP_DIR;
  delete env.FAKE_BACKEND_MEDIA_DIR;
  if (dataDir) env.ZKPT_APP_DIR = dataDir;
  if (scratch) Object.assign(env, { TMPDIR: scratch, TMP: scratch, TEMP: scratch });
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

interface Highlight {
  start_time: string;
  end_time: string;
}

// Finds `clips` highlights and renders them; answers the session, its
// highlights and the render job. A render takes 2 s of preparing and 3 s a clip.
async function findAndRender(running: Running, reframe: string, renderMs: number, clips = 2) {
  const found = await call(running, "POST", "/api/highlights/find", { url: WATCH, num_clips: clips, subtitle_lang: "en", clip_duration: "off" });
  await advance(running, 10_000);
  const job = (await call(running, "GET", `/api/jobs/${found.json.job.id}`)).json;
  expect(job.status).toBe("complete");
  const detail = job.result;
  const renderId = await render(running, detail.session_dir, detail.highlights, reframe);
  await advance(running, renderMs);
  const id = detail.session_dir.split("/").pop() as string;
  return { id, sessionDir: detail.session_dir as string, highlights: detail.highlights as Highlight[], renderId };
}

async function render(running: Running, sessionDir: string, highlights: Highlight[], reframe = "centered") {
  const answer = await call(running, "POST", "/api/clips/process", {
    url: WATCH,
    session_dir: sessionDir,
    highlights,
    reframe_mode: reframe,
    centered_background: "black",
  });
  expect(answer.status).toBe(200);
  return answer.json.job.id as string;
}

async function summaryOf(running: Running, id: string) {
  const { sessions } = (await call(running, "GET", "/api/sessions")).json;
  return sessions.find((entry: { id: string }) => entry.id === id);
}

const clipNumbers = async (running: Running, id: string) =>
  (await call(running, "GET", `/api/sessions/${id}/clips`)).json.clips.map((clip: { index: number }) => clip.index);

// The clips of a session as a newcomer finds them, whatever was rendered
// before: each case walks a fresh stand-in and reports what it saw.
interface Clip {
  index: number;
  title: string;
  video_url: string;
  start_time: string;
  end_time: string;
}
interface Row {
  clip_index: number;
  title: string;
}

async function foundSession(running: Running, clips: number) {
  const found = await call(running, "POST", "/api/highlights/find", { url: WATCH, num_clips: clips, subtitle_lang: "en", clip_duration: "off" });
  await advance(running, 10_000);
  const detail = (await call(running, "GET", `/api/jobs/${found.json.job.id}`)).json.result;
  return { id: detail.session_dir.split("/").pop() as string, sessionDir: detail.session_dir as string, highlights: detail.highlights as Highlight[] };
}

// Renders the highlights at `numbers` (1-based) as the review sends them:
// the chosen ones only, in list order, with `extra` fields of the request.
async function renderChosen(running: Running, session: { sessionDir: string; highlights: Highlight[] }, numbers: number[], extra: object = {}) {
  const answer = await call(running, "POST", "/api/clips/process", {
    url: WATCH,
    session_dir: session.sessionDir,
    highlights: numbers.map((number) => session.highlights[number - 1]),
    reframe_mode: "centered",
    centered_background: "black",
    ...extra,
  });
  expect(answer.status).toBe(200);
  return answer.json.job.id as string;
}

// Runs a job to its end; a render takes 2 s of preparing and 3 s a clip.
async function finish(running: Running, jobId: string) {
  await advance(running, 60_000);
  const job = (await call(running, "GET", `/api/jobs/${jobId}`)).json;
  expect(job.status).toBe("complete");
  return job;
}

// Cancels a render once its first clip is done and its second under way.
async function cutShort(running: Running, jobId: string) {
  await advance(running, 7_000);
  const job = (await call(running, "POST", `/api/jobs/${jobId}/cancel`, {})).json.job;
  expect(job.detail.clips.map((row: { render_status: string }) => row.render_status).slice(0, 2)).toEqual(["completed", "cancelled"]);
}

async function resume(running: Running, id: string) {
  const answer = await call(running, "POST", `/api/sessions/${id}/resume`, {});
  expect(answer.status).toBe(200);
  return answer.json.job.id as string;
}

const clipsOf = async (running: Running, id: string) => (await call(running, "GET", `/api/sessions/${id}/clips`)).json.clips as Clip[];

const secondsOf = (code: string) => {
  const [h, m, s] = code.replace(",", ".").split(":").map(Number);
  return h * 3600 + m * 60 + s;
};
const tenths = (value: number) => Math.round(value * 10) / 10;

// The length of the video at `address` as its container tells it.
async function videoSeconds(running: Running, address: string) {
  const answer = await fetch(running.base + address, { signal: AbortSignal.timeout(90_000) });
  expect(answer.status).toBe(200);
  const folder = mkdtempSync(join(tmpdir(), "quorvel-clip-"));
  try {
    const file = join(folder, "clip.mp4");
    writeFileSync(file, Buffer.from(await answer.arrayBuffer()));
    const probe = spawnSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", file], { encoding: "utf8", timeout: 30_000 });
    return Number(probe.stdout.trim());
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const AUTO_FACECAM = { reframe_mode: "gaming_split", gaming_facecam_position: "bottom" };

// A state file an earlier stand-in kept: a session that counts two clips
// and holds none.
const KEPT_WITHOUT_CLIPS = {
  version: 1,
  config: {},
  jobs: [],
  areas: {
    sessions: {
      records: [
        {
          summary: { id: "kept", session_dir: "/data/sessions/kept", title: "Kept", status: "complete", clips_processed: 2, clips_total: 3, preview_available: true },
          detail: { url: WATCH, session_dir: "/data/sessions/kept", highlights: [] },
          clips: [],
        },
      ],
    },
  },
};

// A title of 92 characters in another script, as a user types it.
const CUSTOM_TITLE = "这是一个很长的自定义标题".repeat(8).slice(0, 92);

// `kept`: a state file the stand-in starts from.
const clipCases: Array<{ name: string; kept?: object; walk: (running: Running) => Promise<unknown>; expected: unknown }> = [
  {
    name: "rendering one highlight again keeps the session's other clips",
    walk: async (running) => {
      const session = await foundSession(running, 5);
      await finish(running, await renderChosen(running, session, [1, 2, 4, 5]));
      await finish(running, await renderChosen(running, session, [1]));
      return { clips: (await clipsOf(running, session.id)).map((clip) => clip.index), summary: await summaryOf(running, session.id) };
    },
    expected: { clips: [1, 2, 4, 5], summary: expect.objectContaining({ status: "rendered", clips_processed: 4, clips_total: 4, resumable: false }) },
  },
  {
    name: "a render cut short after its first clip keeps the earlier clips, and Resume remaining renders the rest",
    walk: async (running) => {
      const session = await foundSession(running, 3);
      await finish(running, await renderChosen(running, session, [1, 2, 3]));
      await cutShort(running, await renderChosen(running, session, [1, 2, 3]));
      const cut = { clips: (await clipsOf(running, session.id)).map((clip) => clip.index), summary: await summaryOf(running, session.id) };
      const resumed = await finish(running, await resume(running, session.id));
      return { cut, resumed: resumed.detail.clips.map((row: Row) => row.clip_index), clips: (await clipsOf(running, session.id)).map((clip) => clip.index) };
    },
    expected: {
      cut: { clips: [1, 2, 3], summary: expect.objectContaining({ status: "partial", clips_processed: 1, clips_total: 3, resumable: true, resumable_clips: 2 }) },
      resumed: [2, 3],
      clips: [1, 2, 3],
    },
  },
  {
    name: "each clip has an address of its own, so deleting the first puts another address first",
    walk: async (running) => {
      const session = await foundSession(running, 3);
      await finish(running, await renderChosen(running, session, [1, 2, 3]));
      const before = (await clipsOf(running, session.id)).map((clip) => clip.video_url);
      const after = (await call(running, "DELETE", `/api/sessions/${session.id}/clips/0`)).json.clips.map((clip: Clip) => clip.video_url);
      return { distinct: new Set(before).size, firstAfterDeletion: after[0] === before[1] && after[0] !== before[0] };
    },
    expected: { distinct: 3, firstAfterDeletion: true },
  },
  {
    name: "each clip's video lasts its span, and answers a range as a part of it",
    walk: async (running) => {
      const session = await foundSession(running, 3);
      await finish(running, await renderChosen(running, session, [1, 2, 3]));
      const clips = await clipsOf(running, session.id);
      const lasts = [];
      for (const clip of clips) lasts.push([tenths(secondsOf(clip.end_time) - secondsOf(clip.start_time)), tenths(await videoSeconds(running, clip.video_url))]);
      const ranged = await fetch(running.base + clips[1].video_url, { headers: { Range: "bytes=100-199" }, signal: AbortSignal.timeout(90_000) });
      return { lasts: lasts.map(([span, video]) => Math.abs(span - video) <= 0.1), spans: lasts.map(([span]) => span), range: [ranged.status, (await ranged.arrayBuffer()).byteLength] };
    },
    expected: { lasts: [true, true, true], spans: [3.8, 3.8, 3.8], range: [206, 100] },
  },
  {
    name: "a hand-drawn facecam box is cropped as drawn, with no facecam notice",
    walk: async (running) => {
      const session = await foundSession(running, 3);
      const box = { x: 0.7, y: 0.6, width: 0.25, height: 0.3 };
      const job = await finish(running, await renderChosen(running, session, [1, 2, 3], { ...AUTO_FACECAM, gaming_facecam_box: box, gaming_facecam_fill: "contain" }));
      return job.notices;
    },
    expected: [],
  },
  {
    name: "hand-placed speakers are framed as placed, with no face notice",
    walk: async (running) => {
      const session = await foundSession(running, 3);
      const speakers = [{ id: "A", x: 0.1, y: 0.1, width: 0.2, height: 0.3 }];
      const config = { mode: "manual", speakers, switch_mode: "locked", locked_speaker_id: "A" };
      const job = await finish(running, await renderChosen(running, session, [1, 2, 3], { reframe_mode: "face_tracking", face_tracking_config: config }));
      return job.notices;
    },
    expected: [],
  },
  {
    name: "a resumed render's notice names a clip the board lists",
    walk: async (running) => {
      const session = await foundSession(running, 5);
      await cutShort(running, await renderChosen(running, session, [1, 2, 4, 5], AUTO_FACECAM));
      const job = await finish(running, await resume(running, session.id));
      return { rows: job.detail.clips.map((row: Row) => [row.clip_index, row.title]), notices: job.notices.map((notice: { message: string }) => notice.message) };
    },
    expected: {
      rows: [
        [2, "Highlight 2"],
        [4, "Highlight 4"],
        [5, "Highlight 5"],
      ],
      notices: ["No facecam was found in “Highlight 4”; it was rendered as gameplay only, with a centre crop."],
    },
  },
  {
    name: "a custom title sent with a render stays the session's: the review opened again shows it, and rendering every clip keeps it",
    walk: async (running) => {
      const session = await foundSession(running, 3);
      const titled = { ...session.highlights[0], custom_title: CUSTOM_TITLE };
      await finish(running, await renderChosen(running, { ...session, highlights: [titled, ...session.highlights.slice(1)] }, [1, 2]));
      const reopened = (await call(running, "GET", `/api/sessions/${session.id}`)).json.session.highlights;
      await finish(running, await renderChosen(running, { ...session, highlights: reopened }, [1, 2, 3]));
      return {
        reopened: reopened.map((highlight: { custom_title?: string }) => highlight.custom_title ?? null),
        clips: (await clipsOf(running, session.id)).map((clip) => clip.title),
      };
    },
    expected: { reopened: [CUSTOM_TITLE, null, null], clips: [CUSTOM_TITLE, "Highlight 2", "Highlight 3"] },
  },
  {
    name: "the demo session's counts are the clips it lists, and View finds its highlights",
    walk: async (running) => {
      const id = "2024-05-01_demo";
      const summary = await summaryOf(running, id);
      const clips = await clipsOf(running, id);
      const detail = (await call(running, "GET", `/api/sessions/${id}`)).json.session;
      return {
        counts: [summary.clips_processed, summary.clips_total, summary.preview_available],
        listed: clips.length,
        highlights: detail.highlights.length,
        thumbnail: summary.thumbnail_kind,
      };
    },
    expected: { counts: [2, 3, true], listed: 2, highlights: 3, thumbnail: "rendered" },
  },
  {
    name: "a session kept by an earlier stand-in counts the clips it holds",
    kept: KEPT_WITHOUT_CLIPS,
    walk: async (running) => {
      const summary = await summaryOf(running, "kept");
      return { counts: [summary.clips_processed, summary.preview_available], listed: (await clipsOf(running, "kept")).length };
    },
    expected: { counts: [0, false], listed: 0 },
  },
];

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
  const start = async (dataDir: string | null, scratch?: string) => {
    const running = await startStandIn(dataDir, scratch);
    started.push(running);
    return running;
  };

  for (const clipCase of clipCases) {
    test(`clips: ${clipCase.name}`, async () => {
      let data: string | null = null;
      if (clipCase.kept) {
        data = folder();
        writeFileSync(join(data, "stand-in-state.json"), JSON.stringify(clipCase.kept));
      }
      expect(await clipCase.walk(await start(data))).toEqual(clipCase.expected);
    });
  }

  test("a rendered session of its own opens in the library with its clips", async () => {
    const running = await start(null);
    const { id } = await findAndRender(running, "face_tracking", 20_000);
    const { sessions } = (await call(running, "GET", "/api/sessions")).json;
    const summary = sessions.find((entry: { id: string }) => entry.id === id);
    expect(summary).toMatchObject({ status: "rendered", clips_processed: 2, preview_available: true, thumbnail_kind: "rendered" });
    // Written as the demo session's time is.
    expect(summary.created_at).toMatch(/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}$/);
    const { clips } = (await call(running, "GET", `/api/sessions/${id}/clips`)).json;
    expect(clips.map((clip: { video_url: string }) => clip.video_url)).toEqual([
      `/api/library/media/${id}/clip_01.mp4?start=0&end=5.8`,
      `/api/library/media/${id}/clip_02.mp4?start=6&end=11.8`,
    ]);
  });

  test("a session of its own answers the spoken words of each highlight's range", async () => {
    const running = await start(null);
    const found = await call(running, "POST", "/api/highlights/find", { url: WATCH, num_clips: 3, subtitle_lang: "en", clip_duration: "off" });
    await advance(running, 10_000);
    const { session_dir: sessionDir, highlights } = (await call(running, "GET", `/api/jobs/${found.json.job.id}`)).json.result;
    const id = sessionDir.split("/").pop();
    for (const highlight of highlights as Highlight[]) {
      const { status, json } = await call(running, "POST", `/api/sessions/${id}/clip-transcript`, {
        start_time: highlight.start_time,
        end_time: highlight.end_time,
        subtitle_lang: "en",
      });
      expect(status).toBe(200);
      expect(json.available).toBe(true);
      expect(json.words.length).toBeGreaterThan(0);
    }
  });

  for (const [reframe, notices] of [
    ["centered", []],
    ["face_tracking", ["No face was found in “Highlight 2”; it was rendered with a centre crop."]],
    ["gaming_split", ["No facecam was found in “Highlight 2”; it was rendered as gameplay only, with a centre crop."]],
  ] as const) {
    test(`a ${reframe} render reports ${notices.length ? "the fallback of its framing" : "no fallback"}`, async () => {
      const running = await start(null);
      const { renderId } = await findAndRender(running, reframe, 20_000);
      const job = (await call(running, "GET", `/api/jobs/${renderId}`)).json;
      expect(job.notices.map((notice: { message: string }) => notice.message)).toEqual(notices);
    });
  }

  test("a deleted clip stays deleted, also after a restart", async () => {
    const data = folder();
    const first = await start(data);
    const { id } = await findAndRender(first, "centered", 20_000, 3);
    const deleted = await call(first, "DELETE", `/api/sessions/${id}/clips/2`);
    expect(deleted.json.clips.map((clip: { index: number }) => clip.index)).toEqual([1, 2]);
    // The render that made it is long over, and the clock moves on.
    await advance(first, 5_000);
    expect(await clipNumbers(first, id)).toEqual([1, 2]);
    expect(await summaryOf(first, id)).toMatchObject({ status: "rendered", clips_processed: 2, resumable: false });
    await kill(first);

    const second = await start(data);
    await advance(second, 5_000);
    expect(await clipNumbers(second, id)).toEqual([1, 2]);
    expect(await summaryOf(second, id)).toMatchObject({ clips_processed: 2, resumable: false, resumable_clips: 0 });
  });

  test("a session whose every clip was deleted has nothing left to preview", async () => {
    const running = await start(null);
    const demo = "2024-06-12_library-demo";
    expect(await summaryOf(running, demo)).toMatchObject({ clips_processed: 3, preview_available: true });
    for (const left of [2, 1, 0]) {
      expect((await call(running, "DELETE", `/api/sessions/${demo}/clips/0`)).json.clips).toHaveLength(left);
    }
    expect(await summaryOf(running, demo)).toMatchObject({ clips_processed: 0, preview_available: false });
  });

  // [clips, clips the second render made before the window closed]
  for (const [clips, made] of [
    [3, 1],
    [5, 2],
  ]) {
    const numbers = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
    test(`a second render of ${clips} clips closed after ${made} shows as stopped, counts the ${made} it made and resumes the ${clips - made} it had left`, async () => {
      const data = folder();
      const first = await start(data);
      const { id, sessionDir, highlights, renderId: earlier } = await findAndRender(first, "centered", 20_000, clips);
      const again = await render(first, sessionDir, highlights);
      // The new render has finished `made` clips and works on the next; the
      // earlier render's clips stay listed until it replaces them, and the
      // count says what the new render made.
      await advance(first, 2_000 + made * 3_000 + 2_000);
      expect(await clipNumbers(first, id)).toEqual(numbers(1, clips));
      expect(await summaryOf(first, id)).toMatchObject({ status: "rendering", clips_processed: made, clips_total: clips });
      await kill(first);

      const second = await start(data);
      const stopped = (await call(second, "GET", `/api/jobs/${again}`)).json;
      expect(stopped).toMatchObject({ status: "cancelled", error: null, message: "The backend stopped before this job finished." });
      expect(stopped.detail.clips.map((row: { render_status: string }) => row.render_status)).toEqual([
        ...Array(made).fill("completed"),
        "cancelled",
        ...Array(clips - made - 1).fill("pending"),
      ]);
      expect((await call(second, "GET", `/api/jobs/${earlier}`)).json.status).toBe("complete");
      expect(await summaryOf(second, id)).toMatchObject({
        status: "partial",
        clips_processed: made,
        clips_total: clips,
        resumable: true,
        resumable_clips: clips - made,
        last_job_status: "cancelled",
      });
      expect((await call(second, "GET", `/api/sessions/${id}`)).json.session.last_job).toMatchObject({ status: "cancelled", error: null });

      const resumed = (await call(second, "POST", `/api/sessions/${id}/resume`, {})).json.job;
      expect(resumed.id).not.toBe(again);
      await advance(second, 20_000);
      const done = (await call(second, "GET", `/api/jobs/${resumed.id}`)).json;
      expect(done.detail.clips.map((row: { clip_index: number }) => row.clip_index)).toEqual(numbers(made + 1, clips));
      expect(await clipNumbers(second, id)).toEqual(numbers(1, clips));
      expect(await summaryOf(second, id)).toMatchObject({ status: "rendered", clips_processed: clips, clips_total: clips, resumable: false });
    });
  }

  test("a job a test gives without a log, or with something else for one, is cancelled like any other", async () => {
    const running = await start(null);
    const given = [
      { id: "bare", kind: "process_clips", status: "running", progress: 0.4 },
      { id: "odd", kind: "process_clips", status: "queued", progress: 0, logs: "not a list" },
    ];
    expect((await call(running, "POST", "/__control", { jobs: given })).status).toBe(200);
    for (const { id } of given) {
      const answer = await call(running, "POST", `/api/jobs/${id}/cancel`, {});
      expect(answer.status).toBe(200);
      expect(answer.json.job).toMatchObject({ status: "cancelled", logs: ["Cancelled by the user."] });
    }
  });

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
    expect(job).toMatchObject({ status: "cancelled", message: "The backend stopped before this job finished." });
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

  test("keeps its sample media and default output folder in the data folder, not in the scratch folder the shell empties", async () => {
    const data = folder();
    const scratch = folder();
    const first = await start(data, scratch);
    const sample = await fetch(`${first.base}/__media/sample.mp4`, { signal: AbortSignal.timeout(90_000) });
    expect(sample.status).toBe(200);
    await sample.arrayBuffer();
    const output = (await call(first, "GET", "/api/output-folder")).json;
    expect(output).toMatchObject({ default: join(data, "output"), current: join(data, "output"), exists: true });
    const made = statSync(join(data, "stand-in-media", "sample.mp4")).mtimeMs;
    expect(readdirSync(scratch)).toEqual([]);
    await kill(first);

    // The next start finds the media it made, and makes nothing new.
    const second = await start(data, scratch);
    expect((await fetch(`${second.base}/__media/sample.mp4`, { signal: AbortSignal.timeout(90_000) })).status).toBe(200);
    expect(statSync(join(data, "stand-in-media", "sample.mp4")).mtimeMs).toBe(made);
  });

  // An option it does not know, or one without its value, is refused before
  // anything listens (PORT keeps a stand-in that did serve off the backend's port).
  for (const args of [["--bogus"], ["--port"], ["--dist"], ["--port", "--realtime"], ["--port", "many"], ["--port", "70000"], ["stray"]]) {
    test(`refuses ${args.join(" ")} with its usage and serves nothing`, async () => {
      const env = { ...process.env, PORT: String(await freePort()) };
      const run = spawnSync(process.execPath, [STAND_IN, ...args], { encoding: "utf8", timeout: 30_000, env });
      expect(run.status).toBe(2);
      expect(run.stderr).toContain("Usage:");
      expect(run.stdout).not.toContain("listening");
    });
  }

  test("prints its usage for --help and ends without serving", () => {
    const run = spawnSync(process.execPath, [STAND_IN, "--help", "--port", "0"], { encoding: "utf8", timeout: 30_000 });
    expect(run.status).toBe(0);
    expect(run.stdout).toContain("--realtime");
    expect(run.stdout).not.toContain("listening");
  });

  // The README runs it from the checkout's top; its usage names it as it can
  // be run from wherever it is asked.
  const frontend = join(STAND_IN, "..", "..");
  // "Elsewhere" is a folder made for the test, empty, so it holds no checkout
  // wherever the checkout lies (the system's temporary folder included).
  const elsewhere = () => mkdtempSync(join(tmpdir(), "stand-in-usage-"));
  for (const [where, folder, command, dist] of [
    ["the checkout's top", () => join(frontend, ".."), "node frontend/e2e/fake-backend.mjs", "frontend/dist"],
    ["the interface's folder", () => frontend, "node e2e/fake-backend.mjs", "dist"],
    ["a folder elsewhere", elsewhere, `node ${STAND_IN}`, join(frontend, "dist")],
  ] as const) {
    test(`its usage, asked from ${where}, names it as it runs from there`, () => {
      const cwd = folder();
      let run;
      try {
        run = spawnSync(process.execPath, [STAND_IN, "--help"], { cwd, encoding: "utf8", timeout: 30_000 });
      } finally {
        if (folder === elsewhere) rmSync(cwd, { recursive: true, force: true });
      }
      expect(run.status).toBe(0);
      const commands = run.stdout.split("\n").filter((line) => line.trimStart().startsWith("node "));
      expect(commands.map((line) => line.trim().slice(0, command.length + 1))).toEqual(Array(3).fill(`${command} `));
      expect(run.stdout).toContain(`[--dist ${dist}]`);
    });
  }
});
