import { X } from "@phosphor-icons/react";
import { useRef } from "react";
import type { SessionsProps } from "../../app/pageProps";
import { ErrorPanel } from "../../components/errors/ErrorPanel";
import { Badge, Button } from "../../components/ui";
import { Modal } from "../../components/ui/Modal";
import { useI18n } from "../../i18n/I18nProvider";
import { useNewestLine } from "../../services/useNewestLine";
import type { Diagnostics } from "./sessionRow";

interface DiagnosticsDialogProps {
  diagnostics: Diagnostics;
  loading: boolean;
  onClose: () => void;
  onOpenSettings: SessionsProps["onOpenSettings"];
}

const NO_LOGS: string[] = [];

// The stored log is shown exactly as written: no marker parsing here.
export function DiagnosticsDialog({ diagnostics, loading, onClose, onOpenSettings }: DiagnosticsDialogProps) {
  const { t } = useI18n();
  const { title, lastJob } = diagnostics;
  const logs = Array.isArray(lastJob?.logs) ? lastJob.logs : NO_LOGS;
  const panel = useRef<HTMLDivElement>(null);
  // Each answer is a log the dialog has not shown.
  const newest = useNewestLine(panel, logs);
  return (
    <Modal overlayClassName="processing-preview-overlay" className="session-diagnostics-dialog" label={t("ui.diagnosticsTitle")} onClose={onClose}>
      <div className="row justify-between">
        <div className="tight-stack">
          <h3>{t("ui.diagnosticsTitle")}</h3>
          <small className="muted">{title}</small>
        </div>
        <div className="cluster">
          {lastJob ? <Badge>{lastJob.status}</Badge> : null}
          <Button tone="white" onClick={onClose}>
            <X size={16} weight="bold" aria-hidden="true" /> {t("ui.close")}
          </Button>
        </div>
      </div>
      {loading ? (
        <p className="muted">{t("ui.working")}</p>
      ) : (
        <>
          {lastJob?.error ? <ErrorPanel downloads error={lastJob.error} onOpenSettings={onOpenSettings} /> : null}
          <div ref={panel} className="mono log-panel rounded-base border-2 p-4 shadow-shadow" data-testid="session-log" onScroll={newest.onScroll}>
            {logs.length > 0 ? (
              logs.map((entry, index) => (
                <div className="log-line" key={index}>
                  <span className="log-line-mark" aria-hidden="true">
                    ·
                  </span>
                  <span className="log-line-text shown-text">{entry}</span>
                </div>
              ))
            ) : (
              <div className="log-line">
                <span className="log-line-text shown-text">{t("ui.noLogsRecorded")}</span>
              </div>
            )}
          </div>
        </>
      )}
    </Modal>
  );
}
