import { ArrowClockwise } from "@phosphor-icons/react";
import type { ReactNode } from "react";
import { useI18n } from "../../i18n/I18nProvider";
import { useConfigState } from "../../services/useConfigState";
import { Button } from "../ui/Button";
import { Card } from "../ui/Card";
import { classifyError, NO_ANSWER_KINDS } from "./classifyError";
import { ErrorPanel } from "./ErrorPanel";

// Stands in for a form of settings until they were read from the backend: a
// form of defaults would show values nobody stored, and saving it would
// write them over what is stored.
export function ConfigGate({ children, onOpenSettings }: { children: ReactNode; onOpenSettings?: (tab: string) => void }) {
  const { t } = useI18n();
  const { read, retryRead } = useConfigState();
  if (read.state === "read") return <>{children}</>;
  if (read.state === "reading") {
    return (
      <p className="muted config-reading" role="status" data-testid="config-reading">
        {t("ui.loadingSettings")}
      </p>
    );
  }
  return (
    <Card className="settings-section config-unread" data-testid="config-unread">
      <div className="section-heading">
        <h3>{t("ui.configUnreadTitle")}</h3>
        <p className="muted">{t("ui.configUnreadBody")}</p>
      </div>
      {/* A backend that does not answer can be restarted from here; any other
          reason is the backend's own words, which the wider classes (about
          downloads or providers) would misname. */}
      {NO_ANSWER_KINDS.has(classifyError(read.reason).kind) ? (
        <ErrorPanel error={read.reason} onOpenSettings={onOpenSettings} reread={retryRead} />
      ) : (
        <p className="muted text-sm" data-testid="config-unread-reason">
          {read.reason}
        </p>
      )}
      <div className="settings-actions">
        <Button tone="cyan" onClick={retryRead}>
          <ArrowClockwise size={18} weight="bold" aria-hidden="true" />
          {t("ui.retry")}
        </Button>
      </div>
    </Card>
  );
}
