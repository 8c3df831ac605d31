import { followJob } from "../../services/following";
import { api } from "../../services/pageApi";
import { readJob, startedJobId, type Job, type PublishRequest, type SessionClip } from "../../services/records";
import { clipIdentity, fetchClips, forgetClips, placeForCommand, replaceClips } from "./libraryStore";
import { failureSaid, MessageError, said } from "../../i18n/message";
import {
  endedPublishMessage,
  finishedPublishMessage,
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

// `request` names the clip at the place the page showed it; `clip` is that
// clip, whose place is asked again when a deletion in the session is under way.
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
    const place = await placeForCommand(request.session_id, clip, request.clip_index);
    if (place.kind !== "placed") {
      const line = notSentLine(place);
      update({ message: line });
      return line;
    }
    const answer = await api.youtubeStudioPublish({ ...request, clip_index: place.position });
    const jobId = startedJobId(answer);
    if (jobId === undefined) throw new MessageError(said("ui.youtubeUploadFailed"));
    update({ job: readJob(answer?.job) });
    // A failed poll says nothing about the upload, which may well go on:
    // the run stays, and offers no second upload, until an answer ends it.
    const end = await followJob(jobId, api.job, (job) => update({ job, message: messageLine(job.message || job.status) }), POLL_MS);
    if ("gone" in end) throw end.gone;
    if (!("ended" in end)) return null;
    const job = end.ended;
    if (job.status === "complete") {
      if (publishedVideoId(job) !== null) confirmed.add(confirmedKey(request.session_id, clipIdentity(clip), request.account_id));
      const finished = finishedPublishMessage(job);
      try {
        replaceClips(request.session_id, await fetchClips(request.session_id));
        update({ message: finished });
      } catch (failure) {
        // The list kept here lacks the publish: the next open reads it again.
        forgetClips(request.session_id);
        update({ message: readAfterFailedLine(finished, failure) });
      }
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
