// Framing previews: frames of a clip, the 9:16 gaming split and the speaker
// crop, each a job on the stand-in's clock whose result is a real picture
// cut from the sample video. POST /__control {"framing": {...}} chooses:
//   speakers: "two" (default) | "none" | "other" (a detection with other ids)
//             | "odd" (a coordinate written as text, and members the page
//               does not know)
//   autoFacecam: "found" (default) | "none" (the automatic split finds no facecam)
import { readFileSync } from "node:fs";
import { media, SAMPLE_SECONDS, sampleFrame } from "./media.mjs";

export const name = "framing";

export function initialState() {
  return { speakers: "two", autoFacecam: "found" };
}

export function control(body, { area }) {
  const choice = body.framing;
  if (!choice || typeof choice !== "object") return;
  if (["two", "none", "other", "odd"].includes(choice.speakers)) area.speakers = choice.speakers;
  if (["found", "none"].includes(choice.autoFacecam)) area.autoFacecam = choice.autoFacecam;
}

const DETECTIONS = {
  two: [
    { id: "A", x: 0.12, y: 0.16, width: 0.2, height: 0.36 },
    { id: "B", x: 0.62, y: 0.2, width: 0.18, height: 0.32 },
  ],
  none: [],
  other: [
    { id: "A", x: 0.3, y: 0.1, width: 0.16, height: 0.3 },
    { id: "C", x: 0.7, y: 0.4, width: 0.16, height: 0.3 },
  ],
  odd: [
    { id: "A", x: "0.12", y: 0.16, width: 0.2, height: 0.36, confidence: 0.91 },
    { id: "B", x: 0.62, y: 0.2, width: 0.18, height: 0.32, track: { id: 7, seen: [1, 2] } },
  ],
};

function seconds(text) {
  const match = /^(\d+):(\d{2}):(\d{2})(?:[,.](\d{1,3}))?$/.exec(String(text ?? "").trim());
  if (!match) return null;
  return Number(match[1]) * 3600 + Number(match[2]) * 60 + Number(match[3]) + Number((match[4] ?? "0").padEnd(3, "0")) / 1000;
}

// The clip and moment a preview body names, or a refusal text.
function readBody(json) {
  if (!json || typeof json !== "object") return { error: "The preview request must be a JSON object." };
  const clip = Array.isArray(json.highlights) && json.highlights.length === 1 ? json.highlights[0] : null;
  const start = seconds(clip?.start_time);
  const end = seconds(clip?.end_time);
  if (start === null || end === null || end <= start) return { error: "highlights must hold one clip with a valid start and end." };
  const position = Number(json.position);
  if (!Number.isFinite(position) || position < 0 || position > 1) return { error: "position must be a fraction from 0 to 1." };
  // The sample is short: the clip's moment is folded into it.
  const at = (start + position * (end - start)) % (SAMPLE_SECONDS - 0.1);
  return { position, at };
}

const fraction = (value) => typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= 1;
const validBox = (box) => box && typeof box === "object" && ["x", "y", "width", "height"].every((key) => fraction(box[key])) && box.width > 0 && box.height > 0;
const base64 = (file) => readFileSync(file).toString("base64");
const tag = (value) => Number(value).toFixed(3);

function steps(kind, fail) {
  return [
    { afterMs: 400, stage: "extracting", progress: 0.2, message: "Reading the source at the chosen moment", logs: [`${kind}: seeking`] },
    { afterMs: 800, stage: "rendering", progress: 0.6, message: "Rendering the preview frame", logs: [`${kind}: filtering`] },
    fail ? { afterMs: 400, fail } : { afterMs: 800, stage: "encoding", progress: 0.9, message: "Encoding the picture" },
  ];
}

function startPreview(ctx, kind, result, fail) {
  const job = ctx.jobs.start({ kind, steps: steps(kind, fail), result });
  return ctx.send(200, { job });
}

