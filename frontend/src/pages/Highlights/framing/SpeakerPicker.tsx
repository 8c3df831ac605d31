import { Plus, X } from "@phosphor-icons/react";
import { useCallback, useRef, type CSSProperties, type MouseEvent, type PointerEvent } from "react";
import { Badge, Button, Select } from "../../../components/ui";
import { cn } from "../../../components/ui/cn";
import { useListFocus } from "../../../components/ui/listFocus";
import { useI18n } from "../../../i18n/I18nProvider";
import {
  addSpeaker,
  chipActive,
  CORNERS,
  FRAME_CHIPS,
  moveSpeakerBox,
  normalisedPointer,
  removeSpeaker,
  resizeSpeakerBox,
  SLIDER_MAX,
  SLIDER_MIN,
  sliderValue,
  SPEAKER_IDS,
  speakerAccent,
  wholePercent,
  type Corner,
  type Point,
} from "./boxes";
import type { SpeakerBox, SpeakerPickerProps } from "./types";
import { SwapLabel } from "./controls";

interface Drag {
  id: string;
  corner: Corner | null;
  start: Point;
  origin: SpeakerBox;
}

const percent = (fraction: number) => `${fraction * 100}%`;
const accentStyle = (id: string) => ({ "--speaker-accent": speakerAccent(id) }) as CSSProperties;

