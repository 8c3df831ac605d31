import { Play } from "@phosphor-icons/react";
import { memo } from "react";
import { Badge, Button, Card, cn } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { SHOWN_LIST_ITEMS } from "../../services/boundedText";
import type { Job, JobClipProgress } from "../../services/records";
import { clipRowLook, clipRowTitle, STAGE_LOOK, stageStates, stagesFor, type Preview } from "./jobView";

interface StageCardProps {
  job: Job | null;
  rows: JobClipProgress[];
  previews: Array<Preview | null>;
  onPreview: (preview: Preview) => void;
}

export function StageCard({ job, rows, previews, onPreview }: StageCardProps) {
  const { t } = useI18n();
  const states = stageStates(job);
  return (
    <Card className="stack tone-panel">
      <div className="section-heading">
        <h2>{t("ui.workflowStages")}</h2>
        <p className="muted">{t("ui.eachStageHasAClearStateSo")}</p>
      </div>
      <div className="status-list">
        {stagesFor(job?.kind).map((stage, position) => {
          const state = states[position];
          const look = STAGE_LOOK[state];
          return (
            <div key={stage.key} className={cn("processing-stage-card", state === "waiting" ? null : state)}>
              <div className="tight-stack">
                <strong>{stage.label}</strong>
                <small className="muted">{look.word}</small>
              </div>
              <Badge className={look.badgeClass}>{look.badge ?? t("ui.next")}</Badge>
            </div>
          );
        })}
      </div>
      {rows.length > 0 ? (
        <section className="tight-stack processing-clips-section">
          <h3>{t("ui.clipProgress")}</h3>
          <div className="processing-clip-list">
            {/* The board's counts and its resume read every row; the first are drawn. */}
            {rows.slice(0, SHOWN_LIST_ITEMS).map((row, index) => {
              const preview = previews[index];
              return (
                <ClipRow
                  key={row.clip_id}
                  title={clipRowTitle(row)}
                  renderStatus={row.render_status}
                  previewSrc={preview?.src ?? null}
                  previewFallback={preview?.fallback ?? null}
                  onPreview={onPreview}
                />
              );
            })}
          </div>
        </section>
      ) : null}
    </Card>
  );
}

interface ClipRowProps {
  title: string;
  renderStatus: unknown;
  previewSrc: string | null;
  previewFallback: string | null;
  onPreview: (preview: Preview) => void;
}

// Props are plain values so a poll answer that leaves a row unchanged does
// not render it again: long renders have many rows.
const ClipRow = memo(function ClipRow({ title, renderStatus, previewSrc, previewFallback, onPreview }: ClipRowProps) {
  const { t } = useI18n();
  const look = clipRowLook(renderStatus, t("ui.next"));
  return (
    <div className={`processing-clip-row is-${look.status}`}>
      <div className="tight-stack min-w-0">
        <strong>{title}</strong>
        <small className="muted">{look.word}</small>
      </div>
      {previewSrc !== null ? (
        <Button tone="white" onClick={() => onPreview({ title, src: previewSrc, fallback: previewFallback })}>
          <Play size={16} weight="fill" aria-hidden="true" /> {t("ui.previewClip")}
        </Button>
      ) : (
        <Badge className={look.badgeClass}>{look.badge}</Badge>
      )}
    </div>
  );
});
