import { ArrowLeft } from "@phosphor-icons/react";
import { useCallback, useEffect, useRef, useState } from "react";
import { activeListAge, sharedJob } from "../../app/jobPoll";
import { renderStartKey, startRender } from "../../services/jobStarts";
import { pollEvery, type Poller, type Tick } from "../../services/pollEvery";
import type { ProcessingProps } from "../../app/pageProps";
import { Button, Card } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { inWords, MessageError } from "../../i18n/message";
import { resolveUrl, warmRead } from "../../services/client";
import { useCommands } from "../../services/commands";
import { onRead, runCommand } from "../../services/commandRule";
import { saysGone } from "../../services/following";
import { jobReader } from "../../services/jobReader";
import { api, jobRecord } from "../../services/pageApi";
import { useStartUnderWay } from "../../services/startsUnderWay";
import { isRecord, readJob, type Job, type SessionClip, type SessionDetail } from "../../services/records";
import { ClipPreviewDialog } from "./ClipPreviewDialog";
import {
  clipRows,
  goneJob,
  completedCount,
  isHighlightJob,
  previewFor,
  sessionIdOf,
  wantsSessionClips,
  type Preview,
} from "./jobView";
import { LogCard } from "./LogCard";
import { StageCard } from "./StageCard";
import { StatusCard } from "./StatusCard";

export const POLL_MS = 1_000;
// An entry of the active list younger than this stands for the board's poll.
const LISTED_FRESH_MS = 1_500;

const messageOf = (error: unknown, fallback: string) => (error instanceof Error ? error.message : fallback);

// Where the page's one error text came from: a poll failure is over once a
// later poll gets through, a failed resume stays until the next resume.
interface PageError {
  text: string;
  from: "poll" | "resume";
}

// The frame starts the job's first read with the page module (see
// app/pageModules), through the reader the board's own reads of the job go
// through; a job the active list brought lately comes with the list, and the
// board does not ask for it.
export function prefetchPageData({ jobId, activeJobs = [] }: Pick<ProcessingProps, "jobId" | "activeJobs">): void {
  if (!jobId || (activeJobs.some((active) => active.id === jobId) && activeListAge() < LISTED_FRESH_MS)) return;
  warmRead(`/api/jobs/${jobId}`, () => jobReader.job(jobId));
}

export function Processing(props: ProcessingProps) {
  return props.jobId ? <Board {...props} jobId={props.jobId} /> : <NoJob onNavigate={props.onNavigate} />;
}

function NoJob({ onNavigate }: Pick<ProcessingProps, "onNavigate">) {
  const { t } = useI18n();
  return (
    <Card className="empty-state">
      <ArrowLeft size={38} aria-hidden="true" />
      <h2>{t("ui.noActiveJob")}</h2>
      <p className="muted">Start from Home by pasting a YouTube URL.</p>
      <Button tone="primary" onClick={() => onNavigate("home")}>
        {t("ui.backToHome")}
      </Button>
    </Card>
  );
}

