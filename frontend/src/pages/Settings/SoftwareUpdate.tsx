import { ArrowClockwise, CheckCircle, DownloadSimple, Rocket, WarningCircle } from "@phosphor-icons/react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { Alert } from "../../components/errors/Alert";
import { Badge, Button, Card, Progress, cn } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { withRetry } from "../../services/client";
import { api } from "../../services/pageApi";
import { pollEvery } from "../../services/pollEvery";
import { installUpdate, isDesktopShell } from "../../services/installUpdate";
import { failureText } from "../../services/readers";
import type { UpdateState } from "../../services/records";
import { restartBackend } from "../../services/shellBridge";
import type { SettingsTabProps } from "./tabProps";
import { UPDATE_POLL_MS, updateView, type UpdatePanel } from "./updateView";

const box = "rounded-base border-2 border-border p-4";
const TINT = { offer: "bg-chart-4/30", moving: "bg-chart-2/30", calm: "bg-main/20" };

// What the section's error slot shows: a request's own text, or one of the
// section's texts (read in the language shown). Why an install could not
// start is not shown: the section's sentence says what to do.
type Failure = { text: string } | { key: string };

function Spinner() {
  return <span aria-hidden="true" className="inline-block h-4 w-4 animate-spin rounded-full border-2 border-current border-t-transparent" />;
}

function Panel({ tint, icon, title, children }: { tint: string; icon?: ReactNode; title?: string; children: ReactNode }) {
  return (
    <div className={cn(box, tint, "grid gap-3")}>
      {title ? (
        <h3 className="flex items-center gap-2">
          {icon}
          {title}
        </h3>
      ) : null}
      {children}
    </div>
  );
}

function Row({ icon, children }: { icon: ReactNode; children: ReactNode }) {
  return (
    <div className={cn(box, TINT.calm, "flex items-center gap-3")}>
      {icon}
      <p>{children}</p>
    </div>
  );
}

async function keepBackendRunning(): Promise<void> {
  try {
    await api.health();
  } catch {
    await restartBackend();
  }
}

