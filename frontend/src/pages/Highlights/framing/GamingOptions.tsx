import { Button } from "../../../components/ui";
import { useI18n } from "../../../i18n/I18nProvider";
import { EdgeToggle, ErrorRow, GroupHeading, OptionPicker, ProgressRow, SwapLabel } from "./controls";
import { gamingError, gamingProgress, type FacecamFill, type FacecamPosition, type FacecamSource } from "./framingState";
import type { Framing } from "./useFraming";

export function GamingOptions({ framing, onOpenSettings }: { framing: Framing; onOpenSettings: (tab: string) => void }) {
  const { t } = useI18n();
  const { gaming, gamingActions: act } = framing;
  const manual = gaming.source === "manual";
  const error = gamingError(gaming);
  const frameLoading = gaming.frame.status === "loading";
  const splitLoading = gaming.split.status === "loading";
  const positions = [
    { id: "bottom" as FacecamPosition, label: t("ui.facecamBottom") },
    { id: "top" as FacecamPosition, label: t("ui.facecamTop") },
  ];
  const sources = [
    { id: "auto" as FacecamSource, label: t("ui.facecamAuto"), description: t("ui.facecamAutoHint") },
    { id: "manual" as FacecamSource, label: t("ui.facecamManual"), description: t("ui.facecamManualHint") },
  ];
  const fills = [
    { id: "contain" as FacecamFill, label: t("ui.facecamFillContain") },
    { id: "stretch" as FacecamFill, label: t("ui.facecamFillStretch") },
    { id: "smart_stretch" as FacecamFill, label: t("ui.facecamFillSmartStretch") },
  ];
  return (
    <div className="render-choice-main render-choice-gaming">
      <div className="render-choice-gaming-group render-choice-gaming-position">
        <GroupHeading title={t("ui.facecamPosition")} hint={t("ui.facecamPositionHint")} />
        <EdgeToggle label={t("ui.facecamPosition")} choices={positions} value={gaming.position} onChoose={act.setPosition} />
      </div>
      <div className="render-choice-gaming-group render-choice-gaming-source">
        <GroupHeading title={t("ui.facecamSource")} hint={t("ui.whereYourCameraSitsInTheGameCapture")} />
        <OptionPicker label={t("ui.facecamSource")} choices={sources} isActive={(id) => id === gaming.source} onChoose={act.setSource} pair />
        {manual ? (
          <div className="tight-stack facecam-framing-group">
            <GroupHeading title={t("ui.facecamFraming")} hint={t("ui.facecamFramingHint")} />
            <EdgeToggle label={t("ui.facecamFraming")} choices={fills} value={gaming.fill} onChoose={act.setFill} />
          </div>
        ) : null}
        <div className="facecam-load-row">
          {manual ? (
            <Button type="button" tone="white" disabled={frameLoading} onClick={act.loadFrame}>
              <SwapLabel busy={frameLoading} idle={t("ui.facecamLoadFrame")} working={t("ui.facecamLoadingFrame")} />
            </Button>
          ) : null}
          <Button
            type="button"
            tone="cyan"
            disabled={splitLoading || (manual && (!gaming.frame.image || !gaming.box))}
            onClick={act.runPreview}
          >
            <SwapLabel busy={splitLoading} idle={t("ui.facecamSeePreview")} working={t("ui.facecamGeneratingPreview")} />
          </Button>
          <ProgressRow progress={gamingProgress(gaming)} />
        </div>
        <ErrorRow
          message={error?.message ?? null}
          onRetry={error?.of === "split" ? act.runPreview : act.loadFrame}
          onOpenSettings={onOpenSettings}
        />
      </div>
    </div>
  );
}