// Gameplay fills the larger part of the 9:16 picture, the facecam crop the
// panel at the chosen end.
function splitPicture(frame, box, position, fill) {
  const crop = box ? `crop=iw*${tag(box.width)}:ih*${tag(box.height)}:iw*${tag(box.x)}:ih*${tag(box.y)}` : "crop=iw*0.25:ih*0.3:iw*0.72:ih*0.66";
  const panel = fill === "stretch" || fill === "smart_stretch" ? "scale=360:240" : "scale=360:240:force_original_aspect_ratio=decrease,pad=360:240:(ow-iw)/2:(oh-ih)/2";
  const order = position === "top" ? "[f][g]" : "[g][f]";
  const name = `split-${frame.replace(/^.*\//, "").replace(/\.jpg$/, "")}-${box ? ["x", "y", "width", "height"].map((k) => tag(box[k])).join("_") : "auto"}-${position}-${fill}.jpg`;
  return media(name, (out) => [
    "-i", frame, "-filter_complex",
    `[0:v]split=2[a][b];[a]crop=ih*9/16*1.6:ih,scale=360:400[g];[b]${crop},${panel}[f];${order}vstack=inputs=2`,
    "-frames:v", "1", "-q:v", "4", out,
  ]);
}

// A 9:16 window of the frame centred on the speaker's box.
function speakerCrop(frame, box) {
  const centre = box.x + box.width / 2;
  const name = `speaker-${frame.replace(/^.*\//, "").replace(/\.jpg$/, "")}-${tag(centre)}.jpg`;
  return media(name, (out) => [
    "-i", frame, "-vf", `crop=ih*9/16:ih:max(0\\,min(iw-ih*9/16\\,iw*${tag(centre)}-ih*9/32)):0,scale=360:640`,
    "-frames:v", "1", "-q:v", "4", out,
  ]);
}

// Every preview names a moment of one clip; `answer` gets it with the frame
// cut there and starts the job, or refuses.
function previewRoute(path, kind, answer) {
  return {
    method: "POST",
    path,
    async handle(ctx) {
      const read = readBody(ctx.json);
      if (read.error) return ctx.send(400, { error: read.error });
      const outcome = await answer(ctx, read, () => sampleFrame(read.at, 640));
      if (outcome.refuse) return ctx.send(400, { error: outcome.refuse });
      return startPreview(ctx, kind, outcome.result ?? null, outcome.fail);
    },
  };
}

export const routes = [
  previewRoute("/api/facecam/preview", "facecam_preview", async (ctx, read, frame) => ({
    result: { content_type: "image/jpeg", frame: base64(await frame()), position: read.position },
  })),
  previewRoute("/api/facecam/composite-preview", "facecam_composite_preview", async (ctx, read, frame) => {
    const { facecam_box: box, facecam_position: position = "bottom", facecam_fill: fill } = ctx.json;
    if (box !== undefined && !validBox(box)) return { refuse: "facecam_box must hold fractions x, y, width and height." };
    if (!["bottom", "top"].includes(position)) return { refuse: "facecam_position must be bottom or top." };
    const manual = box !== undefined;
    if (!manual && ctx.area.autoFacecam === "none") return { fail: "No persistent corner facecam was detected in this clip." };
    const picture = await splitPicture(await frame(), manual ? box : null, position, manual ? fill ?? "contain" : "cover");
    return {
      result: {
        content_type: "image/jpeg",
        frame: base64(picture),
        facecam_mode: manual ? "manual" : "auto",
        facecam_fill: manual ? fill ?? "contain" : "cover",
        facecam_position: position,
        corner: manual ? null : "bottom_right",
        persistence: manual ? null : 0.92,
      },
    };
  }),
  previewRoute("/api/face-tracking/preview", "face_tracking_preview", async (ctx, read, frame) => ({
    result: { content_type: "image/jpeg", frame: base64(await frame()), position: read.position, detected_speakers: DETECTIONS[ctx.area.speakers] },
  })),
  previewRoute("/api/face-tracking/composite-preview", "face_tracking_composite_preview", async (ctx, read, frame) => {
    const box = ctx.json.speaker_box;
    if (!validBox(box) || typeof box.id !== "string") return { refuse: "speaker_box must hold an id and fractions x, y, width and height." };
    return { result: { content_type: "image/jpeg", frame: base64(await speakerCrop(await frame(), box)), speaker_id: box.id } };
  }),
];
