import { useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { checked } from "../../services/client";
import { loadOnce } from "../../services/loadOnce";
import { api } from "../../services/pageApi";
import {
  CaptionFrameCache,
  captionFrameSize,
  createFrameScheduler,
  createLayoutScheduler,
  frameToDraw,
  readCaptionPresets,
  type FrameScheduler,
  type LayoutScheduler,
  type ShownFrame,
} from "../../services/captionPreview";
import { captionPreviewKey, captionPreviewParams, type CaptionSettings } from "../../services/captionStyle";
import type { CaptionLayout, CaptionPreset } from "../../services/records";

export type PresetMap = Record<string, CaptionPreset>;


function useDocumentVisible(): boolean {
  const [visible, setVisible] = useState(() => document.visibilityState !== "hidden");
  useEffect(() => {
    const onChange = () => setVisible(document.visibilityState !== "hidden");
    document.addEventListener("visibilitychange", onChange);
    return () => document.removeEventListener("visibilitychange", onChange);
  }, []);
  return visible;
}

// The burned frame's size follows the surface's height on screen.
function useFrameSize(surface: RefObject<HTMLElement | null>): string | null {
  const [size, setSize] = useState<string | null>(null);
  useEffect(() => {
    const element = surface.current;
    if (!element) return;
    const measure = () => {
      const next = captionFrameSize(element.getBoundingClientRect().height, window.devicePixelRatio);
      setSize((current) => (current === next ? current : next));
    };
    // The observer reports the first size itself once the page is laid out;
    // measuring here would force that layout early.
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    if (observer) observer.observe(element);
    else measure();
    window.addEventListener("resize", measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [surface]);
  return size;
}

export interface CaptionPreviewState {
  presets: PresetMap;
  layout: CaptionLayout | null;
  // The burned frame of the current settings, when there is one.
  frameUrl: string | null;
}

export function useCaptionPreview(
  settings: CaptionSettings,
  dragging: boolean,
  surface: RefObject<HTMLElement | null>,
): CaptionPreviewState {
  const [presets, setPresets] = useState<PresetMap>({});
  const [layout, setLayout] = useState<{ value: CaptionLayout; version: number } | null>(null);
  const [shown, setShown] = useState<ShownFrame | null>(null);
  const visible = useDocumentVisible();
  const size = useFrameSize(surface);
  const layoutScheduler = useRef<LayoutScheduler | null>(null);
  const frameScheduler = useRef<FrameScheduler | null>(null);

  const paramsText = JSON.stringify(captionPreviewParams(settings));
  const params = useMemo(() => JSON.parse(paramsText) as ReturnType<typeof captionPreviewParams>, [paramsText]);

  // Until they come the fallbacks apply.
  useEffect(
    () =>
      loadOnce(async (signal) => checked(readCaptionPresets(await api.captionPresets({ signal }))), setPresets),
    [],
  );

  useEffect(() => {
    const cache = new CaptionFrameCache();
    layoutScheduler.current = createLayoutScheduler((value) =>
      setLayout((current) => ({ value, version: (current?.version ?? 0) + 1 })),
    );
    frameScheduler.current = createFrameScheduler(cache, setShown);
    return () => {
      layoutScheduler.current?.dispose();
      frameScheduler.current?.dispose();
      layoutScheduler.current = null;
      frameScheduler.current = null;
      cache.clear();
    };
  }, []);

  useEffect(() => {
    layoutScheduler.current?.schedule(settings.template, params);
  }, [settings.template, params]);

  const layoutVersion = layout?.version ?? 0;
  useEffect(() => {
    frameScheduler.current?.update({ template: settings.template, params, size, layoutVersion, dragging, visible });
  }, [settings.template, params, size, layoutVersion, dragging, visible]);

  const currentKey = size ? captionPreviewKey(settings.template, params, size) : null;
  return {
    presets,
    layout: layout?.value ?? null,
    frameUrl: frameToDraw(shown, currentKey),
  };
}
