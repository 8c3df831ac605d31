import { useI18n } from "../../../i18n/I18nProvider";
import { OptionPicker } from "./controls";
import { FRAME_STYLES, isFrameStyleActive, type FrameStyle } from "./frameStyles";
import type { Framing } from "./useFraming";

export interface FrameStylePickerProps {
  framing: Framing;
  centeredBackground: string;
  // Sets the page's reframe mode and centred background.
  onChoose: (reframeMode: FrameStyle["reframeMode"], centeredBackground: FrameStyle["background"]) => void;
}

export function FrameStylePicker({ framing, centeredBackground, onChoose }: FrameStylePickerProps) {
  const { t } = useI18n();
  const byId = (id: FrameStyle["id"]) => FRAME_STYLES.find((style) => style.id === id)!;
  return (
    <div className="render-choice-main">
      <div className="tight-stack render-choice-heading">
        <strong>{t("ui.frameStyle")}</strong>
        <small className="muted">{t("ui.chooseHowTheLandscapeSourceBecomesA")}</small>
      </div>
      <OptionPicker
        label={t("ui.frameStyle")}
        choices={FRAME_STYLES.map((style) => ({ id: style.id, label: t(style.label), description: t(style.description) }))}
        isActive={(id) => isFrameStyleActive(byId(id), framing.reframeMode, centeredBackground)}
        onChoose={(id) => {
          const style = byId(id);
          framing.rules.clearErrors();
          onChoose(style.reframeMode, style.background);
        }}
      />
    </div>
  );
}
