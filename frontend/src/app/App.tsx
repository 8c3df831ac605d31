import { Suspense, useCallback, useEffect, useLayoutEffect, useMemo, useOptimistic, useRef, useState, useTransition } from "react";
import { normalizeLanguage } from "../i18n/translations";
import { useI18n } from "../i18n/I18nProvider";
import { Home } from "../pages/Home/Home";
import { invalidateLibraryCache, subscribeDeletions } from "../services/libraryCache";
import { pollEvery } from "../services/pollEvery";
import { sessionIdFromDir, type Job, type SessionDetail } from "../services/records";
import { textOf } from "../services/readers";
import { hearActiveJobs } from "../services/startsUnderWay";
import { applyStoredTheme, useConfigState } from "../services/useConfigState";
import { AppShell } from "./AppShell";
import { framePollApi, POLL_INTERVAL_MS, runPollTick, type PollMemo } from "./jobPoll";
import { PageBoundary } from "./PageBoundary";
import { CaptionStudio, Highlights, Library, preparePage, Processing, scheduleWarmUp, Sessions, Settings, warmUpPages } from "./pageModules";
import type { PageKey } from "./pageProps";
import { createPageVisits, landAnswer } from "./pageVisits";
import { ACTIVE_JOB_KEY, readActiveJobId, writeStored } from "./storage";

