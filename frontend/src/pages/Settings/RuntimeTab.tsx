import { ArrowClockwise, DownloadSimple, Wrench } from "@phosphor-icons/react";
import { useCallback, useEffect, useRef, useState } from "react";
import { Alert } from "../../components/errors/Alert";
import { ErrorPanel } from "../../components/errors/ErrorPanel";
import { Badge, Button, Card } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { failureSaid, inWords, type Message } from "../../i18n/message";
import { useCommands } from "../../services/commands";
import { useRounds } from "../../services/following";
import { api } from "../../services/pageApi";
import { pollEvery, type Poller, type Tick } from "../../services/pollEvery";
import { keepIfSame, type DependencyStatus, type DiagnosticsReport } from "../../services/records";
import { saveStartupLog } from "../../services/shellBridge";
import { cleanupErrorText, currentJobText, diagnosticsTiles, DIAGNOSTICS_POLL_MS, toolRows } from "./diagnostics";
import type { SettingsTabKey } from "./preferences";

interface StartupLogNote {
  ok: boolean;
  key: string;
  path?: string;
}

export interface RuntimeState {
  report: DiagnosticsReport | null;
  reportLoading: boolean;
  dependencies: Record<string, DependencyStatus>;
  dependenciesLoading: boolean;
  error: Message | null;
  startupLog: StartupLogNote | null;
  refresh: () => void;
  saveLog: () => void;
  savingLog: boolean;
}

// Page state: the report and tools survive a visit to another tab, and the
// report is polled only while the Runtime tab is the current one. A large
// report read on a busy machine can outlast the interval: the next read goes
// out meanwhile, and only the newest answer lands.
export function useRuntime(tab: SettingsTabKey): RuntimeState {
  const [report, setReport] = useState<DiagnosticsReport | null>(null);
  const [reportLoads, setReportLoads] = useState(0);
  const [dependencies, setDependencies] = useState<Record<string, DependencyStatus>>({});
  const [dependenciesLoading, setDependenciesLoading] = useState(false);
  const [error, setError] = useState<Message | null>(null);
  const [startupLog, setStartupLog] = useState<StartupLogNote | null>(null);
  // One report per press: a second press while it is written sends nothing.
  const { run, isBusy } = useCommands();
  const mounted = useRef(true);
  // The report is polled and read on Refresh, the tools on Refresh: each read
  // takes a round, and an older answer never replaces a newer one.
  const dependencyRounds = useRounds();
  const reportRounds = useRounds();

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const loadDependencies = useCallback(
    async (signal?: AbortSignal) => {
      setDependenciesLoading(true);
      setError(null);
      const newest = dependencyRounds.begin();
      try {
        const answer = await api.dependencies(signal);
        if (mounted.current && newest()) setDependencies(answer ?? {});
      } catch (failure) {
        if (mounted.current && newest() && !signal?.aborted) setError(failureSaid(failure, "settings.dependenciesLoadFailed"));
      } finally {
        if (mounted.current) setDependenciesLoading(false);
      }
    },
    [dependencyRounds],
  );

  // A report that holds what the last one held is kept, so the tab draws
  // nothing for it.
  const loadReport = useCallback(
    async (tick?: Tick) => {
      setReportLoads((count) => count + 1);
      const signal = tick?.signal;
      const round = tick ? null : reportRounds.begin();
      const lands = () => (tick ? tick.land() : round!());
      const newest = () => (tick ? tick.newest() : round!());
      try {
        const answer = await api.diagnostics(signal);
        if (mounted.current && answer && lands()) setReport((last) => (last ? keepIfSame(last, answer) : answer));
      } catch (failure) {
        if (mounted.current && newest() && !signal?.aborted) setError(failureSaid(failure, "settings.diagnosticsLoadFailed"));
      } finally {
        if (mounted.current) setReportLoads((count) => count - 1);
      }
    },
    [reportRounds],
  );

  // A read still under way when the page goes is abandoned, and so is the
  // report's when the tab goes: nobody would see its answer.
  useEffect(() => {
    const leaving = new AbortController();
    void loadDependencies(leaving.signal);
    return () => leaving.abort();
  }, [loadDependencies]);

  const poller = useRef<Poller | null>(null);
  useEffect(() => {
    if (tab !== "runtime") return;
    const polling = pollEvery(loadReport, DIAGNOSTICS_POLL_MS);
    poller.current = polling;
    return () => {
      polling.stop();
      if (poller.current === polling) poller.current = null;
    };
  }, [tab, loadReport]);

  const refresh = useCallback(() => {
    void loadDependencies();
    if (poller.current) poller.current.now();
    else void loadReport();
  }, [loadDependencies, loadReport]);

  const saveLog = useCallback(async () => {
    setStartupLog(null);
    const result = await saveStartupLog();
    if (!mounted.current) return;
    if (result.status === "saved") setStartupLog({ ok: true, key: "license.saveLogDone", path: result.path });
    else if (result.status === "copied") setStartupLog({ ok: true, key: "license.copyLogDone" });
    else setStartupLog({ ok: false, key: "license.saveLogFailed" });
  }, []);

  return {
    report,
    reportLoading: reportLoads > 0,
    dependencies,
    dependenciesLoading,
    error,
    startupLog,
    refresh,
    saveLog: () => void run("save-log", saveLog),
    savingLog: isBusy("save-log"),
  };
}

