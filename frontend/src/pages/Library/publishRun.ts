import { isTrackedJob } from "../../app/jobPoll";
import { changes } from "../../services/changes";
import { startJob } from "../../services/jobStarts";
import { dropKeptJob, keepJob, keptJobs } from "../../services/keptJobs";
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
const publishChanges = changes();

export function currentPublish(): PublishRun | null {
  restoreKept();
  return current;
}

export const subscribePublish = publishChanges.subscribe;

function update(fields: Partial<PublishRun>): void {
  if (!current) return;
  current = { ...current, ...fields };
  publishChanges.changed();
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

// Whether the page (this one or another window of it, which share what is
// kept) follows `job` as the upload of the clip to the account.
const isUploadOf = (job: string, request: PublishRequest, identity: string | null) =>
  keptJobs(KEPT_KIND).some(
    (kept) => kept.job === job && kept.session === request.session_id && kept.clip === (identity ?? "") && kept.account === request.account_id,
  );

// The one publish a page runs at a time: its start, and its job once made,
// hold the upload button wherever the user goes, and across a reload.
export const PUBLISH_START_KEY = "publish";
const KEPT_KIND = "publish";

// `request` names the clip at the place the page showed it; `clip` is that
// clip, whose place is found again in the list read just before the upload.
// Resolves with the line to show when nothing was sent for the clip.
export async function runPublish(request: PublishRequest, clip: SessionClip): Promise<MessageLine | null> {
  restoreKept();
  if (current?.running || confirmedPublish(request.session_id, clip, request.account_id)) return null;
  const identity = clipIdentity(clip);
  current = {
    sessionId: request.session_id,
    clip: identity,
    job: null,
    message: saidLine("ui.uploadStartingWithPrivacy", { privacy: request.privacy_status.toLowerCase() }),
    running: true,
  };
  update({});
  try {
    const clips = clipsRecord(request.session_id);
    const verifiedAt = (list: readonly SessionClip[]) => {
      const found = list[findClip(list, clip)];
      return found && isVerifiedFor(found, request.account_id) ? found : null;
    };
    // The upload's answer names its job. When that answer is lost the jobs
    // and the clip list are read again, and the upload is not started a
    // second time: a job it made is followed, a publish it finished shows.
    const start = await startJob({
      key: PUBLISH_START_KEY,
      // The clip is named by its place in the list as the backend holds it.
      readFirst: [clips],
      made: mayBeUpload,
      // The same upload pressed in another window of this page, running.
      already: (running) => running.find((job) => isUploadOf(job.id, request, identity)) ?? null,
      leaves: { record: clips, found: (before, after) => (verifiedAt(before) ? null : verifiedAt(after)) },
      withoutJob: said("ui.youtubeUploadFailed"),
      send: (fresh) => api.youtubeStudioPublish({ ...request, clip_index: placeIn(fresh(clips), clip, request.clip_index).position }),
    });
    if (start.kind === "busy") return null;
    if (start.kind === "failed") {
      const { outcome } = start.settled;
      if (outcome.kind === "unsent") {
        const line = notSentLine(outcome.reason);
        update({ message: line });
        return line;
      }
      throw start.error;
    }
    if (start.kind === "ended") {
      confirmed.add(confirmedKey(request.session_id, identity, request.account_id));
      update({ message: saidLine("ui.alreadyPublishedAs", { privacy: start.left.youtube_publish?.privacy_status ?? request.privacy_status }) });
      return null;
    }
    update({ job: start.job });
    keepJob({ kind: KEPT_KIND, job: start.id, session: request.session_id, clip: identity ?? "", account: request.account_id });
    await followPublish(start.id, request.session_id, identity, request.account_id);
  } catch (error) {
    update({ message: { ...failureSaid(error, "ui.youtubeUploadFailed"), danger: true } });
  } finally {
    update({ running: false });
  }
  return null;
}

// Follows the publish job to its end. A failed poll says nothing about the
// upload, which may well go on: the run stays, and offers no second upload,
// until an answer ends it or says the backend no longer knows it.
async function followPublish(id: string, sessionId: string, identity: string | null, accountId: string): Promise<void> {
  try {
    const end = await followJob(id, api.job, (job) => update({ job, message: messageLine(job.message || job.status) }), POLL_MS);
    if ("gone" in end) throw end.gone;
    if (!("ended" in end)) return;
    const job = end.ended;
    if (job.status === "complete") {
      if (publishedVideoId(job) !== null) confirmed.add(confirmedKey(sessionId, identity, accountId));
      const finished = finishedPublishMessage(job);
      const read = await readAgain(clipsRecord(sessionId));
      // A failed read leaves a list that lacks the publish: the next open reads it again.
      update({ message: read.ok ? finished : readAfterFailedLine(finished, read.error) });
      return;
    }
    update({ message: endedPublishMessage(job) });
  } finally {
    dropKeptJob(id);
  }
}

// A publish kept by the page before it was loaded again is followed on, once,
// as soon as the library asks what runs: its upload button stays held meanwhile.
let restored = false;
function restoreKept(): void {
  if (restored) return;
  restored = true;
  const [kept, ...others] = keptJobs(KEPT_KIND);
  // One publish runs at a time; more than one kept came from elsewhere.
  for (const other of others) dropKeptJob(other.job);
  if (!kept || !kept.session || !kept.account || current?.running) return;
  const identity = kept.clip === "" ? null : kept.clip;
  current = { sessionId: kept.session, clip: identity, job: { id: kept.job, kind: "youtube_publish", status: "queued" }, message: null, running: true };
  void followPublish(kept.job, kept.session, identity, kept.account)
    .catch((error: unknown) => update({ message: { ...failureSaid(error, "ui.youtubeUploadFailed"), danger: true } }))
    .finally(() => update({ running: false }));
}
