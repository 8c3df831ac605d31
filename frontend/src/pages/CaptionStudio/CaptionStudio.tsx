import { useCallback, useEffect, useRef, useState, type PointerEvent } from "react";
import type { CaptionStudioProps } from "../../app/pageProps";
import { ErrorPanel } from "../../components/errors/ErrorPanel";
import { useI18n } from "../../i18n/I18nProvider";
import {
  captionConfigSignature,
  captionPresetDefaults,
  captionSettingsToConfig,
  captionStyleRow,
  readCaptionSettings,
  type CaptionSettings,
} from "../../services/captionStyle";
import { useConfigState } from "../../services/useConfigState";
import { CaptionControls } from "./CaptionControls";
import { CaptionGallery } from "./CaptionGallery";
import { CaptionPreview } from "./CaptionPreview";
import { dragPosition } from "./studioRules";
import { useCaptionPreview } from "./useCaptionPreview";

export function CaptionStudio({ onOpenSettings }: CaptionStudioProps) {
  const { t } = useI18n();
  const { config, error, save, saving, feedback } = useConfigState();
  // Settings already there are read at once: the first render then shows
  // them, instead of the defaults followed by a second render of the page.
  const [settings, setSettings] = useState<CaptionSettings>(() => readCaptionSettings(config));
  const [dragging, setDragging] = useState(false);
  const [burned, setBurned] = useState<ReadonlySet<string>>(() => new Set());
  const readSignature = useRef<string | null>(null);
  const surfaceRef = useRef<HTMLDivElement | null>(null);
  const { presets, layout, frameUrl } = useCaptionPreview(settings, dragging, surfaceRef);

  // Unsaved edits stay until one of the stored caption values itself changes.
  useEffect(() => {
    const signature = captionConfigSignature(config);
    if (signature === readSignature.current) return;
    const first = readSignature.current === null;
    readSignature.current = signature;
    // The first run sees the configuration the state was made from.
    if (!first) setSettings(readCaptionSettings(config));
  }, [config]);

  const change = useCallback((changed: Partial<CaptionSettings>) => setSettings((current) => ({ ...current, ...changed })), []);
  const pick = useCallback((key: string) => setSettings(captionPresetDefaults(key)), []);
  const markBurned = useCallback(
    (key: string) => setBurned((current) => (current.has(key) ? current : new Set(current).add(key))),
    [],
  );

  const moveTo = (event: PointerEvent<HTMLDivElement>) => {
    const surface = surfaceRef.current;
    if (!surface) return;
    const box = surface.getBoundingClientRect();
    const { x, y } = dragPosition({ x: event.clientX, y: event.clientY }, box, layout);
    setSettings((current) => (current.customX === x && current.customY === y ? current : { ...current, customX: x, customY: y }));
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

  const savedMessage = t("caption.savedMessage");
  const onSave = () => {
    void save((current) => ({ ...current, ...captionSettingsToConfig(settings) }), savedMessage);
  };
  const saveLabel = saving
    ? t("caption.saving")
    : feedback?.tone === "success" && feedback.message === savedMessage
      ? t("caption.saved")
      : t("caption.save");

  const preset = presets[captionStyleRow(settings.template).key];
  return (
    <div className="caption-editor-shell">
      {error && <ErrorPanel error={error} onOpenSettings={onOpenSettings} />}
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
            onSave={onSave}
          />
        </div>
      </div>
    </div>
  );
}
