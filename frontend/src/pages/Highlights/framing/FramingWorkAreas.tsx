import { Alert } from "../../../components/errors/Alert";
import { Badge, Button, Card } from "../../../components/ui";
import { SHOWN_LIST_ITEMS } from "../../../services/boundedText";
import { highlightTitle } from "../../../services/records";
import { useI18n } from "../../../i18n/I18nProvider";
import { PreviewFrame, SwapLabel } from "./controls";
import { FacecamPicker } from "./FacecamPicker";
import { fillLabelKey, isCropStale, isSplitStale, positionLabelKey, speakerClipIndex } from "./framingState";
import { SpeakerPicker } from "./SpeakerPicker";
import type { Framing } from "./useFraming";

function SplitPreviewHeading({ framing, automatic }: { framing: Framing; automatic: boolean }) {
  const { t } = useI18n();
  const { split } = framing.gaming;
  const info = split.info;
  return (
    <div className="tight-stack">
      <strong>{t("ui.facecamPreviewTitle")}</strong>
      <small className="muted">{t("ui.facecamPreviewHint")}</small>
      <div className="cluster" style={{ gap: 8 }}>
        {split.label ? <Badge>{split.label}</Badge> : null}
        {info ? (
          <Badge>
            {automatic ? t("ui.facecamAuto") : t(fillLabelKey(info))} · {t(positionLabelKey(info))}
          </Badge>
        ) : null}
      </div>
    </div>
  );
}

function GamingAreas({ framing }: { framing: Framing }) {
  const { t } = useI18n();
  const { gaming, gamingActions: act, areas } = framing;
  const stale = isSplitStale(gaming, framing.basis) ? <Alert tone="warning">{t("ui.facecamPreviewStale")}</Alert> : null;
  const splitLoading = gaming.split.status === "loading";
  const previewAlt = t("ui.facecamPreviewTitle");

  if (gaming.source === "manual") {
    if (!gaming.frame.image) return null;
    return (
      <Card className="stack" ref={areas.manualAreaRef}>
        <div className="facecam-manual-workspace">
          <FacecamPicker
            frameUrl={gaming.frame.image}
            box={gaming.box}
            onChange={act.setBox}
            title={t("ui.facecamDrawTitle")}
            hint={t("ui.facecamDrawHint")}
            emptyLabel={t("ui.facecamDrawEmpty")}
            boxLabel={t("ui.facecamBoxSet")}
            clearLabel={t("ui.facecamClearBox")}
            reloadLabel={t("ui.facecamReloadFrame")}
            onReload={act.anotherFrameManual}
            sourceLabel={gaming.frame.label}
            seePreviewLabel={t("ui.facecamSeePreview")}
            seePreviewLoadingLabel={t("ui.facecamGeneratingPreview")}
            seePreviewBusy={splitLoading}
            onSeePreview={act.runPreview}
          />
          <div className="facecam-composite-panel">
            <SplitPreviewHeading framing={framing} automatic={false} />
            <PreviewFrame image={gaming.split.image} alt={previewAlt} empty={<small className="muted">{t("ui.facecamPreviewEmpty")}</small>} />
            {stale}
          </div>
        </div>
      </Card>
    );
  }

  if (!gaming.split.image) return null;
  return (
    <Card className="stack" ref={areas.autoAreaRef}>
      <div className="facecam-auto-preview">
        <PreviewFrame image={gaming.split.image} alt={previewAlt} empty={null} />
        <div className="facecam-composite-panel">
          <SplitPreviewHeading framing={framing} automatic />
          {stale}
          <div className="cluster">
            <Button type="button" tone="white" disabled={splitLoading} onClick={act.anotherFrameAuto}>
              {t("ui.facecamReloadFrame")}
            </Button>
            <Button type="button" tone="cyan" disabled={splitLoading} onClick={act.runPreview}>
              <SwapLabel busy={splitLoading} idle={t("ui.facecamSeePreview")} working={t("ui.facecamGeneratingPreview")} />
            </Button>
          </div>
        </div>
      </div>
    </Card>
  );
}

function SpeakerArea({ framing }: { framing: Framing }) {
  const { t } = useI18n();
  const { speaker, speakerActions: act, areas, highlights, firstSelected } = framing;
  if (speaker.source !== "manual" || !speaker.frame.image) return null;
  const locked = speaker.switchMode === "locked";
  return (
    <Card className="stack" ref={areas.speakerAreaRef}>
      <div className="facecam-manual-workspace">
        <SpeakerPicker
          frameUrl={speaker.frame.image}
          speakers={speaker.speakers}
          onChange={act.pickerChanged}
          selectedSpeakerId={speaker.selectedId}
          onSelectSpeaker={act.select}
          framePosition={speaker.framePosition}
          onPositionChange={act.setFramePosition}
          clipOptions={highlights.slice(0, SHOWN_LIST_ITEMS).map((clip, index) => ({ index, label: `${index + 1}. ${highlightTitle(clip)}` }))}
          activeClipIndex={speakerClipIndex(speaker, firstSelected) ?? 0}
          onSelectClipIndex={act.setClipChoice}
          onReload={act.loadFrame}
          onSeePreview={act.runPreview}
          reloadBusy={speaker.frame.status === "loading"}
          seePreviewBusy={speaker.crop.status === "loading"}
          sourceLabel={speaker.frame.label}
          title={t("ui.speakerDrawTitle")}
          hint={t("ui.speakerDrawHint")}
          framePositionLabel={t("ui.speakerFramePos")}
          clipLabel={t("ui.speakerClipSource")}
          reloadLabel={speaker.edited ? t("ui.speakerReloadFrameOnly") : t("ui.speakerReloadDetect")}
          redetectLabel={t("ui.speakerRedetect")}
          addSpeakerLabel={t("ui.speakerAdd")}
          seePreviewLabel={t("ui.facecamSeePreview")}
          seePreviewLoadingLabel={t("ui.facecamGeneratingPreview")}
          emptyLabel={t("ui.speakerLoadFirst")}
          speakerPrefix={t("ui.speakerPrefix")}
        />
        <div className="facecam-composite-panel">
          <div className="tight-stack">
            <strong>{t("ui.speakerPreviewTitle")}</strong>
            <small className="muted">{t("ui.speakerBehaviorHint")}</small>
            <div className="cluster" style={{ gap: 8 }}>
              {speaker.crop.speakerId ? (
                <Badge>
                  {t("ui.speakerPrefix")} {speaker.crop.speakerId}
                </Badge>
              ) : null}
              <Badge>
                {locked ? `${t("ui.speakerSwitchLocked")}: ${t("ui.speakerPrefix")} ${speaker.lockedId}` : t("ui.speakerSwitchAuto")}
              </Badge>
            </div>
          </div>
          <PreviewFrame
            image={speaker.crop.image}
            alt={t("ui.speakerPreviewTitle")}
            empty={<small className="muted">{t("ui.speakerPreviewEmpty")}</small>}
          />
          {isCropStale(speaker, framing.basis) ? <Alert tone="warning">{t("ui.speakerPreviewStale")}</Alert> : null}
        </div>
      </div>
    </Card>
  );
}

// The framing work areas between the clip cards and the action bar.
export function FramingWorkAreas({ framing }: { framing: Framing }) {
  if (framing.reframeMode === "gaming_split") return <GamingAreas framing={framing} />;
  if (framing.reframeMode === "face_tracking") return <SpeakerArea framing={framing} />;
  return null;
}
