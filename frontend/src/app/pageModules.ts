import { createElement, use, type ComponentType } from "react";
import { loadErrorPanel } from "../components/errors/LateErrorPanel";
import { loadSelectMachinery } from "../components/ui/Select";
import { loadPageTexts } from "../i18n/translations";
import { trackedLoad, type TrackedLoad } from "../services/trackedLoad";
import type {
  CaptionStudioProps,
  HighlightsProps,
  LibraryProps,
  PageKey,
  ProcessingProps,
  SessionsProps,
  SettingsProps,
} from "./pageProps";

// What the frame may find in a page module besides the page: a function that
// starts the page's first reads, called with the props the page is about to
// get, as soon as the module is there and before the page renders. The page's
// own first call then takes that answer (see warmGet in the client).
export interface PageModuleHooks<P> {
  prefetchPageData?: (props: P) => void;
}

// Each page but Home is its own module, with its own stylesheet (app/pages);
// the texts beyond the start's come in one table shared by all pages.
const importers = {
  Highlights: () => import("./pages/Highlights"),
  Library: () => import("./pages/Library"),
  Processing: () => import("./pages/Processing"),
  Sessions: () => import("./pages/Sessions"),
  Settings: () => import("./pages/Settings"),
  CaptionStudio: () => import("./pages/CaptionStudio"),
};

export type PageModuleName = keyof typeof importers;
type PageModule = Record<string, unknown> & PageModuleHooks<never>;

const loads = new Map<PageModuleName, TrackedLoad<PageModule>>();

// A page whose module has arrived renders at once (see trackedLoad), also
// outside a transition, where a fallback would show for its minimum time.
export function loadPageModule(name: PageModuleName): TrackedLoad<PageModule> {
  const known = loads.get(name);
  if (known) return known;
  const load = trackedLoad(
    Promise.all([importers[name](), loadPageTexts()]).then(([module]) => module as PageModule),
    // The next visit fetches again.
    () => {
      if (loads.get(name) === load) loads.delete(name);
    },
  );
  loads.set(name, load);
  return load;
}

const MODULE_OF_PAGE: Record<Exclude<PageKey, "home">, PageModuleName> = {
  highlights: "Highlights",
  library: "Library",
  processing: "Processing",
  sessions: "Sessions",
  settings: "Settings",
  caption: "CaptionStudio",
};

// Called when a page is chosen: its module (usually warm already) and its
// first reads start together, before the page is rendered.
export function preparePage(page: PageKey, props: object): void {
  if (page === "home") return;
  const load = loadPageModule(MODULE_OF_PAGE[page]);
  const start = (module: PageModule) => {
    try {
      (module.prefetchPageData as ((props: object) => void) | undefined)?.(props);
    } catch {
      // The page asks for itself when it mounts.
    }
  };
  if (load.status === "fulfilled" && load.value) start(load.value);
  else load.then(start, () => {});
}

export const WARM_UP_ORDER = ["Highlights", "Library", "Processing", "Sessions", "Settings", "CaptionStudio"] as const;
export const WARM_UP_IDLE_TIMEOUT_MS = 2_500;

export function warmUpPages(): void {
  for (const name of WARM_UP_ORDER) void loadPageModule(name).catch(() => {});
  void loadSelectMachinery().catch(() => {});
}

// Home can fail at any moment, so its error panel is fetched as soon as it
// has been painted, without waiting for the page to be idle.
export function warmUpErrorPanel(): void {
  void loadErrorPanel().catch(() => {});
}

// Once what was just drawn has been painted, fetches what it may need at any
// moment, and starts the warm-up when the page is idle; answers the cancel.
export function scheduleWarmUp(warm: () => void = warmUpPages, painted: () => void = warmUpErrorPanel): () => void {
  let idleHandle: number | null = null;
  let timer: number | undefined;
  const frame = window.requestAnimationFrame(() => {
    // A task queued from a frame callback runs after that frame's paint.
    timer = window.setTimeout(() => {
      painted();
      if (typeof window.requestIdleCallback === "function") {
        idleHandle = window.requestIdleCallback(
          () => {
            idleHandle = null;
            warm();
          },
          { timeout: WARM_UP_IDLE_TIMEOUT_MS },
        );
      } else {
        warm();
      }
    }, 0);
  });
  return () => {
    window.cancelAnimationFrame(frame);
    window.clearTimeout(timer);
    if (idleHandle !== null && typeof window.cancelIdleCallback === "function") window.cancelIdleCallback(idleHandle);
  };
}

function pageComponent<P extends object>(name: PageModuleName, exportName: string): ComponentType<P> {
  function Page(props: P) {
    const module = use(loadPageModule(name) as Promise<PageModule>);
    return createElement(module[exportName] as ComponentType<P>, props);
  }
  Page.displayName = `Page(${exportName})`;
  return Page;
}

export const Highlights = pageComponent<HighlightsProps>("Highlights", "Highlights");
export const Library = pageComponent<LibraryProps>("Library", "Library");
export const Processing = pageComponent<ProcessingProps>("Processing", "Processing");
export const Sessions = pageComponent<SessionsProps>("Sessions", "Sessions");
export const Settings = pageComponent<SettingsProps>("Settings", "Settings");
export const CaptionStudio = pageComponent<CaptionStudioProps>("CaptionStudio", "CaptionStudio");
