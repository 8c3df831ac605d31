import { lazy } from "react";

// Each page but Home is its own module, fetched the first time it is shown or
// when the warm-up reaches it; both go through the same loader so a module
// is fetched once.
export const pageLoaders = {
  Highlights: () => import("../pages/Highlights/Highlights"),
  Library: () => import("../pages/Library/Library"),
  Processing: () => import("../pages/Processing/Processing"),
  Sessions: () => import("../pages/Sessions/Sessions"),
  Settings: () => import("../pages/Settings/Settings"),
  CaptionStudio: () => import("../pages/CaptionStudio/CaptionStudio"),
};

export const WARM_UP_ORDER = ["Highlights", "Library", "Processing", "Sessions", "Settings", "CaptionStudio"] as const;
export const WARM_UP_DELAY_MS = 1_200;
export const WARM_UP_IDLE_TIMEOUT_MS = 2_500;

export function warmUpPages(): void {
  for (const name of WARM_UP_ORDER) void pageLoaders[name]().catch(() => {});
}

// Starts the warm-up once the first render has settled; answers the cancel.
export function scheduleWarmUp(warm: () => void = warmUpPages): () => void {
  let idleHandle: number | null = null;
  const timer = window.setTimeout(() => {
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
  }, WARM_UP_DELAY_MS);
  return () => {
    window.clearTimeout(timer);
    if (idleHandle !== null && typeof window.cancelIdleCallback === "function") window.cancelIdleCallback(idleHandle);
  };
}

export const Highlights = lazy(() => pageLoaders.Highlights().then((m) => ({ default: m.Highlights })));
export const Library = lazy(() => pageLoaders.Library().then((m) => ({ default: m.Library })));
export const Processing = lazy(() => pageLoaders.Processing().then((m) => ({ default: m.Processing })));
export const Sessions = lazy(() => pageLoaders.Sessions().then((m) => ({ default: m.Sessions })));
export const Settings = lazy(() => pageLoaders.Settings().then((m) => ({ default: m.Settings })));
export const CaptionStudio = lazy(() => pageLoaders.CaptionStudio().then((m) => ({ default: m.CaptionStudio })));
