import { memo, useEffect, useRef, useState, type CSSProperties } from "react";
import { cn } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { api } from "../../services/pageApi";
import { fetchFrameImage } from "../../services/captionPreview";
import { boxAndBarProperties, cardBoxAndBar, cardEmBase, presetTextStyle } from "../../services/captionRender";
import { CAPTION_STYLE_PRESETS, CARD_FRAME_PARAMS, type CaptionStylePreset } from "../../services/captionStyle";
import { loadOnce } from "../../services/loadOnce";
import { textOf } from "../../services/readers";
import type { CaptionPreset } from "../../services/records";
import { useHorizontalWheelScroll } from "../../services/useHorizontalWheelScroll";
import type { PresetMap } from "./useCaptionPreview";

interface CardProps {
  row: CaptionStylePreset;
  preset: CaptionPreset | undefined;
  active: boolean;
  burned: boolean;
  onPick: (key: string) => void;
  onBurned: (key: string) => void;
}

// The renderer burns every card of the gallery at once.
const CARD_FRAME_TIMEOUT_MS = 60_000;

// A card's burned picture, read until it comes (a card without it shows its
// static look) and released with the card.
function useCardFrame(key: string): string | null {
  const [shown, setShown] = useState<string | null>(null);
  useEffect(() => {
    let made: string | null = null;
    const gone = loadOnce(
      (signal) => fetchFrameImage(api.captionPresetFrameUrl(key, CARD_FRAME_PARAMS), signal),
      (image) => {
        made = URL.createObjectURL(image);
        setShown(made);
      },
      { timeoutMs: CARD_FRAME_TIMEOUT_MS },
    );
    return () => {
      gone();
      if (made) URL.revokeObjectURL(made);
      setShown(null);
    };
  }, [key]);
  return shown;
}

const PresetCard = memo(function PresetCard({ row, preset, active, burned, onPick, onBurned }: CardProps) {
  const { t } = useI18n();
  const frame = useCardFrame(row.key);
  const base = cardEmBase(preset);
  const lineStyle = { ...presetTextStyle(preset, base), ...boxAndBarProperties(cardBoxAndBar(preset), base) } as CSSProperties;
  const [before, after] = row.line.split(row.emphasis);
  const emphasisColor = textOf(preset?.highlight_color);
  return (
    <button
      type="button"
      className={cn("caption-preset-card", "compact", active && "active")}
      aria-pressed={active}
      aria-label={t("caption.selectPreset", { title: row.label, detail: row.identity, value: row.highlight })}
      title={`${row.label} - ${row.identity} - ${row.highlight}`}
      onClick={() => onPick(row.key)}
    >
      <div className={cn("caption-mini-frame", "caption-mini-preview", row.className, burned && "has-burn")} aria-hidden="true">
        {frame && <img className="caption-card-burn-img" src={frame} alt="" draggable={false} onLoad={() => onBurned(row.key)} />}
        <p className="caption-mini-line" style={lineStyle}>
          {before}
          <span className="caption-emphasis" style={emphasisColor ? { color: emphasisColor } : undefined}>
            {row.emphasis}
          </span>
          {after}
        </p>
      </div>
    </button>
  );
});

export interface CaptionGalleryProps {
  template: string;
  presets: PresetMap;
  burned: ReadonlySet<string>;
  onPick: (key: string) => void;
  onBurned: (key: string) => void;
}

export function CaptionGallery({ template, presets, burned, onPick, onBurned }: CaptionGalleryProps) {
  const { t } = useI18n();
  const strip = useRef<HTMLDivElement | null>(null);
  useHorizontalWheelScroll(strip);
  return (
    <aside className="caption-preset-browser" aria-label={t("ui.stylePresets")}>
      <div
        ref={strip}
        className="caption-preset-grid compact-asset-grid caption-preset-gallery"
        aria-label={t("ui.captionPresetGallery")}
      >
        {CAPTION_STYLE_PRESETS.map((row) => (
          <PresetCard
            key={row.key}
            row={row}
            preset={presets[row.key]}
            active={row.key === template}
            burned={burned.has(row.key)}
            onPick={onPick}
            onBurned={onBurned}
          />
        ))}
      </div>
    </aside>
  );
}
