import { ArrowClockwise, DownloadSimple } from "@phosphor-icons/react";
import { useEffect, useId, useState } from "react";
import { useI18n } from "../../i18n/I18nProvider";
import { withRetry } from "../../services/client";
import { BACKEND_HEALTH, checkBackend, readBackendHealth } from "../../services/backendHealth";
import { useBackendReach, useReadAgainWhenBack } from "../../services/backendReach";
import { useCommands } from "../../services/commands";
import { leaveError, useLeftError } from "../../services/leftErrors";
import { pollEvery } from "../../services/pollEvery";
import { isDesktopShell, restartBackend, saveStartupLog, type RestartResult } from "../../services/shellBridge";
import { Button } from "../ui/Button";
import { Alert } from "./Alert";
import { boundedText, SHOWN_MESSAGE_CHARS } from "../../services/boundedText";
import { classifyError, NO_ANSWER_KINDS } from "./classifyError";

export function restartMessageKey(result: Pick<RestartResult, "state">): string {
  switch (result.state) {
    case "healthy":
      return "error.restartBackendHealthy";
    case "starting":
      return "error.restartBackendStarting";
    case "child_exited":
      return "error.restartBackendCrashed";
    case "port_foreign":
      return "error.restartBackendPortBusy";
    default:
      return "error.restartBackendFailed";
  }
}

// A healthy restart is only trusted once this page itself reaches the backend.
const HEALTH_ATTEMPTS = 20;
const HEALTH_DELAY_MS = 750;
// While a restart that did not bring the backend back is shown, whether it
// answers now is asked this often.
const BACK_AGAIN_POLL_MS = 2_000;

interface RestartOutcome {
  key: string;
  detail: string;
  wantsLog: boolean;
}

interface LogMessage {
  key: string;
  path?: string;
}

export interface ErrorPanelProps {
  error: string;
  onRetry?: () => void;
  onOpenSettings?: (tab: string) => void;
  retryLabel?: string;
  settingsTab?: string;
  // The text is a job's own account of its work, which downloads.
  downloads?: boolean;
  // The text is the backend's refusal, its reason for doing nothing.
  refused?: boolean;
  // The reads that show what the error is about, made again by the panel
  // once the backend answers again after it was found not answering: the
  // view then shows what the backend holds without waiting for the user.
  // Never a command, which the page does not send again by itself.
  reread?: () => void;
}

export function ErrorPanel({ error: given, onRetry, onOpenSettings, retryLabel, settingsTab, downloads = false, refused = false, reread }: ErrorPanelProps) {
  const { t } = useI18n();
  // An error text may come from anywhere; the panel reads and draws a bounded one.
  const error = boundedText(given, SHOWN_MESSAGE_CHARS);
  const [restarting, setRestarting] = useState(false);
  const [outcome, setOutcome] = useState<RestartOutcome | null>(null);
  // A restart that did not bring the backend back is an error it left: the
  // first read, here or anywhere, that finds the backend answering ends it.
  const restartKey = `restart-backend:${useId()}`;
  const notBack = useLeftError(restartKey) as RestartOutcome | null;
  const shown = outcome ?? notBack;
  useEffect(() => () => leaveError(restartKey, null), [restartKey]);
  useEffect(() => {
    if (notBack === null) return;
    const poller = pollEvery(() => readBackendHealth().then(() => undefined), BACK_AGAIN_POLL_MS, { atOnce: false });
    return () => poller.stop();
  }, [notBack]);
  const [logMessage, setLogMessage] = useState<LogMessage | null>(null);
  // One report per press, until it is written.
  const { run, isBusy } = useCommands();

  // A request that got no answer is said to be the backend's fault only once
  // a read of its health fails too; that read is made for each such error.
  const backend = useBackendReach();
  const errorClass = classifyError(error, { downloads, backend, refused });
  const noAnswer = NO_ANSWER_KINDS.has(errorClass.kind);
  useEffect(() => {
    if (noAnswer) void checkBackend();
  }, [noAnswer, error]);
  useReadAgainWhenBack(errorClass.kind === "network", reread);
  const tab = settingsTab ?? errorClass.settingsTab;

  if (errorClass.kind === "plain" && settingsTab === undefined) {
    return (
      <Alert tone="danger">
        <p title={error}>{errorClass.raw}</p>
      </Alert>
    );
  }

  const notBackAfter = (failed: RestartOutcome) => {
    setOutcome(null);
    leaveError(restartKey, { failure: failed, record: BACKEND_HEALTH, wentThrough: () => true });
  };

  const restart = async () => {
    setOutcome(null);
    leaveError(restartKey, null);
    setLogMessage(null);
    setRestarting(true);
    try {
      const result = await restartBackend();
      if (result.ok) {
        try {
          await withRetry(() => readBackendHealth(), HEALTH_ATTEMPTS, HEALTH_DELAY_MS);
          setOutcome({ key: "error.restartBackendHealthy", detail: result.detail, wantsLog: false });
        } catch {
          notBackAfter({ key: "error.restartBackendNoFetch", detail: result.detail, wantsLog: true });
        }
      } else {
        notBackAfter({ key: restartMessageKey(result), detail: result.detail, wantsLog: result.state !== "starting" });
      }
    } finally {
      setRestarting(false);
    }
  };

  const saveLog = async () => {
    setLogMessage(null);
    const result = await saveStartupLog();
    if (result.status === "saved") setLogMessage({ key: "license.saveLogDone", path: result.path });
    else if (result.status === "copied") setLogMessage({ key: "license.copyLogDone" });
    else setLogMessage({ key: "license.saveLogFailed" });
  };

  const canRestart = (errorClass.kind === "network" || errorClass.kind === "runtime") && isDesktopShell();
  // "Restart it below" only where a restart is offered.
  const bodyKey = errorClass.kind === "network" && !canRestart ? "error.networkBodyNoRestart" : errorClass.bodyKey;
  const message =
    errorClass.kind === "plain" ? (
      errorClass.raw
    ) : (
      <>
        <strong>{errorClass.titleKey ? t(errorClass.titleKey) : ""}</strong> {bodyKey ? t(bodyKey) : ""}
      </>
    );

  return (
    <Alert tone="danger">
      <p title={error}>{message}</p>
      <div className="mt-2 flex flex-wrap gap-2">
        {canRestart ? (
          <Button tone="white" disabled={restarting} onClick={() => void restart()}>
            <ArrowClockwise size={18} weight="bold" aria-hidden="true" />
            {restarting ? t("error.restartingBackend") : t("error.restartBackend")}
          </Button>
        ) : null}
        {shown?.wantsLog ? (
          <Button tone="white" disabled={isBusy("save-log")} onClick={() => void run("save-log", saveLog)}>
            <DownloadSimple size={18} weight="bold" aria-hidden="true" />
            {t("license.saveLog")}
          </Button>
        ) : null}
        {tab && onOpenSettings ? (
          <Button tone="white" onClick={() => onOpenSettings(tab)}>
            {t("error.openSettings")}
          </Button>
        ) : null}
        {onRetry ? (
          <Button tone="secondary" onClick={onRetry}>
            <ArrowClockwise size={18} weight="bold" aria-hidden="true" /> {retryLabel ?? t("ui.retry")}
          </Button>
        ) : null}
      </div>
      {shown ? (
        <p role="status" className="muted mt-2" title={shown.detail}>
          {t(shown.key)}
        </p>
      ) : null}
      {logMessage ? (
        <p role="status" className="muted mt-1">
          {t(logMessage.key)}
          {logMessage.path !== undefined ? ` (${logMessage.path})` : ""}
        </p>
      ) : null}
    </Alert>
  );
}
