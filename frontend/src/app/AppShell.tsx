import {
  CaretDoubleLeft,
  CaretDoubleRight,
  FilmSlate,
  GearSix,
  House,
  ListChecks,
  SquaresFour,
  Subtitles,
} from "@phosphor-icons/react";
import { useEffect, useState, type ReactNode } from "react";
import { UpdateBanner } from "../components/update/UpdateBanner";
import { cn } from "../components/ui/cn";
import { useI18n } from "../i18n/I18nProvider";
import type { Job } from "../services/records";
import { JobTracker } from "./JobTracker";
import { PageBoundary } from "./PageBoundary";
import type { PageKey } from "./pageProps";
import { readSidebarCollapsed, SIDEBAR_COLLAPSED_KEY, writeStored } from "./storage";

export const PAGE_TITLE_KEYS: Record<PageKey, string> = {
  home: "ui.clipWorkflow",
  highlights: "ui.selectHighlights",
  processing: "ui.processing",
  sessions: "nav.sessions",
  library: "ui.clipLibrary",
  caption: "nav.captionStudio",
  settings: "nav.settings",
};

// Each rail icon is drawn by its own tag, so the build keeps only the two
// weights the rail uses (filled for the current page) for each of them.
const RAIL_ITEMS: ReadonlyArray<{ page: PageKey; labelKey: string; icon: (current: boolean) => ReactNode }> = [
  { page: "home", labelKey: "nav.home", icon: (current) => <House size={22} weight={current ? "fill" : "regular"} aria-hidden="true" /> },
  { page: "sessions", labelKey: "nav.sessions", icon: (current) => <SquaresFour size={22} weight={current ? "fill" : "regular"} aria-hidden="true" /> },
  { page: "library", labelKey: "nav.library", icon: (current) => <ListChecks size={22} weight={current ? "fill" : "regular"} aria-hidden="true" /> },
  { page: "caption", labelKey: "nav.captionStudio", icon: (current) => <Subtitles size={22} weight={current ? "fill" : "regular"} aria-hidden="true" /> },
  { page: "settings", labelKey: "nav.settings", icon: (current) => <GearSix size={22} weight={current ? "fill" : "regular"} aria-hidden="true" /> },
];

export interface AppShellProps {
  page: PageKey;
  // The page the rail marks: the one chosen, which may still be on its way.
  railPage?: PageKey;
  onPageChange: (page: PageKey) => void;
  activeJob: Job | null;
  activeJobs: Job[];
  onOpenJob: () => void;
  onOpenUpdate: () => void;
  children?: ReactNode;
}

export function AppShell({ page, railPage = page, onPageChange, activeJob, activeJobs, onOpenJob, onOpenUpdate, children }: AppShellProps) {
  const { t } = useI18n();
  const [collapsed, setCollapsed] = useState(readSidebarCollapsed);

  useEffect(() => {
    writeStored(SIDEBAR_COLLAPSED_KEY, collapsed ? "1" : "0");
  }, [collapsed]);

  const toggleLabel = t(collapsed ? "ui.expandSidebar" : "ui.collapseSidebar");

  return (
    <main className={cn("app-shell", collapsed && "rail-collapsed")} data-testid="app-root">
      <aside className="rail" role="navigation" aria-label={t("ui.mainNavigation")}>
        <div className="rail-header">
          <div className="rail-title">
            <img className="rail-logo" src="/quorvel-logo.png" alt="" width={34} height={34} />
            <span className="rail-brand-text">Quorvel</span>
          </div>
          <button
            type="button"
            className="rail-toggle"
            aria-expanded={!collapsed}
            aria-label={toggleLabel}
            title={toggleLabel}
            onClick={() => setCollapsed((value) => !value)}
          >
            {collapsed ? (
              <CaretDoubleRight size={18} weight="bold" aria-hidden="true" />
            ) : (
              <CaretDoubleLeft size={18} weight="bold" aria-hidden="true" />
            )}
          </button>
        </div>
        <div className="rail-nav">
          {RAIL_ITEMS.map(({ page: itemPage, labelKey, icon }) => {
            const current = itemPage === railPage;
            const label = t(labelKey);
            return (
              <button
                key={itemPage}
                type="button"
                className={cn("rail-item", current && "active")}
                aria-current={current ? "page" : undefined}
                title={collapsed ? label : undefined}
                onClick={() => onPageChange(itemPage)}
              >
                {icon(current)}
                <span className="rail-item-label">{label}</span>
              </button>
            );
          })}
        </div>
        <UpdateBanner onOpenSettings={onOpenUpdate} collapsed={collapsed} />
      </aside>
      <section className="workspace">
        <header className="topbar">
          <div className="topbar-title">
            <FilmSlate size={30} aria-hidden="true" />
            <h1 className="font-heading">{t(PAGE_TITLE_KEYS[page])}</h1>
          </div>
          <PageBoundary resetKey={activeJob?.id ?? ""} onBack={() => {}} backLabel={t("ui.retry")}>
            <JobTracker activeJob={activeJob} activeJobs={activeJobs} onOpenJob={onOpenJob} />
          </PageBoundary>
        </header>
        <div className={cn("page", page === "caption" && "editor-page")}>{children}</div>
      </section>
    </main>
  );
}