function downloadSupportBundle() {
  const link = document.createElement("a");
  link.href = api.supportBundleUrl();
  link.setAttribute("download", "");
  document.body.appendChild(link);
  link.click();
  link.remove();
}

function LoadingRow() {
  return (
    <div className="rail-item loading-row">
      <span className="skeleton" style={{ width: 210, height: 14 }} />
    </div>
  );
}

export function RuntimeTab({ runtime, onOpenSettings }: { runtime: RuntimeState; onOpenSettings: (tab: string) => void }) {
  const { t } = useI18n();
  const { report } = runtime;
  const currentJob = currentJobText(report);
  const cleanupError = cleanupErrorText(report);
  return (
    <Card className="settings-section">
      <div className="storage-heading-row">
        <div className="section-heading">
          <h3>{t("settings.systemHealth")}</h3>
          <p className="muted">{t("settings.systemHealthHint")}</p>
        </div>
        <div className="cluster">
          <Button tone="white" onClick={downloadSupportBundle}>
            <DownloadSimple size={18} weight="bold" aria-hidden="true" />
            {t("ui.supportBundle")}
          </Button>
          <Button tone="white" onClick={runtime.refresh}>
            <ArrowClockwise size={18} weight="bold" aria-hidden="true" />
            {t("ui.refresh")}
          </Button>
        </div>
      </div>
      <div className="render-option-block">
        <div className="storage-heading-row">
          <div className="status-copy">
            <strong>{t("license.saveLog")}</strong>
            <span className="muted">
              {t("license.troubleHint")} {t("license.supportEmail")}
            </span>
          </div>
          <Button tone="white" disabled={runtime.savingLog} onClick={runtime.saveLog}>
            <DownloadSimple size={18} weight="bold" aria-hidden="true" />
            {t("license.saveLog")}
          </Button>
        </div>
        {runtime.startupLog ? (
          <Alert tone={runtime.startupLog.ok ? "success" : "warning"}>
            <p data-testid="startup-log-result">
              {t(runtime.startupLog.key)}
              {runtime.startupLog.path ? ` (${runtime.startupLog.path})` : ""}
            </p>
          </Alert>
        ) : null}
      </div>
      {runtime.reportLoading && !report ? <LoadingRow /> : null}
      <div className="grid-3" data-testid="runtime-tiles">
        {diagnosticsTiles(report, t("ui.localOnly")).map((tile) => (
          <div key={tile.title} className="rail-item status-row is-soft">
            <div className="status-copy">
              <strong>{tile.title}</strong>
              <span>{tile.text}</span>
            </div>
          </div>
        ))}
      </div>
      {currentJob ? <Alert tone="info">{currentJob}</Alert> : null}
      {cleanupError ? <Alert tone="danger">{cleanupError}</Alert> : null}
      <div className="section-heading">
        <h3>{t("ui.runtimeLibraries")}</h3>
        <p className="muted">{t("ui.theAppExpectsFfmpegFfprobeDenoAnd")}</p>
      </div>
      <div className="render-option-block">
        <div className="storage-panel-heading">
          <Wrench size={28} aria-hidden="true" />
          <div className="status-copy">
            <strong>{t("ui.runtimeCheckGuide")}</strong>
            <span className="muted">{t("ui.missingRuntimesUsuallyMeanBundledFilesWere")}</span>
          </div>
        </div>
      </div>
      {runtime.dependenciesLoading ? <LoadingRow /> : null}
      {runtime.error ? <ErrorPanel error={inWords(t, runtime.error)} onOpenSettings={onOpenSettings} reread={runtime.refresh} /> : null}
      <div className="status-list">
        {toolRows(runtime.dependencies).map((tool) => (
          <div key={tool.name} className="rail-item status-row is-soft" data-testid="runtime-tool">
            <div className="status-copy">
              <strong>{tool.name}</strong>
              <span className="mono muted text-sm">path: {tool.path ?? t("settings.notResolved")}</span>
              <small className="muted">{tool.hint ?? t("settings.bundledRuntime")}</small>
            </div>
            {tool.installed ? (
              <Badge className="bg-chart-4 text-main-foreground">{t("settings.installed")}</Badge>
            ) : (
              <Badge className="bg-chart-3 text-main-foreground">{t("settings.missing")}</Badge>
            )}
          </div>
        ))}
      </div>
    </Card>
  );
}
