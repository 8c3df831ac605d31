import { Rocket } from "@phosphor-icons/react";
import { useEffect, useState } from "react";
import { useI18n } from "../../i18n/I18nProvider";
import { boundedText, SHOWN_MESSAGE_CHARS } from "../../services/boundedText";
import { updateHelperStatus, type HelperStatus } from "../../services/installUpdate";
import { pollEvery } from "../../services/pollEvery";

export const HELPER_POLL_MS = 700;

export function helperPhaseKey(phase: string): string {
  switch (phase) {
    case "checking":
      return "ui.updateHealthChecking";
    case "installed":
      return "ui.updateHelperInstalled";
    case "failed":
      return "ui.updateHelperFailed";
    default:
      return "ui.updateApplying";
  }
}

const isFinished = (phase: string) => phase === "installed" || phase === "failed";

// The shell's answer; one without a phase in text is no news (null), and a
// message that is not text is read as none.
function readHelperStatus(answer: unknown): HelperStatus | null {
  const { phase, message } = (answer !== null && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
  if (typeof phase !== "string") return null;
  return { phase, message: typeof message === "string" ? boundedText(message, SHOWN_MESSAGE_CHARS) : "" };
}

export function UpdateHelperView() {
  const { t } = useI18n();
  const [status, setStatus] = useState<HelperStatus | null>(null);

  // Asked every 700 ms, whatever an earlier answer still waits for; only
  // the newest answer lands.
  useEffect(() => {
    const poller = pollEvery(async (tick) => {
      const read = readHelperStatus(await updateHelperStatus());
      if (read === null || !tick.land()) return;
      setStatus(read);
      if (isFinished(read.phase)) poller.stop();
    }, HELPER_POLL_MS);
    return () => poller.stop();
  }, []);

  const phase = status?.phase ?? "preparing";
  const text = t(helperPhaseKey(phase));
  return (
    <main className="flex min-h-[var(--vh-stable)] items-center justify-center bg-main p-6" data-testid="update-helper">
      <div className="grid w-full max-w-md gap-4 rounded-base border-2 border-border bg-secondary-background p-6 shadow-shadow">
        <div className="flex items-center gap-3">
          <Rocket size={26} weight="bold" aria-hidden="true" />
          <strong className="font-heading text-lg">{t("ui.updateInstallingTitle")}</strong>
        </div>
        {isFinished(phase) ? null : (
          <div className="update-installing-bar" role="progressbar" aria-valuetext={text}>
            <span />
          </div>
        )}
        <p className="muted" title={status?.message || undefined}>
          {text}
        </p>
      </div>
    </main>
  );
}