// The Settings tab "Software update". The frame's shared status and error
// slots are not used: this section shows its own errors above its panels.
export function SoftwareUpdate(_props: SettingsTabProps) {
  const { t } = useI18n();
  const [state, setState] = useState<UpdateState | null>(null);
  const [busy, setBusy] = useState(false);
  const [later, setLater] = useState(false);
  const [error, setError] = useState<Failure | null>(null);
  const mounted = useRef(true);
  const inShell = isDesktopShell();

  useEffect(() => {
    mounted.current = true;
    withRetry(() => api.updateState()).then(
      (answer) => mounted.current && setState(answer),
      () => mounted.current && setState(null),
    );
    return () => {
      mounted.current = false;
    };
  }, []);

  const view = updateView(state, { later, inShell });

  // Reads overlap when one is slow: an answer lands only while no later
  // read's has. A read that fails, or brings no state, is let be: the last
  // state stays and the next read comes.
  useEffect(() => {
    if (!view.polling) return;
    const polling = pollEvery(
      async (tick) => {
        const answer = await api.updateProgress(tick.signal);
        if (mounted.current && tick.land()) setState(answer);
      },
      UPDATE_POLL_MS,
      { atOnce: false },
    );
    return () => polling.stop();
  }, [view.polling]);

  // A failed action, or one answered with no state, says why and leaves the
  // state shown as it was.
  const run = useCallback(async (action: () => Promise<UpdateState>) => {
    setBusy(true);
    setError(null);
    try {
      const answer = await action();
      if (!mounted.current) return;
      setState(answer);
      setLater(false);
    } catch (failure) {
      if (mounted.current) setError({ text: failureText(failure) });
    } finally {
      if (mounted.current) setBusy(false);
    }
  }, []);

  const restartNow = useCallback(async () => {
    setBusy(true);
    setError(null);
    try {
      const prepared: unknown = await api.updatePrepareInstall();
      if (prepared === null || typeof prepared !== "object" || typeof (prepared as { mode?: unknown }).mode !== "string") {
        throw new Error("unreadable install answer");
      }
      const answer = prepared as Parameters<typeof installUpdate>[0];
      if (answer.mode === "none") {
        if (mounted.current) setError({ key: "ui.updateNothingReady" });
        return;
      }
      try {
        await installUpdate(answer);
      } catch {
        // The shell stops the backend before it looks at what it was given,
        // so a refused install may leave none running: start it again, so the
        // user can go on.
        await keepBackendRunning();
        if (mounted.current) setError({ key: "ui.updateStartFailed" });
      }
    } catch {
      if (mounted.current) setError({ key: "ui.updateStartFailed" });
    } finally {
      if (mounted.current) setBusy(false);
    }
  }, []);

  const laterButton = (
    <Button tone="white" disabled={busy} onClick={() => setLater(true)}>
      {t("ui.updateLater")}
    </Button>
  );

  const render = (panel: UpdatePanel): ReactNode => {
    switch (panel.kind) {
      case "available":
        return (
          <Panel key={panel.kind} tint={TINT.offer} icon={<DownloadSimple size={20} weight="bold" aria-hidden="true" />} title={t("ui.updateAvailable")}>
            <p>{t("ui.updateQuorvelVersionTo", { current: panel.current, target: panel.target })}</p>
            {panel.changelog.length > 0 ? (
              <ul className="list-disc pl-6">
                {panel.changelog.map((line, index) => (
                  <li key={index}>{line}</li>
                ))}
              </ul>
            ) : null}
            {panel.ffmpeg ? <p>{t("ui.updateIncludesFfmpeg")}</p> : null}
            {panel.disk ? (
              <Alert tone="warning">{t("ui.updateDiskInsufficient", panel.disk)}</Alert>
            ) : (
              <p className="muted">{t("ui.updateDownloadLabel", { size: panel.size })}</p>
            )}
            <div className="settings-actions flex flex-wrap gap-3">
              <Button tone="cyan" disabled={busy || !panel.canDownload} onClick={() => run(api.updateDownload)}>
                <DownloadSimple size={18} weight="bold" aria-hidden="true" />
                {t("ui.updateNow")}
              </Button>
              {laterButton}
            </div>
          </Panel>
        );
      case "superseding":
        return (
          <Panel key={panel.kind} tint={TINT.moving}>
            <p>{t("ui.updateSuperseding", { version: panel.version })}</p>
            <Progress value={panel.fraction} />
          </Panel>
        );
      case "progress":
        return (
          <Panel key={panel.kind} tint={TINT.moving} icon={<DownloadSimple size={20} weight="bold" aria-hidden="true" />} title={t(panel.titleKey)}>
            <p className="mono">{`${panel.done} / ${panel.total}`}</p>
            <Progress value={panel.fraction} />
            <div className="settings-actions flex flex-wrap gap-3">
              <Button tone="white" disabled={busy} onClick={() => run(api.updateCancel)}>
                {t("ui.updateCancel")}
              </Button>
            </div>
          </Panel>
        );
      case "ready":
        return (
          <Panel key={panel.kind} tint={TINT.offer} icon={<Rocket size={20} weight="bold" aria-hidden="true" />} title={t("ui.updateReadyTitle")}>
            <p className="muted">{t("ui.updateReadyBody", { size: panel.size })}</p>
            <div className="settings-actions flex flex-wrap gap-3">
              <Button tone="primary" disabled={busy || !panel.canRestart} onClick={restartNow}>
                <Rocket size={18} weight="bold" aria-hidden="true" />
                {t("ui.updateRestartNow")}
              </Button>
              {laterButton}
            </div>
            {panel.desktopOnly ? <p className="muted">{t("ui.updateShellNotDesktop")}</p> : null}
          </Panel>
        );
      case "installing":
        return (
          <Panel key={panel.kind} tint={TINT.calm} icon={<Rocket size={20} weight="bold" aria-hidden="true" />} title={t("ui.updateInstallingTitle")}>
            <div className="update-installing-bar" role="progressbar" aria-valuetext={t("ui.updateApplying")}>
              <span />
            </div>
            <p className="muted">{t(panel.lineKey)}</p>
          </Panel>
        );
      case "installed":
        return (
          <Row key={panel.kind} icon={<CheckCircle size={22} weight="bold" aria-hidden="true" />}>
            {t("ui.updateInstalledMessage", { version: panel.version })}
          </Row>
        );
      case "rollback":
        return (
          <Alert key={panel.kind} tone="warning">
            {t("ui.updateRollbackMessage")}
          </Alert>
        );
      case "failed":
        return (
          <div key={panel.kind} className="grid gap-3">
            <Alert tone="danger">{t(panel.messageKey)}</Alert>
            <div>
              <Button tone="white" disabled={busy} onClick={() => run(api.updateCheck)}>
                {t("ui.updateRetry")}
              </Button>
            </div>
          </div>
        );
      case "latest":
        return (
          <Row key={panel.kind} icon={<CheckCircle size={22} weight="bold" aria-hidden="true" />}>
            {t("ui.updateLatestMessage")}
          </Row>
        );
      case "unknown":
        return (
          <Row key={panel.kind} icon={<WarningCircle size={22} weight="bold" aria-hidden="true" />}>
            {t("ui.updateVersionUnknown")}
          </Row>
        );
      case "checkFailed":
        return (
          <Alert key={panel.kind} tone="warning">
            {t("ui.updateCheckFailed")}
          </Alert>
        );
    }
  };

  const waiting = busy || view.polling;
  return (
    <Card className="settings-section grid gap-4" data-testid="software-update">
      <div className="section-heading">
        <h2>{t("ui.softwareUpdate")}</h2>
        <p className="muted">{t("ui.updateManualExplanation")}</p>
      </div>
      <div className={cn(box, TINT.calm, "flex flex-wrap items-center justify-between gap-4")}>
        <div className="grid gap-1">
          <span className="muted">{t("ui.installedVersion")}</span>
          <div className="flex flex-wrap items-center gap-3">
            <strong className="text-2xl font-bold" data-testid="installed-version">
              {view.version ?? t("ui.notLoaded")}
            </strong>
            {view.badgeKey ? <Badge>{t(view.badgeKey)}</Badge> : null}
          </div>
        </div>
        <Button disabled={waiting} onClick={() => run(api.updateCheck)}>
          {waiting ? <Spinner /> : <ArrowClockwise size={18} weight="bold" aria-hidden="true" />}
          {view.polling ? t("ui.checkingForUpdates") : t("ui.checkForUpdates")}
        </Button>
      </div>
      {error ? (
        <Alert tone="danger">
          {"text" in error ? error.text : t(error.key)}
        </Alert>
      ) : null}
      {view.panels.map(render)}
    </Card>
  );
}
