import { useCallback, useRef, useState, type PointerEvent } from "react";
import type { CaptionStudioProps } from "../../app/pageProps";
import { ConfigGate } from "../../components/errors/ConfigGate";
import { ErrorPanel } from "../../components/errors/ErrorPanel";
import { useI18n } from "../../i18n/I18nProvider";
import { said } from "../../i18n/message";
import {
  captionPresetDefaults,
  captionSaveConfig,
  captionSettingsToConfig,
  captionStyleRow,
  readCaptionSettings,
  type CaptionSettings,
} from "../../services/captionStyle";
import { sameData } from "../../services/records";
import { useStoredForm } from "../../services/storedForm";
import { leftError, useLeftError } from "../../services/leftErrors";
import { failureText } from "../../services/readers";
import { SETTINGS_SAVE, useConfigState } from "../../services/useConfigState";
import { CaptionControls } from "./CaptionControls";
import { CaptionGallery } from "./CaptionGallery";
import { CaptionPreview } from "./CaptionPreview";
import { dragPosition } from "./studioRules";
import { useCaptionPreview } from "./useCaptionPreview";

// The toast of this page's own save, told apart from other pages' saves.
const SAVED_MESSAGE = "caption.savedMessage";

export function CaptionStudio({ onOpenSettings }: CaptionStudioProps) {
  const { t } = useI18n();
  const { config, save, saving, feedback } = useConfigState();
  // The last settings save's error. Drawn again, the studio has the settings
  // read again: a save whose answer was lost may have been stored.
  const saveError = useLeftError(SETTINGS_SAVE);
  const error = saveError === null ? null : failureText(saveError);
  // The working copy starts from the stored style and follows it only where
  // the user changed nothing, so a save's answer never undoes an edit made
  // while it was on its way.
  const stored = readCaptionSettings(config);
  const { form: settings, edit, saving: savingForm } = useStoredForm<CaptionSettings>(stored);
  const [dragging, setDragging] = useState(false);
  const [burned, setBurned] = useState<ReadonlySet<string>>(() => new Set());
  const surfaceRef = useRef<HTMLDivElement | null>(null);
  const { presets, layout, frameUrl } = useCaptionPreview(settings, dragging, surfaceRef);

  const change = useCallback((changed: Partial<CaptionSettings>) => edit(changed), [edit]);
  const pick = useCallback((key: string) => edit(captionPresetDefaults(key)), [edit]);
  const markBurned = useCallback(
    (key: string) => setBurned((current) => (current.has(key) ? current : new Set(current).add(key))),
    [],
  );

  const moveTo = (event: PointerEvent<HTMLDivElement>) => {
    const surface = surfaceRef.current;
    if (!surface) return;
    const box = surface.getBoundingClientRect();
    const { x, y } = dragPosition({ x: event.clientX, y: event.clientY }, box, layout);
    edit((current) => (current.customX === x && current.customY === y ? {} : { customX: x, customY: y }));
  };
  const onDragStart = (event: PointerEvent<HTMLDivElement>) => {
    if (settings.position !== "custom") return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    setDragging(true);
    moveTo(event);
  };
  const onDragMove = (event: PointerEvent<HTMLDivElement>) => {
    if (dragging) moveTo(event);
  };
  const onDragEnd = (event: PointerEvent<HTMLDivElement>) => {
    if (!dragging) return;
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId);
    setDragging(false);
  };

  const onSave = async () => {
    const sent = settings;
    const done = savingForm(sent);
    done(await save((current) => captionSaveConfig(current, sent), said(SAVED_MESSAGE)));
  };
  // "Saved" only while what is shown is what is stored.
  const unsaved = !sameData(captionSettingsToConfig(settings), captionSettingsToConfig(stored));
  const saveLabel = saving
    ? t("caption.saving")
    : feedback?.tone === "success" && "key" in feedback.message && feedback.message.key === SAVED_MESSAGE && !unsaved
      ? t("caption.saved")
      : t("caption.save");

  const preset = presets[captionStyleRow(settings.template).key];
  return (
    <div className="caption-editor-shell">
      {error && <ErrorPanel error={error} onOpenSettings={onOpenSettings} reread={() => leftError(SETTINGS_SAVE)?.readAgain?.()} />}
      <ConfigGate onOpenSettings={onOpenSettings}>
        <div className="caption-editor-layout">
          <div className="caption-editor-workspace">
            <CaptionGallery template={settings.template} presets={presets} burned={burned} onPick={pick} onBurned={markBurned} />
            <section className="caption-preview-stage">
              <div className="caption-preview-focus">
                <CaptionPreview
                  settings={settings}
                  preset={preset}
                  layout={layout}
                  frameUrl={frameUrl}
                  dragging={dragging}
                  surfaceRef={surfaceRef}
                  onDragStart={onDragStart}
                  onDragMove={onDragMove}
                  onDragEnd={onDragEnd}
                  labels={{ preview: t("caption.stylePreview"), canvas: t("caption.previewCanvas") }}
                />
              </div>
            </section>
            <CaptionControls
              settings={settings}
              preset={preset}
              layout={layout}
              change={change}
              saveLabel={saveLabel}
              saving={saving}
              onSave={() => void onSave()}
            />
          </div>
        </div>
      </ConfigGate>
    </div>
  );
}
