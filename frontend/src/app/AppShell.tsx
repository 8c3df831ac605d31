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
import {
  lazy,
  Suspense,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from "react";
import { cn } from "../components/ui/cn";
import { useI18n } from "../i18n/I18nProvider";
import { loadPageTexts } from "../i18n/translations";
import type { Job } from "../services/records";
import { JobTracker } from "./JobTracker";
import { PageBoundary } from "./PageBoundary";
import type { PageKey } from "./pageProps";
import { placeTip, restingPointer, shownTip, type RailTip, type TipKey } from "./railTooltip";
import { readSidebarCollapsed, SIDEBAR_COLLAPSED_KEY, writeStored } from "./storage";

// Home is drawn without the update banner: it comes, with its texts, once the
// pages are fetched ahead. A banner that fails to load is simply not shown.
const UpdateBanner = lazy(() =>
  Promise.all([import("../components/update/UpdateBanner"), loadPageTexts()]).then(
    ([module]) => ({ default: module.UpdateBanner }),
    () => ({ default: () => null }),
  ),
);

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

function focusVisible(element: HTMLElement): boolean {
  try {
    return element.matches(":focus-visible");
  } catch {
    return false;
  }
}

export interface AppShellProps {
  page: PageKey;
  // The page the rail marks: the one chosen, which may still be on its way.
  railPage?: PageKey;
  onPageChange: (page: PageKey) => void;
  activeJob: Job | null;
  activeJobs: Job[];
  onOpenJob: () => void;
  onOpenUpdate: () => void;
  // Whether the update banner may load now.
  updateBannerDue?: boolean;
  children?: ReactNode;
}

export function AppShell({ page, railPage = page, onPageChange, activeJob, activeJobs, onOpenJob, onOpenUpdate, updateBannerDue = false, children }: AppShellProps) {
  const { t } = useI18n();
  const [collapsed, setCollapsed] = useState(readSidebarCollapsed);

  useEffect(() => {
    writeStored(SIDEBAR_COLLAPSED_KEY, collapsed ? "1" : "0");
  }, [collapsed]);

  const toggleLabel = t(collapsed ? "ui.expandSidebar" : "ui.collapseSidebar");

  // The labels of the collapsed rail and the toggle's name show in a tooltip
  // the page draws (see railTooltip.ts), not in a `title`.
  const railRef = useRef<HTMLElement>(null);
  const [openTip, setOpenTip] = useState<RailTip | null>(null);
  const tip = shownTip(openTip, { page, railPage, collapsed });
  const tipLabel = tip && (tip.key === "toggle" ? toggleLabel : t(RAIL_ITEMS.find((item) => item.page === tip.key)?.labelKey ?? ""));
  const showTip = (key: TipKey, element: HTMLElement) => {
    const rail = railRef.current;
    if (!rail) return;
    const placed = placeTip(element.getBoundingClientRect(), rail.getBoundingClientRect());
    setOpenTip((open) => (shownTip(open, { page, railPage, collapsed })?.key === key ? open : { key, page, railPage, collapsed, ...placed }));
  };
  const hideTip = (key: TipKey) => setOpenTip((open) => (open?.key === key ? null : open));
  // Every pointer event is noted before the page's handlers run; a new page
  // takes the pointer's place as it comes (before the engine repeats events there).
  const [pointer] = useState(restingPointer);
  useEffect(() => {
    const note = (event: PointerEvent) => pointer.seen(event.screenX, event.screenY, event.timeStamp);
    const events = ["pointerover", "pointerout", "pointermove"] as const;
    for (const name of events) window.addEventListener(name, note, { capture: true, passive: true });
    return () => {
      for (const name of events) window.removeEventListener(name, note, { capture: true });
    };
  }, [pointer]);
  useLayoutEffect(() => pointer.pageChanged(), [pointer, page, railPage]);
  const onPointer = (key: TipKey) => (event: ReactPointerEvent<HTMLElement>) => {
    if (event.pointerType !== "touch" && pointer.opens(event.screenX, event.screenY)) showTip(key, event.currentTarget);
  };
  const tipHandlers = (key: TipKey, when = true) =>
    when
      ? {
          onPointerEnter: onPointer(key),
          onPointerMove: onPointer(key),
          onPointerLeave: () => hideTip(key),
          // Focus by keyboard only: a click's focus comes after the press that put it away.
          onFocus: (event: { currentTarget: HTMLElement }) => focusVisible(event.currentTarget) && showTip(key, event.currentTarget),
          onBlur: () => hideTip(key),
        }
      : {};

  // As the toolkit's tooltips: a press, a key, a resize or a scroll that
  // moves the rail (the window's or the rail's own, not a list's in the page)
  // puts it away.
  const tipShown = tip !== null;
  useEffect(() => {
    if (!tipShown) return;
    const close = () => setOpenTip(null);
    const scrolled = (event: Event) => {
      if (event.target === document || event.target === railRef.current) close();
    };
    const events = ["pointerdown", "keydown", "resize"] as const;
    for (const name of events) window.addEventListener(name, close, true);
    window.addEventListener("scroll", scrolled, true);
    return () => {
      for (const name of events) window.removeEventListener(name, close, true);
      window.removeEventListener("scroll", scrolled, true);
    };
  }, [tipShown]);

  return (
    <main className={cn("app-shell", collapsed && "rail-collapsed")} data-testid="app-root">
      <aside ref={railRef} className="rail" role="navigation" aria-label={t("ui.mainNavigation")}>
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
            {...tipHandlers("toggle")}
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
                {...tipHandlers(itemPage, collapsed)}
                onClick={() => onPageChange(itemPage)}
              >
                {icon(current)}
                <span className="rail-item-label">{label}</span>
              </button>
            );
          })}
        </div>
        {updateBannerDue ? (
          <Suspense fallback={null}>
            <UpdateBanner onOpenSettings={onOpenUpdate} collapsed={collapsed} />
          </Suspense>
        ) : null}
      </aside>
      {tip && (
        // The element's own name already says it; read once, not twice.
        <div className="rail-tooltip" data-side={tip.side} style={{ left: tip.left, top: tip.top }} aria-hidden="true">
          {tipLabel}
        </div>
      )}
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
