import { Suspense, use } from "react";
import { loadPageTexts } from "../../i18n/translations";
import { trackedLoad, type TrackedLoad } from "../../services/trackedLoad";
import type { ErrorPanel, ErrorPanelProps } from "./ErrorPanel";

// The error panel, the rules it classifies a failure by and the texts it says
// them in are drawn only once something failed, so the start leaves them out:
// the frame fetches them as soon as Home is painted (loadErrorPanel). A
// failure that comes sooner shows its panel once they are there.
type Panel = typeof ErrorPanel;

let load: TrackedLoad<Panel> | null = null;

export function loadErrorPanel(): Promise<Panel> {
  if (load) return load;
  // Settled, it is drawn in the same render as the failure.
  const started = trackedLoad(
    Promise.all([import("./ErrorPanel"), loadPageTexts()]).then(([module]) => module.ErrorPanel),
    // The next panel asks again.
    () => {
      if (load === started) load = null;
    },
  );
  load = started;
  return started;
}

function LoadedPanel(props: ErrorPanelProps) {
  const Loaded = use(loadErrorPanel());
  return <Loaded {...props} />;
}

export function LateErrorPanel(props: ErrorPanelProps) {
  return (
    <Suspense fallback={null}>
      <LoadedPanel {...props} />
    </Suspense>
  );
}
