import { Alert } from "../components/errors/Alert";
import { classifyError } from "../components/errors/classifyError";
import { Button } from "../components/ui/Button";
import { useI18n } from "../i18n/I18nProvider";
import { inWords, type Translate } from "../i18n/message";
import { backendReach } from "./backendReach";
import { isDesktopShell } from "./shellBridge";
import type { SaveFeedback, SaveToastProps } from "./useConfigState";

// A failure text of the backend's own reads as its class describes it: the
// title and body of a known class, else the text itself.
function describedFailure(t: Translate, text: string): string {
  const found = classifyError(text, { backend: backendReach() });
  if (found.kind === "plain") return found.raw ?? "";
  // A toast offers no restart.
  const bodyKey = found.kind === "network" ? "error.networkBodyNoRestart" : found.bodyKey;
  return [found.titleKey, bodyKey]
    .filter((key): key is string => key !== null)
    .map((key) => t(key))
    .join(" ");
}

function feedbackText(t: Translate, feedback: SaveFeedback): string {
  if (feedback.tone !== "danger") return inWords(t, feedback.message);
  const sentence = "key" in feedback.message ? inWords(t, feedback.message) : describedFailure(t, feedback.message.text);
  return `${t("ui.saveFailed")}: ${sentence}`;
}

// A save being checked has no end to dismiss: it offers to read now instead.
export function ConfigSaveToast({ feedback, onDismiss, onChangeFolder, onCheckNow }: SaveToastProps) {
  const { t } = useI18n();
  return (
    <div className="config-save-toast" aria-live="polite">
      <Alert tone={feedback.tone} onDismiss={feedback.checking ? undefined : onDismiss}>
        <div className="config-save-toast-body">
          <span>{feedbackText(t, feedback)}</span>
          {feedback.checking ? (
            <Button tone="white" className="config-save-toast-action" onClick={onCheckNow}>
              {t("ui.checkNow")}
            </Button>
          ) : null}
          {feedback.sticky && isDesktopShell() ? (
            <Button tone="white" className="config-save-toast-action" onClick={onChangeFolder}>
              {t("ui.changeFolder")}
            </Button>
          ) : null}
        </div>
      </Alert>
    </div>
  );
}
