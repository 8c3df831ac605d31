import { followJob } from "../../services/following";
import { api } from "../../services/pageApi";
import { readJob, startedJobId, type Job, type PublishRequest } from "../../services/records";
import { fetchClips, replaceClips } from "./libraryStore";
import { failureSaid, MessageError, said } from "../../i18n/message";
import { endedPublishMessage, finishedPublishMessage, messageLine, saidLine, type MessageLine } from "./publish";

// The publish in progress lives here, not in the view: leaving the library
// must neither stop it nor let a returning view start the same upload again.
export interface PublishRun {
  sessionId: string;
  videoUrl: string;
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

export function isPublishOf(run: PublishRun | null, sessionId: string, videoUrl: string | undefined): run is PublishRun {
  return run !== null && run.sessionId === sessionId && run.videoUrl === videoUrl;
}

const POLL_MS = 1_000;

export async function runPublish(request: PublishRequest, videoUrl: string): Promise<void> {
  if (current?.running) return;
  current = {
    sessionId: request.session_id,
    videoUrl,
    job: null,
    message: saidLine("ui.uploadStartingWithPrivacy", { privacy: request.privacy_status.toLowerCase() }),
    running: true,
  };
  update({});
  try {
    const answer = await api.youtubeStudioPublish(request);
    const jobId = startedJobId(answer);
    if (jobId === undefined) throw new MessageError(said("ui.youtubeUploadFailed"));
    update({ job: readJob(answer?.job) });
    // A failed poll says nothing about the upload, which may well go on:
    // the run stays, and offers no second upload, until an answer ends it.
    const end = await followJob(jobId, api.job, (job) => update({ job, message: messageLine(job.message || job.status) }), POLL_MS);
    if ("gone" in end) throw end.gone;
    if (!("ended" in end)) return;
    const job = end.ended;
    if (job.status === "complete") {
      const clips = await fetchClips(request.session_id);
      replaceClips(request.session_id, clips);
      update({ message: finishedPublishMessage(job) });
      return;
    }
    update({ message: endedPublishMessage(job) });
  } catch (error) {
    update({ message: { ...failureSaid(error, "ui.youtubeUploadFailed"), danger: true } });
  } finally {
    update({ running: false });
  }
}
