// The machinery every framing preview shares: which clip it shows, the body
// of its request, waiting for its backend job, and turning the answer into a
// picture.
import type { TranslationKey } from "../../../i18n/en";
import { failureSaid, MessageError, said, type Message } from "../../../i18n/message";
import {
  highlightTitle,
  type FacecamBox,
  type FacecamCompositePreviewBody,
  type FaceTrackingCompositePreviewBody,
  type FramePreviewBody,
  type Highlight,
  type Job,
  type SessionDetail,
  type SpeakerBox,
} from "../../../services/records";
import { pollEvery } from "../../../services/pollEvery";
import { failureText, idOf } from "../../../services/readers";
import { secondsOf } from "../../../services/pageReaders";
import { displayTimecode, formatTimecode } from "../../../services/timecode";

export type ClipPick =
  | { ok: true; index: number; start: string; end: string; label: string }
  | { ok: false; message: TranslationKey };

export function firstSelected(selection: Iterable<number>): number | null {
  let first: number | null = null;
  for (const position of selection) if (first === null || position < first) first = position;
  return first;
}

export function pickClip(highlights: readonly Highlight[], selection: Iterable<number>, preferred?: number | null): ClipPick {
  const valid = (position: number | null | undefined): position is number =>
    typeof position === "number" && Number.isInteger(position) && position >= 0 && position < highlights.length;
  const index = valid(preferred) ? preferred : firstSelected(selection);
  if (!valid(index)) return { ok: false, message: "ui.facecamPickClipFirst" };
  const clip = highlights[index];
  const from = secondsOf(clip.start_time);
  const to = secondsOf(clip.end_time);
  if (from === undefined || to === undefined || to <= from) return { ok: false, message: "ui.facecamClipRangeInvalid" };
  const start = formatTimecode(from);
  const end = formatTimecode(to);
  return { ok: true, index, start, end, label: `${highlightTitle(clip)} · ${displayTimecode(start)} - ${displayTimecode(end)}` };
}

export function previewBody(
  session: Pick<SessionDetail, "url" | "session_dir" | "subtitle_lang">,
  clip: { start: string; end: string },
  position: number,
): FramePreviewBody {
  return {
    url: session.url,
    highlights: [{ start_time: clip.start, end_time: clip.end }],
    session_dir: session.session_dir,
    subtitle_lang: session.subtitle_lang ?? "id",
    position,
  };
}

// The 9:16 split preview's request: the facecam box and fill only for a box
// the user drew.
export function splitPreviewBody(
  session: Pick<SessionDetail, "url" | "session_dir" | "subtitle_lang">,
  clip: { start: string; end: string },
  framing: { source: "auto" | "manual"; position: "bottom" | "top"; fill: string; box: FacecamBox | null },
  position: number,
): FacecamCompositePreviewBody {
  const manual = framing.source === "manual";
  return {
    ...previewBody(session, clip, position),
    ...(manual && framing.box ? { facecam_box: framing.box } : {}),
    facecam_position: framing.position,
    ...(manual ? { facecam_fill: framing.fill } : {}),
  };
}

// The 9:16 speaker crop's request: the box's place, without what else the
// picker keeps on it.
export function cropPreviewBody(
  session: Pick<SessionDetail, "url" | "session_dir" | "subtitle_lang">,
  clip: { start: string; end: string },
  box: SpeakerBox,
  position: number,
): FaceTrackingCompositePreviewBody {
  const speakerBox = { id: box.id, x: box.x, y: box.y, width: box.width, height: box.height };
  return { ...previewBody(session, clip, position), speaker_box: speakerBox, speaker_id: box.id };
}

// "Show another frame": a sum of exactly 0.85 stays, anything past it wraps.
export function nextFramePosition(position: number): number {
  const next = position + 0.15;
  return next > 0.85 ? 0.05 : next;
}

// The backend's detection speaks of the facecam it could not find in its own
// words; those words get the page's advice instead.
export function compositeFailure(failure: unknown, fallback: TranslationKey): Message {
  const failed = failureSaid(failure, fallback);
  return "text" in failed && /persistent corner facecam/i.test(failed.text) ? said("ui.facecamAutoNotFound") : failed;
}

