import { Gear } from "@phosphor-icons/react";
import { useState } from "react";
import { Badge } from "../../components/ui/Badge";
import { Card } from "../../components/ui/Card";
import { cn } from "../../components/ui/cn";
import { useI18n } from "../../i18n/I18nProvider";
import { SubtitlesIcon } from "../../services/youtubeIframe";
import { readyToolCount, type ToolStatuses } from "./homeRules";

export interface ReadinessCardProps {
  statuses: ToolStatuses | null;
  loading: boolean;
  missingText: string;
  onCaptionStudio: () => void;
  onSettings: () => void;
}

export function ReadinessCard({ statuses, loading, missingText, onCaptionStudio, onSettings }: ReadinessCardProps) {
  const { t } = useI18n();
  const [open, setOpen] = useState(false);
  const entries = Object.entries(statuses ?? {});
  const count = readyToolCount(statuses);
  const failed = !loading && !statuses;
  const blocked = missingText !== "" || failed;
  const title = loading
    ? t("home.checkingTools")
    : missingText
      ? t("home.setupRequiredTools", { required: missingText })
      : failed
        ? t("home.toolsUnavailable")
        : t("ui.runtimeReady");
  const hint = (entryHint: unknown) => (typeof entryHint === "string" && entryHint ? entryHint : t("home.requiredLocalTool"));

  return (
    <Card className="readiness-compact" aria-label={t("ui.runtimeReadiness")}>
      <div className="readiness-compact-head">
        <div className="readiness-compact-summary">
          <span className={cn("readiness-dot", blocked ? "is-missing" : "is-ready")} aria-hidden="true" />
          <div>
            <strong>{title}</strong>
            <br />
            <small>{loading ? t("home.readingBackendState") : t("home.toolsReady", { current: count.ready, total: count.total })}</small>
          </div>
        </div>
        <div className="readiness-compact-actions">
          <button type="button" className="compact-action" aria-expanded={open} onClick={() => setOpen((value) => !value)}>
            {open ? t("home.hideDetails") : t("ui.details")}
          </button>
          <button type="button" className="compact-action" onClick={onCaptionStudio}>
            <SubtitlesIcon size={16} weight="bold" aria-hidden="true" />
            {t("nav.captionStudio")}
          </button>
          <button type="button" className="compact-action" onClick={onSettings}>
            <Gear size={16} weight="bold" aria-hidden="true" />
            {t("nav.settings")}
          </button>
        </div>
      </div>
      <div className="readiness-chip-list">
        {loading ? <span className="readiness-chip skeleton" aria-hidden="true" style={{ width: 96 }} /> : null}
        {entries.map(([name, entry]) => (
          <span
            key={name}
            className={cn("readiness-chip", entry?.installed ? "is-ready" : "is-missing")}
            title={hint(entry?.hint)}
          >
            <strong>{name}</strong> {entry?.installed ? t("ui.ready") : t("home.missing")}
          </span>
        ))}
      </div>
      {open ? (
        <div className="readiness-detail-grid">
          {entries.map(([name, entry]) => (
            <div key={name} className="readiness-detail-item">
              <div className="tight-stack">
                <strong>{name}</strong>
                <small title={hint(entry?.hint)}>{hint(entry?.hint)}</small>
              </div>
              <Badge>{entry?.installed ? t("ui.ready") : t("home.missing")}</Badge>
            </div>
          ))}
        </div>
      ) : null}
    </Card>
  );
}
