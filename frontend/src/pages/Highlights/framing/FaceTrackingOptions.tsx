import { Button } from "../../../components/ui";
import { useI18n } from "../../../i18n/I18nProvider";
import { EdgeToggle, ErrorRow, GroupHeading, OptionPicker, ProgressRow, SwapLabel } from "./controls";
import { speakerError, speakerProgress, type SpeakerSource, type SwitchMode } from "./framingState";
import type { Framing } from "./useFraming";

export function FaceTrackingOptions({ framing, onOpenSettings }: { framing: Framing; onOpenSettings: (tab: string) => void }) {
  const { t } = useI18n();
  const { speaker, speakerActions: act } = framing;
  const manual = speaker.source === "manual";
  const error = speakerError(speaker);
  const frameLoading = speaker.frame.status === "loading";
  const cropLoading = speaker.crop.status === "loading";
  const switches = [
    { id: "auto" as SwitchMode, label: t("ui.speakerSwitchAuto") },
    { id: "locked" as SwitchMode, label: t("ui.speakerSwitchLocked") },
  ];
  const sources = [
    { id: "auto" as SpeakerSource, label: t("ui.facecamAuto"), description: t("ui.faceTrackingAutoHint") },
    { id: "manual" as SpeakerSource, label: t("ui.facecamManual"), description: t("ui.faceTrackingManualHint") },
  ];
  return (
    <div className="render-choice-main render-choice-gaming render-choice-face-tracking">
      <div className="render-choice-gaming-group render-choice-gaming-position">
        <GroupHeading title={t("ui.speakerBehavior")} hint={t("ui.speakerBehaviorHint")} />
        {manual ? (
          <>
            <EdgeToggle label={t("ui.speakerBehavior")} choices={switches} value={speaker.switchMode} onChoose={act.setSwitchMode} />
            {speaker.switchMode === "locked" && speaker.speakers.length > 0 ? (
              <EdgeToggle
                label={t("ui.speakerLockTarget")}
                choices={speaker.speakers.map((box) => ({ id: box.id as string, label: box.id }))}
                value={speaker.lockedId}
                onChoose={act.setLockedId}
              />
            ) : null}
            {speaker.switchMode === "locked" && speaker.speakers.length === 0 ? (
              <small className="muted">{t("ui.speakerAutoPlaceholderHint")}</small>
            ) : null}
          </>
        ) : (
          <small className="muted">{t("ui.faceTrackingAutoHint")}</small>
        )}
      </div>
      <div className="render-choice-gaming-group render-choice-gaming-source">
        <GroupHeading title={t("ui.faceTrackingSource")} hint={t("ui.faceTrackingSourceHint")} />
        <OptionPicker label={t("ui.faceTrackingSource")} choices={sources} isActive={(id) => id === speaker.source} onChoose={act.setSource} pair />
        {manual ? (
          <>
            <div className="facecam-load-row">
              <Button type="button" tone="white" disabled={frameLoading} onClick={() => act.loadFrame()}>
                <SwapLabel busy={frameLoading} idle={t("ui.facecamLoadFrame")} working={t("ui.facecamLoadingFrame")} />
              </Button>
              <Button
                type="button"
                tone="cyan"
                disabled={cropLoading || !speaker.frame.image || speaker.speakers.length === 0}
                onClick={() => act.runPreview()}
              >
                <SwapLabel busy={cropLoading} idle={t("ui.facecamSeePreview")} working={t("ui.facecamGeneratingPreview")} />
              </Button>
              <ProgressRow progress={speakerProgress(speaker)} />
            </div>
            <ErrorRow
              message={error?.message ?? null}
              onRetry={error?.of === "crop" ? () => act.runPreview() : () => act.loadFrame()}
              onOpenSettings={onOpenSettings}
            />
          </>
        ) : null}
      </div>
    </div>
  );
}