// Only a picture may come out of an answer: an image type and Base64 text,
// so the answer cannot reshape the address it is put into.
export function resultImage(result: unknown): string | null {
  if (result === null || typeof result !== "object") return null;
  const { content_type: type, frame } = result as { content_type?: unknown; frame?: unknown };
  if (typeof type !== "string" || !/^image\/[\w.+-]+$/.test(type)) return null;
  if (typeof frame !== "string" || frame === "" || !/^[A-Za-z0-9+/]+={0,2}$/.test(frame)) return null;
  return `data:${type};base64,${frame}`;
}

// The job id comes from the backend's answer and goes into a request path:
// encoded, and never a dot segment that would climb out of /api/jobs/.
export function jobPathSegment(value: unknown): string | null {
  const id = idOf(value);
  if (id === undefined || id === "." || id === "..") return null;
  return encodeURIComponent(id);
}

export const PREVIEW_POLL_MS = 1_000;
export const PREVIEW_DEADLINE_MS = 300_000;

// The request that starts a preview job gets the same deadline as the job:
// a backend that never answers must not leave the button busy for good.
export function startWithin<T>(request: Promise<T>, fallback: TranslationKey, signal?: AbortSignal): Promise<T> {
  return new Promise((resolve, reject) => {
    const finish = (outcome: () => void) => {
      clearTimeout(timer);
      signal?.removeEventListener("abort", onAbort);
      outcome();
    };
    const onAbort = () => finish(() => reject(new Error("aborted")));
    const timer = setTimeout(() => finish(() => reject(new MessageError(said(fallback)))), PREVIEW_DEADLINE_MS);
    if (signal?.aborted) return onAbort();
    signal?.addEventListener("abort", onAbort);
    request.then(
      (value) => finish(() => resolve(value)),
      (failure: unknown) => finish(() => reject(failure)),
    );
  });
}

export interface PreviewWait {
  jobId: string;
  // An aborted `signal` drops the read.
  fetchJob: (id: string, signal?: AbortSignal) => Promise<Job | null>;
  onProgress: (percent: number) => void;
  // What a job that ends without its own words, or never, is said to have done.
  fallback: TranslationKey;
  // Ends the wait (and its polls) when the page goes away.
  signal?: AbortSignal;
}

// Polls the job until it ends or the deadline passes; the job itself is
// never cancelled. Polls overlap when the backend is slow: an answer lands
// only while no later poll's has, and the first result decides.
export function waitForPreviewJob({ jobId, fetchJob, onProgress, fallback, signal }: PreviewWait): Promise<Record<string, unknown>> {
  return new Promise((resolve, reject) => {
    const startedAt = Date.now();
    let settled = false;
    const finish = (outcome: () => void) => {
      if (settled) return;
      settled = true;
      poller.stop();
      signal?.removeEventListener("abort", onAbort);
      outcome();
    };
    const onAbort = () => finish(() => reject(new Error("aborted")));
    const poller = pollEvery(
      async (tick) => {
        if (settled) return;
        if (Date.now() - startedAt >= PREVIEW_DEADLINE_MS) return finish(() => reject(new MessageError(said(fallback))));
        let job: Job | null;
        try {
          job = await fetchJob(jobId, tick.signal);
        } catch (failure) {
          if (tick.signal.aborted || !tick.land()) return;
          return finish(() => reject(failure instanceof Error ? failure : new Error(failureText(failure))));
        }
        if (settled || job === null || typeof job !== "object" || !tick.land()) return;
        if (typeof job.progress === "number" && Number.isFinite(job.progress)) {
          onProgress(Math.min(100, Math.max(0, job.progress * 100)));
        }
        if (job.status === "complete") {
          const result = job.result && typeof job.result === "object" ? job.result : {};
          return finish(() => {
            onProgress(100);
            resolve(result as Record<string, unknown>);
          });
        }
        if (job.status === "error" || job.status === "cancelled") {
          const failure = typeof job.error === "string" && job.error !== "" ? new Error(job.error) : new MessageError(said(fallback));
          return finish(() => reject(failure));
        }
      },
      PREVIEW_POLL_MS,
      { atOnce: false },
    );
    if (signal?.aborted) onAbort();
    else signal?.addEventListener("abort", onAbort);
  });
}
