import { ArrowClockwise, CheckCircle, XCircle } from "@phosphor-icons/react";
import type { ProcessingProps } from "../../app/pageProps";
import { Alert } from "../../components/errors/Alert";
import { ErrorPanel } from "../../components/errors/ErrorPanel";
import { Badge, Button, Card, Progress } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { SHOWN_LIST_ITEMS } from "../../services/boundedText";
import { jobPercent, type Job } from "../../services/records";
import {
  canResume,
  counterText,
  formatElapsed,
  isHighlightJob,
  isTerminal,
  messageText,
  queuePillText,
  sessionFolder,
  workflowLabel,
} from "./jobView";

interface StatusCardProps extends Pick<ProcessingProps, "onSelectJob" | "onNavigate" | "onOpenSettings" | "onOpenLibraryResult"> {
  job: Job | null;
  jobId: string;
  activeJobs: Job[];
  error: string | null;
  // The error is the backend's refusal.
  refused?: boolean;
  resuming: boolean;
  cancelling: boolean;
  onCancel: () => void;
  onResume: () => void;
}

export function StatusCard({
  job,
  jobId,
  activeJobs,
  error,
  refused = false,
  resuming,
  cancelling,
  onSelectJob,
  onNavigate,
  onOpenSettings,
  onOpenLibraryResult,
  onCancel,
  onResume,
}: StatusCardProps) {
  const { t } = useI18n();
  const progress = job?.progress ?? 0;
  const status = job?.status;
  const isRender = job?.kind === "process_clips" || job?.kind === "gaming_compilation";
  const folder = sessionFolder(job);
  const facts: Array<[string, string, string?]> = [
    ["Workflow", workflowLabel(job?.kind, t)],
    [t("ui.stage"), job?.stage || "queued"],
    ["Current item", counterText(job?.detail?.current, job?.detail?.total)],
    ["Attempt", counterText(job?.detail?.attempt, job?.detail?.attempt_total)],
    [t("ui.elapsed"), formatElapsed(job?.elapsed_seconds)],
    [t("ui.message"), messageText(job, t), "queue-message"],
  ];
  const notices = Array.isArray(job?.notices) ? job.notices : [];

  return (
    <Card className="stack">
      <div className="row justify-between flex-nowrap items-start">
        <div className="tight-stack min-w-0 flex-1">
          <h2>{t("ui.processingBoard")}</h2>
          <p className="muted">Rendering should feel active, readable, and connected to the creator workflow.</p>
        </div>
        <Badge data-testid="job-percent">
          <span className="activity-dot" /> {job ? jobPercent(job) : 0}%
        </Badge>
      </div>
      <Progress value={typeof progress === "number" ? progress : 0} />
      {activeJobs.length > 1 ? (
        <div className="queue-switcher" role="group" aria-label={t("ui.activeJobsQueue")}>
          <small className="muted">{t("ui.activeJobsQueue")}</small>
          <div className="cluster">
            {/* The tracker counts the whole queue; the first of it is drawn. */}
            {activeJobs.slice(0, SHOWN_LIST_ITEMS).map((active, index) => (
              <button
                type="button"
                key={active.id}
                className={active.id === jobId ? "queue-switcher-pill active" : "queue-switcher-pill"}
                onClick={() => onSelectJob(active.id)}
              >
                {queuePillText(active, index + 1, t)}
              </button>
            ))}
          </div>
        </div>
      ) : null}
      <div className="queue-preview">
        {facts.map(([caption, value, className]) => (
          <div key={caption} className={className}>
            <small className="muted">{caption}</small>
            <strong>{value}</strong>
          </div>
        ))}
      </div>
      {error !== null && status !== "error" ? <ErrorPanel error={error} refused={refused} onOpenSettings={onOpenSettings} /> : null}
      {status === "error" ? (
        <ErrorPanel
          downloads
          error={job?.error || job?.message || "Unknown error"}
          retryLabel={t("ui.backToHome")}
          onRetry={() => onNavigate("home")}
          onOpenSettings={onOpenSettings}
        />
      ) : null}
      {status === "cancelled" ? (
        <Alert tone="warning">
          <strong>{t("ui.jobCancelled")}</strong> {job?.message ?? ""}
        </Alert>
      ) : null}
      {notices.length > 0 ? (
        <div className="stack" data-testid="job-notices">
          {notices.map((notice, index) => (
            <Alert tone="warning" key={`${notice?.code}:${index}`}>
              <strong>{t("ui.renderFallbackTitle")}</strong> {notice?.message}
            </Alert>
          ))}
        </div>
      ) : null}
      <div className="cluster">
        {status === "complete" && isHighlightJob(job) ? (
          <Button tone="cyan" onClick={() => onNavigate("highlights")}>
            <CheckCircle size={18} weight="bold" aria-hidden="true" /> Review clips
          </Button>
        ) : null}
        {status === "complete" && isRender ? (
          <Button tone="cyan" onClick={() => (folder ? onOpenLibraryResult(folder) : onNavigate("library"))}>
            <CheckCircle size={18} weight="bold" aria-hidden="true" /> {t("ui.openLibrary")}
          </Button>
        ) : null}
        {canResume(job) ? (
          <Button tone="cyan" disabled={resuming} onClick={onResume}>
            <ArrowClockwise size={18} weight="bold" aria-hidden="true" /> {t("ui.resumeRender")}
          </Button>
        ) : null}
        {status === "error" || status === "cancelled" ? (
          <Button tone="secondary" onClick={() => onNavigate("home")}>
            {t("ui.backToHome")}
          </Button>
        ) : null}
        {!isTerminal(job) ? (
          <Button tone="danger" disabled={cancelling} onClick={onCancel}>
            <XCircle size={18} weight="bold" aria-hidden="true" /> {t("ui.cancel")}
          </Button>
        ) : null}
      </div>
    </Card>
  );
}