export function SpeakerPicker({
  frameUrl,
  speakers,
  onChange,
  selectedSpeakerId,
  onSelectSpeaker,
  framePosition,
  onPositionChange,
  clipOptions,
  activeClipIndex,
  onSelectClipIndex,
  onReload,
  onSeePreview,
  reloadBusy = false,
  seePreviewBusy = false,
  sourceLabel,
  title,
  hint,
  framePositionLabel,
  clipLabel,
  reloadLabel,
  redetectLabel,
  addSpeakerLabel,
  seePreviewLabel,
  seePreviewLoadingLabel,
  emptyLabel,
  speakerPrefix,
}: SpeakerPickerProps) {
  const { t } = useI18n();
  const surfaceRef = useRef<HTMLDivElement | null>(null);
  const addButton = useRef<HTMLButtonElement>(null);
  const keepFocus = useListFocus(".speaker-box-overlay", addButton);
  const surface = useCallback(
    (element: HTMLDivElement | null) => {
      surfaceRef.current = element;
      const stop = keepFocus(element);
      return () => {
        stop?.();
        surfaceRef.current = null;
      };
    },
    [keepFocus],
  );
  const dragRef = useRef<Drag | null>(null);

  const pointer = (event: { clientX: number; clientY: number }): Point => {
    const surface = surfaceRef.current;
    return surface ? normalisedPointer(event.clientX, event.clientY, surface.getBoundingClientRect()) : { x: 0.5, y: 0.5 };
  };

  const selectedBox = speakers.find((box) => box.id === selectedSpeakerId) ?? speakers[0];
  const allUsed = SPEAKER_IDS.every((id) => speakers.some((box) => box.id === id));

  const add = (point?: Point) => {
    const list = addSpeaker(speakers, point);
    if (!list) return;
    onChange(list);
    onSelectSpeaker(list[list.length - 1].id);
  };

  const remove = (id: string) => {
    const outcome = removeSpeaker(speakers, id, selectedSpeakerId);
    if (!outcome) return;
    onChange(outcome.speakers);
    if (outcome.selectedId !== selectedSpeakerId) onSelectSpeaker(outcome.selectedId);
  };

  const startDrag = (event: PointerEvent, box: SpeakerBox, corner: Corner | null) => {
    event.preventDefault();
    event.stopPropagation();
    surfaceRef.current?.setPointerCapture?.(event.pointerId);
    onSelectSpeaker(box.id);
    dragRef.current = { id: box.id, corner, start: pointer(event), origin: box };
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const drag = dragRef.current;
    if (!drag) return;
    const now = pointer(event);
    const dx = now.x - drag.start.x;
    const dy = now.y - drag.start.y;
    const moved = drag.corner ? resizeSpeakerBox(drag.origin, drag.corner, dx, dy) : moveSpeakerBox(drag.origin, dx, dy);
    onChange(speakers.map((box) => (box.id === drag.id ? moved : box)));
  };

  const endDrag = (event: PointerEvent<HTMLDivElement>) => {
    if (!dragRef.current) return;
    dragRef.current = null;
    const surface = surfaceRef.current;
    if (surface?.hasPointerCapture?.(event.pointerId)) surface.releasePointerCapture(event.pointerId);
  };

  const stop = (event: MouseEvent | PointerEvent) => event.stopPropagation();

  return (
    <div className="stack speaker-picker">
      <div className="flex flex-wrap items-start justify-between" style={{ gap: 10 }}>
        <div className="tight-stack">
          <div className="row" style={{ gap: 8 }}>
            <strong>{title}</strong>
            {sourceLabel ? <Badge>{sourceLabel}</Badge> : null}
          </div>
          <small className="muted">{hint}</small>
        </div>
        <div className="cluster" style={{ gap: 10 }}>
          <Button type="button" tone="white" disabled={reloadBusy} onClick={() => onReload(framePosition, activeClipIndex, true)}>
            {redetectLabel}
          </Button>
          <Button ref={addButton} type="button" tone="white" disabled={allUsed} onClick={() => add()}>
            <Plus size={16} weight="bold" aria-hidden="true" />
            {addSpeakerLabel}
          </Button>
          <Button
            type="button"
            tone="cyan"
            disabled={!selectedBox || seePreviewBusy}
            onClick={() => selectedBox && onSeePreview(selectedBox.id)}
          >
            <SwapLabel busy={seePreviewBusy} idle={seePreviewLabel} working={seePreviewLoadingLabel} />
          </Button>
        </div>
      </div>

      <div className="speaker-frame-controls">
        {clipOptions.length >= 2 ? (
          <label className="speaker-clip-select tight-stack">
            <span>{clipLabel}</span>
            <Select
              aria-label={clipLabel}
              value={String(activeClipIndex)}
              onChange={(event) => {
                const index = Number(event.target.value);
                onSelectClipIndex(index);
                onReload(framePosition, index);
              }}
            >
              {clipOptions.map((option) => (
                <option key={option.index} value={String(option.index)}>
                  {option.label}
                </option>
              ))}
            </Select>
          </label>
        ) : null}
        <div className="speaker-scrubber-group">
          <div className="row" style={{ gap: 8 }}>
            <span>
              {framePositionLabel}: {wholePercent(framePosition)}
            </span>
            {FRAME_CHIPS.map((chip) => (
              <button
                key={chip}
                type="button"
                className={cn("speaker-pos-chip", chipActive(framePosition, chip) && "active")}
                disabled={reloadBusy}
                onClick={() => {
                  onPositionChange(chip);
                  onReload(chip, activeClipIndex);
                }}
              >
                {wholePercent(chip)}
              </button>
            ))}
          </div>
          <input
            type="range"
            min={SLIDER_MIN}
            max={SLIDER_MAX}
            step={0.01}
            aria-label={framePositionLabel}
            value={sliderValue(framePosition)}
            onChange={(event) => onPositionChange(Number(event.target.value))}
          />
        </div>
        <Button type="button" tone="white" disabled={reloadBusy} onClick={() => onReload(framePosition, activeClipIndex)}>
          {reloadLabel}
        </Button>
      </div>

      <div
        ref={surface}
        className="facecam-picker-surface speaker-picker-surface"
        onPointerMove={onPointerMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
        onDoubleClick={(event) => add(pointer(event))}
      >
        <img src={frameUrl} alt={title} draggable={false} className="block w-full select-none" />
        {speakers.map((box) => (
          <div
            key={box.id}
            data-speaker={box.id}
            className={cn("speaker-box-overlay", box.id === selectedSpeakerId && "selected")}
            style={{ ...accentStyle(box.id), left: percent(box.x), top: percent(box.y), width: percent(box.width), height: percent(box.height) }}
            onPointerDown={(event) => startDrag(event, box, null)}
          >
            <span className="speaker-box-badge">{box.id}</span>
            {speakers.length >= 2 ? (
              <button
                type="button"
                className="speaker-box-remove"
                aria-label={`${speakerPrefix} ${box.id}`}
                onPointerDown={stop}
                onDoubleClick={stop}
                onClick={(event) => {
                  event.stopPropagation();
                  remove(box.id);
                }}
              >
                <X size={11} weight="bold" aria-hidden="true" />
              </button>
            ) : null}
            {CORNERS.map((corner) => (
              <button
                key={corner}
                type="button"
                className={cn("speaker-resize-handle", `handle-${corner}`)}
                aria-label={`${t("ui.speakerResize")} ${box.id} ${corner}`}
                onPointerDown={(event) => startDrag(event, box, corner)}
              />
            ))}
          </div>
        ))}
      </div>

      <div className="row speaker-picker-footer">
        {speakers.length === 0 ? <small className="muted">{emptyLabel}</small> : null}
        {speakers.map((box) => (
          <button
            key={box.id}
            type="button"
            className={cn("speaker-select-pill", box.id === selectedSpeakerId && "active")}
            style={accentStyle(box.id)}
            onClick={() => onSelectSpeaker(box.id)}
          >
            <span className="speaker-pill-dot" aria-hidden="true" />
            {speakerPrefix} {box.id}
          </button>
        ))}
      </div>
    </div>
  );
}