function Board({
  jobId,
  activeJobs = [],
  onSelectJob,
  onJobStart,
  onNavigate,
  onHighlightsReady,
  onOpenSettings,
  onOpenLibraryResult,
}: ProcessingProps & { jobId: string }) {
  const { t } = useI18n();
  const [job, setJob] = useState<Job | null>(null);
  const [error, setError] = useState<PageError | null>(null);
  const [sessionClips, setSessionClips] = useState<SessionClip[]>([]);
  const [preview, setPreview] = useState<Preview | null>(null);
  // Cancel and resume are each sent once until their own answer.
  const { run, isBusy } = useCommands();
  const handedOver = useRef<string | null>(null);

  // While the job runs, the frame's active list brings it every second; the
  // board asks for it only when the list has not brought it lately (the job
  // ended, or the list fails).
  const listed = activeJobs.find((active) => active.id === jobId) ?? null;
  const listedId = useRef<string | null>(null);
  const poller = useRef<Poller | null>(null);
  useEffect(() => {
    if (listed === null) {
      // A job that has just left the list has ended: ask how, now, rather
      // than show it running until the list's entry has aged.
      if (listedId.current !== null) {
        listedId.current = null;
        poller.current?.now();
      }
      return;
    }
    listedId.current = listed.id;
    setJob(listed);
    setError((current) => (current?.from === "poll" ? null : current));
  }, [listed]);

  useEffect(() => {
    let stopped = false;
    // Polls overlap: each lands only while no later one has.
    const poll = async (tick: Tick) => {
      if (listedId.current === jobId && activeListAge() < LISTED_FRESH_MS) return;
      try {
        const next = await sharedJob(jobId, tick.signal);
        if (stopped || !tick.land()) return;
        setJob(next);
        setError((current) => (current?.from === "poll" ? null : current));
        if (next.status === "complete" && isHighlightJob(next) && next.id !== handedOver.current && isRecord(next.result)) {
          handedOver.current = next.id;
          onHighlightsReady(next.result as SessionDetail);
        }
      } catch (failure) {
        if (stopped || tick.signal.aborted || !tick.newest()) return;
        // The backend saying it no longer knows the job ends it here as in
        // the top bar; any other failure leaves the job as last read.
        if (saysGone(failure)) {
          if (!tick.land()) return;
          setJob((last) => goneJob(last, jobId, failure.message));
          setError(null);
        } else setError({ text: messageOf(failure, "Unknown error"), from: "poll" });
      }
    };
    const polling = pollEvery(poll, POLL_MS);
    poller.current = polling;
    return () => {
      stopped = true;
      polling.stop();
      if (poller.current === polling) poller.current = null;
    };
  }, [jobId, onHighlightsReady]);

  useEffect(() => {
    setSessionClips([]);
    setPreview(null);
  }, [jobId]);

  const rows = clipRows(job);
  const sessionId = sessionIdOf(job);
  const completed = completedCount(rows);
  const loadClips = wantsSessionClips(job);
  useEffect(() => {
    if (!loadClips || sessionId === null) return;
    let stopped = false;
    api
      .sessionClips(sessionId)
      .then((answer) => {
        if (stopped) return;
        const clips = isRecord(answer) && Array.isArray(answer.clips) ? (answer.clips as SessionClip[]) : [];
        setSessionClips(clips.filter(isRecord) as SessionClip[]);
      })
      .catch(() => {
        // Previews wait for the next change; the rows show their state anyway.
      });
    return () => {
      stopped = true;
    };
  }, [loadClips, sessionId, job?.kind, job?.status, completed]);

  // Whatever came of a cancel, the job is read again and shown; a failure
  // says nothing more than that read. The button is busy until the cancel's
  // answer, not the read after it.
  const cancel = useCallback(() => {
    void run(`cancel:${jobId}`, () => runCommand({ records: [jobRecord(jobId)], send: () => api.jobCancel(jobId) }).answer);
  }, [jobId, run]);

  useEffect(
    () =>
      onRead(jobRecord(jobId), (result) => {
        const next = result.ok ? readJob(result.value) : null;
        if (next) setJob(next);
      }),
    [jobId],
  );

  // A resume whose answer is lost is not sent again: the jobs are read, and
  // the render it started, when there is one, is followed; one that ended
  // meanwhile shows its clips. A render of the session asked for anywhere
  // (here before, Sessions, the review) holds the button until it settles.
  const rendering = useStartUnderWay(sessionId === null ? null : renderStartKey(sessionId));
  const resume = useCallback(() => {
    if (sessionId === null) return;
    void run(`resume:${sessionId}`, async () => {
      setError(null);
      const start = await startRender(sessionId, () => api.resumeSessionRender(sessionId));
      if (start.kind === "failed") {
        const text = start.error instanceof MessageError ? inWords(t, start.error.said) : messageOf(start.error, "Unable to resume render");
        setError({ text, from: "resume" });
      }
      else if (start.kind === "ended") onOpenLibraryResult(start.left);
      else if (start.kind === "started") {
        if (onJobStart) onJobStart(start.id);
        else onSelectJob(start.id);
      }
    });
  }, [sessionId, onJobStart, onSelectJob, onOpenLibraryResult, run, t]);
  // While its outcome cannot be read, the board says so; the text goes with
  // the first read that tells.
  const unread = rendering?.looking && rendering.failure !== null ? messageOf(rendering.failure, "Unable to resume render") : null;

  const previews = rows.map((row) => previewFor(row, sessionClips, resolveUrl));

  // The preview overlay stays outside the board's grid: the board lays its
  // last card across both columns.
  return (
    <>
      <div className="processing-board">
        <StatusCard
          job={job}
          jobId={jobId}
          activeJobs={activeJobs}
          error={unread ?? error?.text ?? null}
          resuming={(sessionId !== null && isBusy(`resume:${sessionId}`)) || rendering !== null}
          cancelling={isBusy(`cancel:${jobId}`)}
          onSelectJob={onSelectJob}
          onNavigate={onNavigate}
          onOpenSettings={onOpenSettings}
          onOpenLibraryResult={onOpenLibraryResult}
          onCancel={cancel}
          onResume={resume}
        />
        <StageCard job={job} rows={rows} previews={previews} onPreview={setPreview} />
        <LogCard logs={job?.logs} />
      </div>
      {preview ? <ClipPreviewDialog preview={preview} onClose={() => setPreview(null)} /> : null}
    </>
  );
}
