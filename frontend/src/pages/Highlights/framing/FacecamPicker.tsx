import { useCallback, useEffect, useRef, useState, type PointerEvent } from "react";
import { Alert } from "../../../components/errors/Alert";
import { Badge, Button } from "../../../components/ui";
import { commitFacecamDraw, normalisedPointer, rectBetween, type Point } from "./boxes";
import type { FacecamBox, FacecamPickerProps } from "./types";
import { SwapLabel } from "./controls";

interface Drawing {
  anchor: Point;
  pending: FacecamBox;
}

const percent = (fraction: number) => `${fraction * 100}%`;

export function FacecamPicker({
  frameUrl,
  box,
  onChange,
  title,
  hint,
  emptyLabel,
  boxLabel,
  clearLabel,
  reloadLabel,
  onReload,
  sourceLabel,
  seePreviewLabel,
  seePreviewLoadingLabel,
  seePreviewBusy = false,
  onSeePreview,
}: FacecamPickerProps) {
  const surfaceRef = useRef<HTMLDivElement>(null);
  const imageRef = useRef<HTMLImageElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  // The ref answers the pointer handlers at once; the state redraws.
  const drawingRef = useRef<Drawing | null>(null);
  const [drawing, setDrawing] = useState<Drawing | null>(null);

  const measure = useCallback(() => {
    const rect = imageRef.current?.getBoundingClientRect();
    if (rect) setSize({ width: rect.width, height: rect.height });
  }, []);

  useEffect(() => {
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [frameUrl, measure]);

  // Measured on the frame, the surface inside its border: the box is placed
  // in fractions of that area and the threshold is taken from its size.
  const pointer = (event: PointerEvent) =>
    normalisedPointer(event.clientX, event.clientY, (imageRef.current ?? surfaceRef.current!).getBoundingClientRect());

  const update = (next: Drawing | null) => {
    drawingRef.current = next;
    setDrawing(next);
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || !surfaceRef.current) return;
    surfaceRef.current.setPointerCapture?.(event.pointerId);
    const anchor = pointer(event);
    update({ anchor, pending: { x: anchor.x, y: anchor.y, width: 0, height: 0 } });
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = drawingRef.current;
    if (!current || !surfaceRef.current) return;
    update({ anchor: current.anchor, pending: rectBetween(current.anchor, pointer(event)) });
  };

  const onPointerEnd = () => {
    const current = drawingRef.current;
    if (!current) return;
    update(null);
    // The frame as it stands now, the rect the pointer was read against: the
    // measured size can still be the one from before the picture arrived.
    const frame = (imageRef.current ?? surfaceRef.current!).getBoundingClientRect();
    onChange(commitFacecamDraw(current.pending, frame.width, frame.height));
  };

  const shown = drawing ? drawing.pending : box;
  const measured = size.width > 0 && size.height > 0;

  return (
    <div className="stack facecam-picker">
      <div className="tight-stack">
        <strong>{title}</strong>
        <small className="muted">{hint}</small>
        {sourceLabel ? <Badge className="w-fit">{sourceLabel}</Badge> : null}
      </div>
      <div
        ref={surfaceRef}
        className="facecam-picker-surface"
        role="application"
        aria-label={title}
        style={{ cursor: "crosshair" }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerEnd}
        onPointerCancel={onPointerEnd}
      >
        <img
          ref={imageRef}
          src={frameUrl}
          alt=""
          draggable={false}
          onLoad={measure}
          className="block w-full select-none"
        />
        {shown && measured ? (
          <div
            className="facecam-picker-box"
            data-testid="facecam-box"
            style={{ left: percent(shown.x), top: percent(shown.y), width: percent(shown.width), height: percent(shown.height) }}
          />
        ) : null}
      </div>
      <div className="facecam-picker-status">
        {box ? <Alert tone="success">{boxLabel}</Alert> : <Alert tone="info">{emptyLabel}</Alert>}
      </div>
      <div className="cluster">
        <Button type="button" tone="white" onClick={onReload}>
          {reloadLabel}
        </Button>
        <Button type="button" tone="white" disabled={!box} onClick={() => onChange(null)}>
          {clearLabel}
        </Button>
        {onSeePreview && seePreviewLabel ? (
          <Button type="button" tone="cyan" disabled={!box || seePreviewBusy} onClick={onSeePreview}>
            {seePreviewLoadingLabel ? <SwapLabel busy={seePreviewBusy} idle={seePreviewLabel} working={seePreviewLoadingLabel} /> : seePreviewLabel}
          </Button>
        ) : null}
      </div>
    </div>
  );
}
