import { X } from "@phosphor-icons/react";
import type { SessionsProps } from "../../app/pageProps";
import { ErrorPanel } from "../../components/errors/ErrorPanel";
import { Badge, Button } from "../../components/ui";
import { Modal } from "../../components/ui/Modal";
import { useI18n } from "../../i18n/I18nProvider";
import type { Diagnostics } from "./sessionRow";

interface DiagnosticsDialogProps {
  diagnostics: Diagnostics;
  loading: boolean;
  onClose: () => void;
  onOpenSettings: SessionsProps["onOpenSettings"];
}

// The stored log is shown exactly as written: no marker parsing here.
export function DiagnosticsDialog({ diagnostics, loading, onClose, onOpenSettings }: DiagnosticsDialogProps) {
  const { t } = useI18n();
  const { title, lastJob } = diagnostics;
  const logs = Array.isArray(lastJob?.logs) ? lastJob.logs : [];
  return (
    <Modal overlayClassName="processing-preview-overlay" className="session-diagnostics-dialog" label={t("ui.diagnosticsTitle")} onClose={onClose}>
      <div className="row justify-between">
        <div className="tight-stack">
          <h3>{t("ui.diagnosticsTitle")}</h3>
          <small className="muted">{title}</small>
        </div>
        <div className="cluster">
          {lastJob ? <Badge>{String(lastJob.status ?? "")}</Badge> : null}
          <Button tone="white" onClick={onClose}>
            <X size={16} weight="bold" aria-hidden="true" /> {t("ui.closePreview")}
          </Button>
        </div>
      </div>
      {loading ? (
        <p className="muted">{t("ui.working")}</p>
      ) : (
        <>
          {lastJob?.error ? <ErrorPanel downloads error={String(lastJob.error)} onOpenSettings={onOpenSettings} /> : null}
          <div className="mono log-panel rounded-base border-2 p-4 shadow-shadow" data-testid="session-log">
            {logs.length > 0 ? (
              logs.map((entry, index) => (
                <div className="log-line" key={index}>
                  <span className="log-line-mark" aria-hidden="true">
                    ·
                  </span>
                  <span className="log-line-text">{String(entry)}</span>
                </div>
              ))
            ) : (
              <div className="log-line">
                <span className="log-line-text">{t("ui.noLogsRecorded")}</span>
              </div>
            )}
          </div>
        </>
      )}
    </Modal>
  );
}
