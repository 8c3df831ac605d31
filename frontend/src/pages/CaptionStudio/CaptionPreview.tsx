import type { CSSProperties, PointerEvent, RefObject } from "react";
import { cn } from "../../components/ui";
import { captionStyleRow, type CaptionSettings } from "../../services/captionStyle";
import {
  boxAndBarProperties,
  effectiveActiveColor,
  effectiveRowPitch,
  effectiveTextCase,
  effectiveWordGap,
  fontOverrideStyle,
  liveBoxAndBar,
  liveEmBase,
  presetTextStyle,
  sampleSentence,
} from "../../services/captionRender";
import type { CaptionLayout, CaptionPreset } from "../../services/records";

type Style = CSSProperties & Record<`--${string}`, string | number>;

export interface CaptionPreviewProps {
  settings: CaptionSettings;
  preset: CaptionPreset | undefined;
  layout: CaptionLayout | null;
  frameUrl: string | null;
  dragging: boolean;
  surfaceRef: RefObject<HTMLDivElement | null>;
  onDragStart: (event: PointerEvent<HTMLDivElement>) => void;
  onDragMove: (event: PointerEvent<HTMLDivElement>) => void;
  onDragEnd: (event: PointerEvent<HTMLDivElement>) => void;
  labels: { preview: string; canvas: string };
}

function placement(settings: CaptionSettings, layout: CaptionLayout | null, dragging: boolean): CSSProperties {
  if (settings.position === "custom") {
    const x = dragging ? settings.customX : (layout?.custom_position_x ?? settings.customX);
    const y = dragging ? settings.customY : (layout?.custom_position_y ?? settings.customY);
    return { left: `${x}%`, top: `${y}%`, width: "88%", transform: "translate(-50%, -50%)", textAlign: "center" };
  }
  const edge = `${layout?.edge_margin_percent ?? 4.63}%`;
  const base: CSSProperties = { left: edge, right: edge, textAlign: settings.alignment as CSSProperties["textAlign"] };
  if (!layout) return { ...base, top: "50%" };
  const margin = `${layout.margin_v_percent ?? 20.833}%`;
  if (layout.anchor === "top") return { ...base, top: margin };
  if (layout.anchor === "middle") return { ...base, top: "50%", transform: "translateY(-50%)" };
  return { ...base, bottom: margin };
}

// A line as wide as its text moves with the alignment; wider ones align inside.
function lineAlignment(alignment: string): CSSProperties {
  const margins: Record<string, CSSProperties> = {
    left: { marginLeft: 0, marginRight: "auto" },
    right: { marginLeft: "auto", marginRight: 0 },
  };
  return { textAlign: alignment as CSSProperties["textAlign"], ...(margins[alignment] ?? { marginLeft: "auto", marginRight: "auto" }) };
}

function safeArea(layout: CaptionLayout | null): CSSProperties | null {
  const x = layout?.x_bounds;
  if (!Array.isArray(x)) return null;
  const y = Array.isArray(layout?.y_bounds) ? layout.y_bounds : [8, 92];
  return { left: `${x[0]}%`, right: `${100 - x[1]}%`, top: `${y[0]}%`, bottom: `${100 - y[1]}%` };
}

export function CaptionPreview(props: CaptionPreviewProps) {
  const { settings, preset, layout, frameUrl, dragging, surfaceRef, labels } = props;
  const row = captionStyleRow(settings.template);
  const custom = settings.position === "custom";
  const base = liveEmBase(settings, preset, layout);
  const activeColor = effectiveActiveColor(settings, preset);

  const lineStyle: Style = {
    ...presetTextStyle(preset, base),
    textTransform: effectiveTextCase(settings, preset, layout) as CSSProperties["textTransform"],
    ...(settings.boxColor ? { "--caption-box-color": settings.boxColor } : {}),
    ...boxAndBarProperties(liveBoxAndBar(preset, layout), base),
    ...fontOverrideStyle(settings),
    ...(settings.fontColor ? { color: settings.fontColor } : {}),
    ...lineAlignment(custom ? "center" : settings.alignment),
  };
  if (layout) {
    lineStyle["--caption-voice-bump"] = layout.bump / 100;
    lineStyle["--caption-word-gap"] = effectiveWordGap(settings);
    lineStyle.lineHeight = 1;
  }
  const pitch = effectiveRowPitch(settings, preset, layout);
  const sentence = sampleSentence(settings.template, preset);
  const area = custom ? safeArea(layout) : null;

  return (
    <div className={cn("caption-preview", row.className)} aria-label={labels.preview}>
      <div className="caption-phone-frame" aria-label={labels.canvas}>
        <div
          ref={surfaceRef}
          className={cn("caption-video-surface", custom && "is-draggable")}
          onPointerDown={props.onDragStart}
          onPointerMove={props.onDragMove}
          onPointerUp={props.onDragEnd}
          onPointerCancel={props.onDragEnd}
        >
          {area && <div className="caption-safe-area" style={area} aria-hidden="true" />}
          <div
            className={cn("caption-preview-in", "caption-preview-live", custom && "is-custom", frameUrl && "caption-preview-settled")}
            style={placement(settings, layout, dragging)}
          >
            <div className="caption-scale-object" style={{ "--caption-preset-px": base } as Style}>
              {layout ? (
                <div className={cn("caption-line", layout.bump > 100 && "caption-voice-bump-preview")} style={lineStyle}>
                  {layout.lines.map((indexes, rowIndex) => (
                    <div
                      key={rowIndex}
                      className="caption-row"
                      style={rowIndex > 0 ? ({ "--caption-row-pitch": pitch } as Style) : undefined}
                    >
                      {indexes.map((index, position) => (
                        <span key={position}>
                          {position > 0 && " "}
                          {index === layout.active ? (
                            <span className="caption-emphasis" style={{ color: activeColor }}>
                              {layout.words[index] ?? ""}
                            </span>
                          ) : (
                            (layout.words[index] ?? "")
                          )}
                        </span>
                      ))}
                    </div>
                  ))}
                </div>
              ) : (
                <p className="caption-line" style={lineStyle}>
                  {sentence.before}
                  {sentence.emphasis && (
                    <span className="caption-emphasis" style={{ color: activeColor }}>
                      {sentence.emphasis}
                    </span>
                  )}
                  {sentence.after}
                </p>
              )}
            </div>
          </div>
          {frameUrl && <img key={frameUrl} className="caption-burn-frame" src={frameUrl} alt="" draggable={false} />}
        </div>
      </div>
    </div>
  );
}
