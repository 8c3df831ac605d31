import { lazy, Suspense, useEffect, useState } from "react";
import { I18nProvider } from "../i18n/I18nProvider";
import { loadPageTexts } from "../i18n/translations";
import { UPDATE_HELPER_FRAGMENT } from "../services/installUpdate";
import { ConfigProvider } from "../services/useConfigState";
import { App } from "./App";
import { DesktopPreview } from "./DesktopPreview";

export const LOGIN_VIEWER_PATH = "/youtube-login";
export const DESKTOP_PREVIEW_QUERY =
  "(min-width: 980px) and (max-width: 1179px) and (hover: none) and (pointer: coarse) and (max-aspect-ratio: 3 / 5)";

// The update helper is its own window: its view, and the texts beyond the
// start's that it shows, never load with Home.
const UpdateHelperView = lazy(() =>
  Promise.all([import("../components/update/UpdateHelperView"), loadPageTexts()]).then(([m]) => ({ default: m.UpdateHelperView })),
);

const YouTubeLoginViewer = lazy(() =>
  import("../pages/YouTubeLoginViewer/YouTubeLoginViewer").then((m) => ({ default: m.YouTubeLoginViewer })),
);

// The login viewer is a separate document opened in a browser tab; its path
// never changes during the page's life.
const isLoginViewer = window.location.pathname === LOGIN_VIEWER_PATH;

function isTopWindow(): boolean {
  try {
    return window.top === window.self;
  } catch {
    return false;
  }
}

function useUpdateHelperFragment(): boolean {
  const [matches, setMatches] = useState(() => window.location.hash === UPDATE_HELPER_FRAGMENT);
  useEffect(() => {
    const update = () => setMatches(window.location.hash === UPDATE_HELPER_FRAGMENT);
    window.addEventListener("hashchange", update);
    update();
    return () => window.removeEventListener("hashchange", update);
  }, []);
  return matches;
}

function useDesktopPreview(): boolean {
  const [query] = useState(() =>
    isTopWindow() && typeof window.matchMedia === "function" ? window.matchMedia(DESKTOP_PREVIEW_QUERY) : null,
  );
  const [matches, setMatches] = useState(() => query?.matches ?? false);
  useEffect(() => {
    if (!query) return;
    const update = () => setMatches(query.matches);
    query.addEventListener?.("change", update);
    update();
    return () => query.removeEventListener?.("change", update);
  }, [query]);
  return matches;
}

export function Root() {
  if (isLoginViewer) {
    return (
      <Suspense fallback={<div style={{ padding: 24 }}>Loading secure YouTube login...</div>}>
        <YouTubeLoginViewer />
      </Suspense>
    );
  }
  return <DocumentRoot />;
}

function DocumentRoot() {
  const updateHelper = useUpdateHelperFragment();
  const desktopPreview = useDesktopPreview();
  if (updateHelper) {
    return (
      <I18nProvider>
        <Suspense fallback={null}>
          <UpdateHelperView />
        </Suspense>
      </I18nProvider>
    );
  }
  if (desktopPreview) return <DesktopPreview />;
  return (
    <I18nProvider>
      <ConfigProvider>
        <App />
      </ConfigProvider>
    </I18nProvider>
  );
}
