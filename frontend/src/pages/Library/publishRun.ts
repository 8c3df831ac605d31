import { isTrackedJob } from "../../app/jobPoll";
import { startJob } from "../../services/jobStarts";
import { readAgain } from "../../services/commandRule";
import { followJob } from "../../services/following";
import { api } from "../../services/pageApi";
import type { Job, PublishRequest, SessionClip } from "../../services/records";
import { clipIdentity, clipsRecord, findClip, placeIn } from "./libraryStore";
import { failureSaid, said } from "../../i18n/message";
import {
  endedPublishMessage,
  finishedPublishMessage,
  isVerifiedFor,
  messageLine,
  notSentLine,
  publishedVideoId,
  readAfterFailedLine,
  saidLine,
  type MessageLine,
} from "./publish";

// The publish in progress lives here, not in the view: leaving the library
// must neither stop it nor let a returning view start the same upload again.
export interface PublishRun {
  sessionId: string;
  // The clip it publishes, by what it is (a deletion may move its place).
  clip: string | null;
  job: Job | null;
  message: MessageLine | null;
  running: boolean;
}

let current: PublishRun | null = null;
const listeners = new Set<() => void>();

export function currentPublish(): PublishRun | null {
  return current;
}

export function subscribePublish(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

function update(fields: Partial<PublishRun>): void {
  if (!current) return;
  current = { ...current, ...fields };
  for (const listener of [...listeners]) listener();
}

export function isPublishOf(run: PublishRun | null, sessionId: string, clip: SessionClip): run is PublishRun {
  return run !== null && run.sessionId === sessionId && run.clip === clipIdentity(clip);
}

// Publishes the backend verified, by session, clip and account. A read of the
// clip list that fails afterwards does not undo them: the clip is not offered
// for that account again while the page lives.
const confirmed = new Set<string>();
const confirmedKey = (sessionId: string, clip: string | null, accountId: string) => JSON.stringify([sessionId, clip, accountId]);

export function confirmedPublish(sessionId: string, clip: SessionClip, accountId: string): boolean {
  return confirmed.has(confirmedKey(sessionId, clipIdentity(clip), accountId));
}

const POLL_MS = 1_000;

// An upload this page may have started: a job of a kind the frame does not
// follow (those are renders and highlight searches).
const mayBeUpload = (job: Job) => !isTrackedJob(job);

// `request` names the clip at the place the page showed it; `clip` is that
// clip, whose place is found again in the list read just before the upload.
// Resolves with the line to show when nothing was sent for the clip.
export async function runPublish(request: PublishRequest, clip: SessionClip): Promise<MessageLine | null> {
  if (current?.running || confirmedPublish(request.session_id, clip, request.account_id)) return null;
  current = {
    sessionId: request.session_id,
    clip: clipIdentity(clip),
    job: null,
    message: saidLine("ui.uploadStartingWithPrivacy", { privacy: request.privacy_status.toLowerCase() }),
    running: true,
  };
  update({});
  try {
    const clips = clipsRecord(request.session_id);
    // The upload's answer names its job. When that answer is lost the jobs
    // and the clip list are read again, and the upload is not started a
    // second time: a job it made is followed, a publish it finished shows.
    const start = await startJob({
      readFirst: [clips],
      records: [clips],
      made: mayBeUpload,
      withoutJob: said("ui.youtubeUploadFailed"),
      send: (fresh) => api.youtubeStudioPublish({ ...request, clip_index: placeIn(fresh(clips), clip, request.clip_index).position }),
    });
    if (start.kind === "failed") {
      const { outcome } = start.settled;
      if (outcome.kind === "unsent") {
        const line = notSentLine(outcome.reason);
        update({ message: line });
        return line;
      }
      const after = start.settled.after(clips);
      const published = after?.ok ? after.value[findClip(after.value, clip)] : undefined;
      if (published && isVerifiedFor(published, request.account_id)) {
        update({ message: saidLine("ui.alreadyPublishedAs", { privacy: published.youtube_publish?.privacy_status ?? request.privacy_status }) });
        return null;
      }
      throw start.error;
    }
    update({ job: start.job });
    // A failed poll says nothing about the upload, which may well go on:
    // the run stays, and offers no second upload, until an answer ends it.
    const end = await followJob(start.id, api.job, (job) => update({ job, message: messageLine(job.message || job.status) }), POLL_MS);
    if ("gone" in end) throw end.gone;
    if (!("ended" in end)) return null;
    const job = end.ended;
    if (job.status === "complete") {
      if (publishedVideoId(job) !== null) confirmed.add(confirmedKey(request.session_id, clipIdentity(clip), request.account_id));
      const finished = finishedPublishMessage(job);
      const read = await readAgain(clips);
      // A failed read leaves a list that lacks the publish: the next open reads it again.
      update({ message: read.ok ? finished : readAfterFailedLine(finished, read.error) });
      return null;
    }
    update({ message: endedPublishMessage(job) });
  } catch (error) {
    update({ message: { ...failureSaid(error, "ui.youtubeUploadFailed"), danger: true } });
  } finally {
    update({ running: false });
  }
  return null;
}
