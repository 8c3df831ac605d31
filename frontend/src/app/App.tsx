import { Suspense, useCallback, useEffect, useRef, useState } from "react";
import { normalizeLanguage } from "../i18n/translations";
import { useI18n } from "../i18n/I18nProvider";
import { Home } from "../pages/Home/Home";
import { invalidateLibraryCache } from "../services/libraryCache";
import type { Job, SessionDetail } from "../services/records";
import { applyTheme, useConfigState } from "../services/useConfigState";
import { AppShell } from "./AppShell";
import { framePollApi, POLL_INTERVAL_MS, runPollTick, type PollMemo } from "./jobPoll";
import { CaptionStudio, Highlights, Library, Processing, scheduleWarmUp, Sessions, Settings } from "./pageModules";
import type { PageKey } from "./pageProps";
import { ACTIVE_JOB_KEY, readActiveJobId, writeStored } from "./storage";

export function App() {
  const { setLanguage } = useI18n();
  const { config } = useConfigState();
  const [page, setPage] = useState<PageKey>("home");
  const [processingJobId, setProcessingJobId] = useState<string | null>(readActiveJobId);
  const [followedJobId, setFollowedJobId] = useState<string | null>(readActiveJobId);
  const [activeJob, setActiveJob] = useState<Job | null>(null);
  const [activeJobs, setActiveJobs] = useState<Job[]>([]);
  const [session, setSession] = useState<SessionDetail | null>(null);
  const [settingsTab, setSettingsTab] = useState<string | null>(null);
  const [librarySessionId, setLibrarySessionId] = useState<string | null>(null);
  const pollMemo = useRef<PollMemo>({ lastRenderKey: "", lastEndedRenderId: "" });
  const languageApplied = useRef(false);

  const navigate = useCallback((next: PageKey) => {
    setPage(next);
    if (next !== "settings") setSettingsTab(null);
  }, []);

  const followJob = useCallback((id: string) => {
    setProcessingJobId(id);
    setFollowedJobId(id);
    writeStored(ACTIVE_JOB_KEY, id);
  }, []);

  const onJobStart = useCallback(
    (id: string) => {
      followJob(id);
      navigate("processing");
    },
    [followJob, navigate],
  );

  const onOpenSettings = useCallback((tab: string) => {
    setSettingsTab(tab);
    setPage("settings");
  }, []);

  const onSessionOpen = useCallback(
    (next: SessionDetail) => {
      setSession(next);
      navigate("highlights");
    },
    [navigate],
  );

  const onOpenLibraryResult = useCallback(
    (sessionId: string) => {
      setLibrarySessionId(sessionId);
      navigate("library");
    },
    [navigate],
  );

  const onConsumedInitialSession = useCallback(() => setLibrarySessionId(null), []);

  const onOpenJob = useCallback(() => {
    if (!activeJob) return;
    setProcessingJobId(activeJob.id);
    navigate("processing");
  }, [activeJob, navigate]);

  const onOpenUpdate = useCallback(() => onOpenSettings("update"), [onOpenSettings]);

  useEffect(() => scheduleWarmUp(), []);

  const uiLanguage = config.ui_language;
  useEffect(() => {
    if (uiLanguage === undefined || uiLanguage === null || languageApplied.current) return;
    languageApplied.current = true;
    setLanguage(normalizeLanguage(uiLanguage));
  }, [uiLanguage, setLanguage]);

  const theme = config.theme;
  useEffect(() => {
    if (theme !== undefined && theme !== null) applyTheme(String(theme));
  }, [theme]);

  useEffect(() => {
    let stopped = false;
    const effects = {
      setActiveJobs,
      follow: (job: Job) => {
        setActiveJob(job);
        followJob(job.id);
      },
      followNone: () => {
        setActiveJob(null);
        setFollowedJobId(null);
        writeStored(ACTIVE_JOB_KEY, null);
      },
      openSession: setSession,
      invalidateLibraryCache,
    };
    const tick = () => void runPollTick(followedJobId, framePollApi, pollMemo.current, effects, () => stopped);
    tick();
    const timer = window.setInterval(tick, POLL_INTERVAL_MS);
    return () => {
      stopped = true;
      window.clearInterval(timer);
    };
  }, [followedJobId, followJob]);

  return (
    <AppShell
      page={page}
      onPageChange={navigate}
      activeJob={activeJob}
      activeJobs={activeJobs}
      onOpenJob={onOpenJob}
      onOpenUpdate={onOpenUpdate}
    >
      <Suspense
        fallback={
          <div className="page-loading-placeholder" role="status">
            Loading workspace…
          </div>
        }
      >
        {page === "home" ? <Home onNavigate={navigate} onJobStart={onJobStart} onOpenSettings={onOpenSettings} /> : null}
        {page === "highlights" ? (
          <Highlights session={session} onNavigate={navigate} onJobStart={onJobStart} onOpenSettings={onOpenSettings} />
        ) : null}
        {page === "processing" ? (
          <Processing
            jobId={processingJobId}
            activeJobs={activeJobs}
            onSelectJob={followJob}
            onJobStart={onJobStart}
            onNavigate={navigate}
            onHighlightsReady={setSession}
            onOpenSettings={onOpenSettings}
            onOpenLibraryResult={onOpenLibraryResult}
          />
        ) : null}
        {page === "sessions" ? (
          <Sessions
            onNavigate={navigate}
            onJobStart={onJobStart}
            onSessionOpen={onSessionOpen}
            onOpenSettings={onOpenSettings}
          />
        ) : null}
        {page === "library" ? (
          <Library
            onNavigate={navigate}
            initialSessionId={librarySessionId}
            onConsumedInitialSession={onConsumedInitialSession}
            onOpenSettings={onOpenSettings}
          />
        ) : null}
        {page === "caption" ? <CaptionStudio onOpenSettings={onOpenSettings} /> : null}
        {page === "settings" ? <Settings initialTab={settingsTab ?? undefined} /> : null}
      </Suspense>
    </AppShell>
  );
}
