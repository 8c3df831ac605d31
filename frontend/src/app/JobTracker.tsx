import { Badge } from "../components/ui/Badge";
import { cn } from "../components/ui/cn";
import { useI18n } from "../i18n/I18nProvider";
import { jobPercent, type Job } from "../services/records";
import { isRunningStatus } from "./jobPoll";

const TITLE_KEYS: Record<string, string> = {
  find_highlights: "ui.aiAnalysis",
  manual_highlights: "ui.manualClipSetup",
  gaming_compilation: "ui.gamingCompilation",
  process_clips: "ui.renderingClips",
};

export function jobTitleKey(kind: string): string {
  return TITLE_KEYS[kind] ?? "ui.backgroundJob";
}

export interface JobTrackerProps {
  activeJob: Job | null;
  activeJobs: Job[];
  onOpenJob: () => void;
}

export function JobTracker({ activeJob, activeJobs, onOpenJob }: JobTrackerProps) {
  const { t } = useI18n();
  const running = activeJob !== null && isRunningStatus(activeJob.status);
  const queued = activeJob ? activeJobs.filter((job) => job.id !== activeJob.id).length : activeJobs.length;

  return (
    <div
      className={cn("topbar-actions", running && "has-active-job")}
      role="status"
      aria-live="polite"
      aria-label={t("ui.statusIndicators")}
    >
      {running && activeJob ? (
        <RunningJob job={activeJob} queued={queued} onOpenJob={onOpenJob} />
      ) : (
        <Badge>
          <span className="visually-hidden">
            {t("ui.aiReady")} {t("common.queueCount", { count: 0 })}
          </span>
          <span className="activity-dot" aria-hidden="true" />
          {t("ui.queueIdle")}
        </Badge>
      )}
    </div>
  );
}

function RunningJob({ job, queued, onOpenJob }: { job: Job; queued: number; onOpenJob: () => void }) {
  const { t } = useI18n();
  const percent = jobPercent(job);
  const title = t(jobTitleKey(job.kind));
  return (
    <>
      {queued > 0 ? <Badge className="global-job-queued">{t("ui.queuedCount", { count: queued })}</Badge> : null}
      <button
        type="button"
        className="global-job-tracker"
        aria-label={t("common.openJobProgress", { job: title, progress: percent })}
        onClick={onOpenJob}
      >
        <span className="global-job-copy">
          <span className="global-job-title">
            <span className="activity-dot" aria-hidden="true" />
            <strong>{title}</strong>
            <b>{percent}%</b>
          </span>
          <small>{job.message || job.stage || t("ui.working")}</small>
        </span>
        <span className="global-job-progress" aria-hidden="true">
          <span style={{ width: `${percent}%` }} />
        </span>
        <span className="global-job-open">{t("ui.open")}</span>
      </button>
    </>
  );
}
