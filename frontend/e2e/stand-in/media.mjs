// Real sample media for the stand-in backend, made with ffmpeg on first use
// and kept in a cache folder: a short video with sound, frames cut from it,
// and whatever else an area asks for by name and ffmpeg arguments. Started by
// the shell, the stand-in keeps it in the shell data folder: the temporary
// folder the shell hands it is emptied at every start.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, renameSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { dataFolder } from "./stateFile.mjs";

function mediaFolder(env = process.env) {
  if (env.FAKE_BACKEND_MEDIA_DIR) return env.FAKE_BACKEND_MEDIA_DIR;
  const data = dataFolder(env);
  return data ? join(data, "stand-in-media") : join(tmpdir(), "quorvel-stand-in-media");
}

export const mediaDir = mediaFolder();
export const SAMPLE_SECONDS = 12;
const inFlight = new Map();

function ffmpeg(args, timeoutMs = 60_000) {
  return new Promise((done, fail) => {
    const child = spawn("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", ...args], { stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const timer = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
    child.on("error", (error) => {
      clearTimeout(timer);
      fail(new Error(`ffmpeg could not start (${error.message}); install it with scripts/install-deps.sh`));
    });
    child.on("close", (code) => {
      clearTimeout(timer);
      code === 0 ? done() : fail(new Error(`ffmpeg failed (${code}): ${stderr.trim()}`));
    });
  });
}

// Makes `name` in the cache folder once; `argsFor(outputPath)` gives the
// ffmpeg arguments. The output is written under a temporary name and renamed,
// so parallel stand-ins sharing the folder never see half a file.
export async function media(name, argsFor) {
  const target = join(mediaDir, name);
  if (existsSync(target)) return target;
  if (!inFlight.has(name)) {
    mkdirSync(mediaDir, { recursive: true });
    const dot = name.lastIndexOf(".");
    const partial = join(mediaDir, `${name.slice(0, dot)}.${process.pid}.partial${name.slice(dot)}`);
    const work = (async () => {
      try {
        await ffmpeg(argsFor(partial));
        renameSync(partial, target);
        return target;
      } finally {
        rmSync(partial, { force: true });
        inFlight.delete(name);
      }
    })();
    inFlight.set(name, work);
  }
  return inFlight.get(name);
}

// A 640x360 H.264/AAC video of SAMPLE_SECONDS with a moving test picture, a
// running clock and a tone: every frame differs, so seeks and previews show.
export function sampleVideo() {
  return media("sample.mp4", (out) => [
    "-f", "lavfi", "-i", `testsrc2=size=640x360:rate=25:duration=${SAMPLE_SECONDS}`,
    "-f", "lavfi", "-i", `sine=frequency=440:duration=${SAMPLE_SECONDS}`,
    "-c:v", "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv420p", "-g", "25",
    "-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart", "-shortest", out,
  ]);
}

// The longest clip cut: a span beyond it is cut to it, so no address can ask
// for an endless file.
export const LONGEST_CUT_SECONDS = 180;

// The sample cut to a clip's span, as a 9:16 clip renders: `start` and `end`
// in seconds of the source. The sample is short, so a span beyond it starts
// at its place folded into the sample and loops it for the span's length.
// Answers null for a span that is not one.
function cutSpan(start, end) {
  const from = Number(start);
  const to = Number(end);
  if (!Number.isFinite(from) || !Number.isFinite(to) || from < 0 || to <= from) return null;
  return { at: (from % SAMPLE_SECONDS).toFixed(3), length: Math.min(to - from, LONGEST_CUT_SECONDS) };
}

export async function clipCut(start, end) {
  const span = cutSpan(start, end);
  if (!span) return null;
  const length = span.length.toFixed(3);
  const video = await sampleVideo();
  return media(`cut-${span.at}-${length}.mp4`, (out) => [
    "-stream_loop", "-1", "-ss", span.at, "-t", length, "-i", video,
    "-vf", "crop=ih*9/16:ih,scale=360:640", "-c:v", "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv420p",
    "-g", "25", "-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart", "-shortest", out,
  ]);
}

// The picture of a clip: a frame of its cut, half a second in (or halfway
// through a shorter one).
export async function clipPicture(start, end) {
  const cut = await clipCut(start, end);
  if (!cut) return null;
  const into = Math.min(0.5, cutSpan(start, end).length / 2).toFixed(3);
  const name = `${basename(cut, ".mp4")}-at-${into}.jpg`;
  return media(name, (out) => ["-ss", into, "-i", cut, "-frames:v", "1", "-q:v", "4", out]);
}

// A JPEG frame of the sample at `seconds` (kept within the video), `width`
// pixels wide.
export async function sampleFrame(seconds, width = 640) {
  const video = await sampleVideo();
  const at = Math.min(Math.max(Number(seconds) || 0, 0), SAMPLE_SECONDS - 0.1);
  const w = Math.min(Math.max(Math.round(Number(width) || 640), 16), 1920);
  return media(`frame-${at.toFixed(2)}-${w}.jpg`, (out) => [
    "-ss", at.toFixed(2), "-i", video, "-frames:v", "1", "-vf", `scale=${w}:-2`, "-q:v", "4", out,
  ]);
}