export function App() {
  const { adoptConfiguredLanguage, t } = useI18n();
  const { config } = useConfigState();
  const [page, setPage] = useState<PageKey>("home");
  // The rail shows the chosen page at once; the page area changes when the
  // page is ready, without a loading flash for a module that is already
  // there.
  const [railPage, setRailPage] = useOptimistic(page);
  const [, startTransition] = useTransition();
  const [processingJobId, setProcessingJobId] = useState<string | null>(readActiveJobId);
  const [followedJobId, setFollowedJobId] = useState<string | null>(readActiveJobId);
  // The followed job as soon as it changes, before its state lands: a poll
  // asked for the job followed before drops what it learns afterwards, or a
  // late tick would follow that job again over a job just started.
  const followed = useRef(followedJobId);
  const [activeJob, setActiveJob] = useState<Job | null>(null);
  const [activeJobs, setActiveJobs] = useState<Job[]>([]);
  // The list as it stands at a click, for the page's first reads.
  const activeJobsNow = useRef(activeJobs);
  activeJobsNow.current = activeJobs;
  const [session, setSession] = useState<SessionDetail | null>(null);
  const [settingsTab, setSettingsTab] = useState<{ key: string; request: number } | null>(null);
  const [librarySessionId, setLibrarySessionId] = useState<string | null>(null);
  const pollMemo = useRef<PollMemo>({ lastRenderKey: "", lastEndedRenderId: "" });
  const languageApplied = useRef(false);
  // The job the processing page will get, known before its state lands, so
  // its first read can start with the click.
  const processingJob = useRef(processingJobId);
  // Known at the click, before the page it asks for is drawn: an answer that
  // lands meanwhile already finds the user gone.
  const [visits] = useState(() => createPageVisits("home"));
  const [visit, setVisit] = useState(() => visits.current());

  const goTo = useCallback((next: PageKey, settingsTabChoice: string | null) => {
    preparePage(next, next === "processing" ? { jobId: processingJob.current, activeJobs: activeJobsNow.current } : {});
    const entered = visits.enter(next);
    startTransition(() => {
      setVisit(entered);
      setRailPage(next);
      setPage(next);
      // Each request counts, so an open Settings page follows a new one.
      setSettingsTab((current) =>
        next !== "settings"
          ? null
          : settingsTabChoice === null
            ? current
            : { key: settingsTabChoice, request: (current?.request ?? 0) + 1 },
      );
    });
  }, [setRailPage, visits]);

  const navigate = useCallback((next: PageKey) => goTo(next, null), [goTo]);

  const followJob = useCallback((id: string) => {
    processingJob.current = id;
    setProcessingJobId(id);
    followed.current = id;
    setFollowedJobId(id);
    writeStored(ACTIVE_JOB_KEY, id);
  }, []);

  const onOpenSettings = useCallback((tab: string) => goTo("settings", tab), [goTo]);

  // The callbacks a page calls with an answer it waited for, bound to the
  // visit that shows the page: the answer moves the user only while they are
  // still there.
  const { onJobStart, onSessionOpen, onOpenLibraryResult } = useMemo(
    () => ({
      onJobStart: (id: string) => {
        landAnswer(visits, visit, { kept: () => followJob(id), moves: () => navigate("processing") });
      },
      onSessionOpen: (next: SessionDetail) => {
        landAnswer(visits, visit, {
          moves: () => {
            setSession(next);
            navigate("highlights");
          },
        });
      },
      onOpenLibraryResult: (sessionId: string) => {
        landAnswer(visits, visit, {
          moves: () => {
            setLibrarySessionId(sessionId);
            navigate("library");
          },
        });
      },
    }),
    [visits, visit, followJob, navigate],
  );

  const onConsumedInitialSession = useCallback(() => setLibrarySessionId(null), []);

  const onOpenJob = useCallback(() => {
    if (!activeJob) return;
    processingJob.current = activeJob.id;
    setProcessingJobId(activeJob.id);
    navigate("processing");
  }, [activeJob, navigate]);

  const onOpenUpdate = useCallback(() => onOpenSettings("update"), [onOpenSettings]);

  // The other pages' modules are fetched ahead once Home has been shown, so
  // nothing competes with what Home needs to draw first.
  const warmUp = useRef<"waiting" | (() => void)>("waiting");
  const [updateBannerDue, setUpdateBannerDue] = useState(false);
  const onHomeShown = useCallback(() => {
    if (warmUp.current !== "waiting") return;
    warmUp.current = scheduleWarmUp(() => {
      warmUpPages();
      setUpdateBannerDue(true);
    });
  }, []);
  useEffect(
    () => () => {
      if (warmUp.current !== "waiting") warmUp.current();
    },
    [],
  );
  // The review of a session deleted elsewhere has nothing left to render.
  useEffect(
    () =>
      subscribeDeletions((deleted) => {
        if (deleted.kind !== "session") return;
        setSession((held) => (held !== null && sessionIdFromDir(textOf(held.session_dir) ?? "") === deleted.id ? null : held));
      }),
    [],
  );

  // A page starts at its top, whatever the previous one was scrolled to. The
  // scroll waits for the frame's own layout (scrolling in the commit would lay
  // out the new page twice), and nothing is reset when nothing scrolled.
  const shownPage = useRef(page);
  const scrolled = useRef(false);
  useEffect(() => {
    const note = () => {
      scrolled.current = true;
    };
    document.addEventListener("scroll", note, { capture: true, passive: true });
    return () => document.removeEventListener("scroll", note, { capture: true });
  }, []);
  useLayoutEffect(() => {
    if (shownPage.current === page) return;
    shownPage.current = page;
    if (!scrolled.current) return;
    const frame = requestAnimationFrame(() => {
      scrolled.current = false;
      window.scrollTo(0, 0);
      for (const area of document.querySelectorAll(".page")) area.scrollTop = 0;
    });
    return () => cancelAnimationFrame(frame);
  }, [page]);

  const backHome = useCallback(() => navigate("home"), [navigate]);

  // A value that does not read as text counts as not given, as if the
  // backend had left it out.
  const uiLanguage = textOf(config.ui_language);
  useEffect(() => {
    if (uiLanguage === undefined || languageApplied.current) return;
    languageApplied.current = true;
    adoptConfiguredLanguage(normalizeLanguage(uiLanguage));
  }, [uiLanguage, adoptConfiguredLanguage]);

  const theme = textOf(config.theme);
  useEffect(() => {
    if (theme !== undefined) applyStoredTheme(theme);
  }, [theme]);

  useEffect(() => {
    let stopped = false;
    const effects = {
      setActiveJobs: (jobs: Job[]) => {
        setActiveJobs(jobs);
        // A start whose answer was lost may find its job here first.
        hearActiveJobs(jobs);
      },
      follow: (job: Job) => {
        setActiveJob(job);
        followJob(job.id);
      },
      followNone: () => {
        setActiveJob(null);
        followed.current = null;
        setFollowedJobId(null);
        writeStored(ACTIVE_JOB_KEY, null);
      },
      openSession: setSession,
      invalidateLibraryCache,
    };
    const isStopped = () => stopped || followed.current !== followedJobId;
    const poller = pollEvery((tick) => runPollTick(followedJobId, framePollApi, pollMemo.current, effects, isStopped, tick), POLL_INTERVAL_MS);
    return () => {
      stopped = true;
      poller.stop();
    };
  }, [followedJobId, followJob]);

  return (
    <AppShell
      page={page}
      railPage={railPage}
      onPageChange={navigate}
      activeJob={activeJob}
      activeJobs={activeJobs}
      onOpenJob={onOpenJob}
      onOpenUpdate={onOpenUpdate}
      updateBannerDue={updateBannerDue}
    >
      <PageBoundary resetKey={page} onBack={backHome} backLabel={t("ui.backToHome")}>
        <Suspense
          fallback={
            <div className="page-loading-placeholder" role="status">
              Loading workspace…
            </div>
          }
        >
          {page === "home" ? (
            <Home
              onNavigate={navigate}
              onJobStart={onJobStart}
              onSessionOpen={onSessionOpen}
              onOpenLibraryResult={onOpenLibraryResult}
              onOpenSettings={onOpenSettings}
              onShown={onHomeShown}
            />
          ) : null}
          {page === "highlights" ? (
            <Highlights
              session={session}
              onNavigate={navigate}
              onJobStart={onJobStart}
              onOpenLibraryResult={onOpenLibraryResult}
              onOpenSettings={onOpenSettings}
            />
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
          {page === "settings" ? <Settings initialTab={settingsTab?.key} tabRequest={settingsTab?.request} /> : null}
        </Suspense>
      </PageBoundary>
    </AppShell>
  );
}
