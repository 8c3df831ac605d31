import { ArrowClockwise, CheckCircle, DownloadSimple, Rocket, WarningCircle } from "@phosphor-icons/react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { Alert } from "../../components/errors/Alert";
import { Badge, Button, Card, Progress, cn } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { failureSaid, inWords } from "../../i18n/message";
import { withRetry } from "../../services/client";
import { onRead, whenKnown } from "../../services/commandRule";
import { useLeftError } from "../../services/leftErrors";
import { pollEvery } from "../../services/pollEvery";
import { isDesktopShell } from "../../services/installUpdate";
import type { UpdateState } from "../../services/records";
import type { SettingsTabProps } from "./tabProps";
import { readUpdateProgress, restartToInstall, runUpdateCommand, UPDATE_COMMANDS, UPDATE_STATE, useInstallPhase, type UpdateCommand } from "./updateCommands";
import { UPDATE_POLL_MS, updateView, type UpdatePanel } from "./updateView";

const box = "rounded-base border-2 border-border p-4";
const TINT = { offer: "bg-chart-4/30", moving: "bg-chart-2/30", calm: "bg-main/20" };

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

// The Settings tab "Software update". The frame's shared status and error
// slots are not used: this section shows its own errors above its panels,
// and finds the last one again when it is drawn again (updateCommands.ts).
export function SoftwareUpdate(_props: SettingsTabProps) {
  const { t } = useI18n();
  const [state, setState] = useState<UpdateState | null>(null);
  const [busy, setBusy] = useState(false);
  const [later, setLater] = useState(false);
  // A command whose answer was lost and whose read after it failed too: no
  // read can tell yet how it ended. The section says so in one line, leaves
  // the buttons free, and asks for the state again until a read lands, since
  // a download may be under way.
  const [untold, setUntold] = useState(false);
  const failure = useLeftError(UPDATE_COMMANDS);
  const installing = useInstallPhase();
  const mounted = useRef(true);
  const inShell = isDesktopShell();

  const land = useCallback((answer: UpdateState) => {
    if (!mounted.current) return;
    setState(answer);
    setUntold(false);
  }, []);

  useEffect(() => {
    mounted.current = true;
    withRetry(() => UPDATE_STATE.read()).then(land, () => mounted.current && setState(null));
    return () => {
      mounted.current = false;
    };
  }, [land]);

  // Every read made for a command lands here too.
  useEffect(
    () =>
      onRead(UPDATE_STATE, (result) => {
        if (result.ok) land(result.value);
      }),
    [land],
  );

  const view = updateView(state, { later, inShell });
  const polling = view.polling;
  const reading = polling || untold;
  const acting = busy || installing !== "idle";

  // Reads overlap when one is slow: an answer lands only while no later
  // read's has. A read that fails, or brings no state, is let be: the last
  // state stays and the next read comes.
  useEffect(() => {
    if (!reading) return;
    const poller = pollEvery(
      async (tick) => {
        const answer = await readUpdateProgress(tick.signal);
        if (tick.land()) land(answer);
      },
      UPDATE_POLL_MS,
      { atOnce: false },
    );
    return () => poller.stop();
  }, [reading, land]);

  // A command's error is left where the section finds it again; the state
  // shown is the one read after it, else its own answer.
  const run = useCallback(
    async (command: UpdateCommand) => {
      setBusy(true);
      try {
        // Busy until its answer; a lost one is known from the state read
        // again after it.
        await whenKnown(runUpdateCommand(command), (settled) => {
          const { outcome } = settled;
          const read = settled.after(UPDATE_STATE);
          if (outcome.kind === "done" && !read?.ok) land(outcome.answer);
          if (settled.through && mounted.current) setLater(false);
          if (outcome.kind === "unknown" && !read?.ok && mounted.current) setUntold(true);
        });
      } finally {
        if (mounted.current) setBusy(false);
      }
    },
    [land],
  );

  const laterButton = (
    <Button tone="white" disabled={acting} onClick={() => setLater(true)}>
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
              <Button tone="cyan" disabled={acting || !panel.canDownload} onClick={() => void run("download")}>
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
              <Button tone="white" disabled={acting} onClick={() => void run("cancel")}>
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
              <Button tone="primary" disabled={acting || !panel.canRestart} onClick={() => void restartToInstall()}>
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
              <Button tone="white" disabled={acting} onClick={() => void run("check")}>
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

  const waiting = acting || polling;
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
        <Button disabled={waiting} onClick={() => void run("check")}>
          {waiting ? <Spinner /> : <ArrowClockwise size={18} weight="bold" aria-hidden="true" />}
          {polling ? t("ui.checkingForUpdates") : t("ui.checkForUpdates")}
        </Button>
      </div>
      {/* An outcome no read can tell is no failure: its one line stands in for the lost answer's error. */}
      {failure !== null && !untold ? <Alert tone="danger">{inWords(t, failureSaid(failure))}</Alert> : null}
      {untold ? (
        <p role="status" className="muted flex items-center gap-2" data-testid="update-outcome-untold">
          <WarningCircle size={20} weight="bold" aria-hidden="true" className="shrink-0" />
          {t("ui.updateOutcomeUntold")}
        </p>
      ) : null}
      {installing === "restoring" ? (
        <p role="status" className="muted flex items-center gap-2">
          <Spinner />
          {t("ui.updateBringingBackendBack")}
        </p>
      ) : null}
      {view.panels.map(render)}
    </Card>
  );
}
