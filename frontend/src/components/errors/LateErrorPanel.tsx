import { Suspense, use } from "react";
import { loadPageTexts } from "../../i18n/translations";
import type { ErrorPanel, ErrorPanelProps } from "./ErrorPanel";

// The error panel, the rules it classifies a failure by and the texts it says
// them in are drawn only once something failed, so the start leaves them out:
// the frame fetches them as soon as Home is painted (loadErrorPanel). A
// failure that comes sooner shows its panel once they are there.
type Panel = typeof ErrorPanel;
type PanelLoad = Promise<Panel> & { status?: "pending" | "fulfilled" | "rejected"; value?: Panel; reason?: unknown };

let load: PanelLoad | null = null;

export function loadErrorPanel(): Promise<Panel> {
  if (load) return load;
  const started: PanelLoad = Promise.all([import("./ErrorPanel"), loadPageTexts()]).then(([module]) => module.ErrorPanel);
  // Settled loads carry their state in the form React reads, so a panel whose
  // code is there draws in the same render as the failure.
  started.status = "pending";
  started.then(
    (panel) => {
      started.status = "fulfilled";
      started.value = panel;
    },
    (reason: unknown) => {
      started.status = "rejected";
      started.reason = reason;
      // The next panel asks again.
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
