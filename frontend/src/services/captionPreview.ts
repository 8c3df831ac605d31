// Keeps the caption preview in step with the backend's renderer without
// flooding it: layouts follow each pause in editing, burned frames follow a
// longer pause, late answers are dropped and recent frames are kept as
// object URLs so that returning to a recent style costs no request.
import { READ_TIMEOUT_MS } from "./client";
import { api, type CaptionQuery } from "./pageApi";
import { captionPreviewKey, type CaptionPreviewParams } from "./captionStyle";
import { boundedCopy, cutText, SHOWN_LIST_ITEMS } from "./boundedText";
import { BACKEND_FETCH } from "./fetchMode";
import { numberOf, textOf } from "./readers";
import type { CaptionLayout, CaptionPreset } from "./records";

export const LAYOUT_DEBOUNCE_MS = 150;
export const FRAME_DEBOUNCE_MS = 450;
export const FRAME_CACHE_LIMIT = 24;
export const FRAME_HEIGHT_RANGE = [240, 1920] as const;
// A renderer that hangs must not hold a preview request open for ever; one
// that is busy is waited for as long as any other read.
export const PREVIEW_REQUEST_TIMEOUT_MS = READ_TIMEOUT_MS;
// A request that comes to nothing (no answer in time, no connection, an
// error answer) is asked again after these pauses, then given up: a busy
// renderer can need longer than one request's bound, and nothing else asks
// again until the user changes something.
export const PREVIEW_RETRY_PAUSES_MS = [1_000, 3_000, 9_000] as const;

// The burned frame's pixel size for a preview surface this tall on screen,
// snapped to steps of 16 device pixels so small resizes reuse cached frames.
export function captionFrameSize(cssHeight: number, devicePixelRatio?: number): string | null {
  if (!Number.isFinite(cssHeight) || cssHeight <= 0) return null;
  const ratio = devicePixelRatio && Number.isFinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
  const [low, high] = FRAME_HEIGHT_RANGE;
  const height = Math.min(high, Math.max(low, Math.round((cssHeight * ratio) / 16) * 16));
  const width = Math.round((height * 9) / 16 / 2) * 2;
  return `${width}x${height}`;
}

interface ObjectUrls {
  create: (blob: Blob) => string;
  revoke: (url: string) => void;
}

const browserUrls: ObjectUrls = {
  create: (blob) => URL.createObjectURL(blob),
  revoke: (url) => URL.revokeObjectURL(url),
};

// Burned frames by preview key, least recently stored first. Every URL that
// leaves the cache is released at once: frames are large.
export class CaptionFrameCache {
  private readonly entries = new Map<string, string>();

  constructor(
    private readonly limit = FRAME_CACHE_LIMIT,
    private readonly urls: ObjectUrls = browserUrls,
  ) {}

  get(key: string): string | undefined {
    return this.entries.get(key);
  }

  keys(): string[] {
    return [...this.entries.keys()];
  }

  store(key: string, image: Blob): string {
    const previous = this.entries.get(key);
    if (previous !== undefined) this.urls.revoke(previous);
    this.entries.delete(key);
    const url = this.urls.create(image);
    this.entries.set(key, url);
    while (this.entries.size > this.limit) {
      const [oldestKey, oldestUrl] = this.entries.entries().next().value as [string, string];
      this.entries.delete(oldestKey);
      this.urls.revoke(oldestUrl);
    }
    return url;
  }

  clear(): void {
    for (const url of this.entries.values()) this.urls.revoke(url);
    this.entries.clear();
  }
}

function isIndexList(value: unknown): value is number[] {
  return Array.isArray(value) && value.every((index) => Number.isInteger(index));
}

// The preview draws from words, lines, active and bump; an answer without
// them is treated like a failed request.
export function isCaptionLayout(value: unknown): value is CaptionLayout {
  if (typeof value !== "object" || value === null) return false;
  const layout = value as Partial<CaptionLayout>;
  return (
    Array.isArray(layout.words) &&
    layout.words.every((word) => typeof word === "string") &&
    Array.isArray(layout.lines) &&
    layout.lines.every(isIndexList) &&
    typeof layout.active === "number" &&
    typeof layout.bump === "number" &&
    Number.isFinite(layout.bump)
  );
}

// The presets only style the studio's drawings and are never sent back, so
// the page keeps a bounded copy of them. An answer without its map of
// presets is none (null): the studio reads them again.
export function readCaptionPresets(answer: unknown): Record<string, CaptionPreset> | null {
  const presets = boundedCopy((answer as { presets?: unknown } | null)?.presets);
  if (typeof presets !== "object" || presets === null || Array.isArray(presets)) return null;
  return Object.fromEntries(
    Object.entries(presets).filter(([, preset]) => typeof preset === "object" && preset !== null && !Array.isArray(preset)),
  ) as Record<string, CaptionPreset>;
}

// A layout is drawn word by word: its words are bounded, and its lines keep
// as many of them, in order, as one drawing holds. The words of a line are
// drawn together as the caption reads, right-to-left ones too, so none is
// isolated from the next.
export function readCaptionLayout(value: unknown): CaptionLayout | null {
  if (!isCaptionLayout(value)) return null;
  const words = value.words.slice(0, SHOWN_LIST_ITEMS);
  let room = SHOWN_LIST_ITEMS;
  const lines: number[][] = [];
  for (const line of value.lines) {
    if (room === 0) break;
    const kept = line.filter((index) => index >= 0 && index < words.length).slice(0, room);
    room -= kept.length;
    lines.push(kept);
  }
  const rest = boundedCopy({ ...value, words: [], lines: [] }) as CaptionLayout;
  const read: CaptionLayout = { ...rest, words: words.map((word) => cutText(word)), lines };
  // The members the preview places and sizes the caption by, each as its
  // kind; one that does not read is as if the backend had left it out.
  for (const member of LAYOUT_NUMBERS) if (member in value) read[member] = numberOf(value[member]);
  for (const member of ["x_bounds", "y_bounds"] as const) if (member in value) read[member] = rangeOf(value[member]);
  for (const member of ["anchor", "text_transform"] as const) if (member in value) read[member] = textOf(rest[member]);
  return read;
}

const LAYOUT_NUMBERS = [
  "pitch_ratio",
  "font_line_ratio",
  "fit_scale",
  "custom_position_x",
  "custom_position_y",
  "caption_box_radius",
  "caption_box_pad_h",
  "caption_box_pad_v",
  "margin_v_percent",
  "edge_margin_percent",
] as const;

function rangeOf(value: unknown): [number, number] | undefined {
  if (!Array.isArray(value) || value.length !== 2) return undefined;
  const [low, high] = value.map(numberOf);
  return low === undefined || high === undefined ? undefined : [low, high];
}

export interface LayoutScheduler {
  schedule(template: string, params: CaptionPreviewParams): void;
  dispose(): void;
}

type FetchLayout = (template: string, params: CaptionQuery, signal: AbortSignal) => Promise<unknown>;

const fetchLayoutFromBackend: FetchLayout = (template, params, signal) =>
  api.captionPresetLayout(template, params, { signal });

// One debounced request at a time whose answer counts only while no newer
// one was scheduled; a request that comes to nothing is asked again a few
// times while it is still the one wanted, and whatever is shown stays.
function latestOnly(delayMs: number) {
  let counter = 0;
  // The request that may still be asked again; none once the wait for it
  // was cancelled (a drag, a hidden document, a cached answer).
  let retrying = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const inFlight = new AbortController();
  const cancel = () => {
    clearTimeout(timer);
    timer = undefined;
    retrying = 0;
  };
  return {
    cancel,
    // Raises the counter: answers to earlier requests are dropped from now on.
    supersede: () => ++counter,
    later<T>(request: (signal: AbortSignal) => Promise<T>, use: (answer: T) => void) {
      cancel();
      const mine = ++counter;
      retrying = mine;
      const attempt = (failures: number) => {
        timer = undefined;
        // Aborted when it takes too long or when the page goes away.
        const controller = new AbortController();
        let settled = false;
        const finish = () => {
          settled = true;
          clearTimeout(limit);
          inFlight.signal.removeEventListener("abort", abort);
        };
        const abort = () => controller.abort();
        // Counted as soon as its bound runs out, whether or not the fetch
        // honours the abort.
        const failed = () => {
          if (settled) return;
          finish();
          abort();
          const pause = PREVIEW_RETRY_PAUSES_MS[failures];
          if (pause === undefined || mine !== counter || retrying !== mine || inFlight.signal.aborted) return;
          timer = setTimeout(() => attempt(failures + 1), pause);
        };
        const limit = setTimeout(failed, PREVIEW_REQUEST_TIMEOUT_MS);
        inFlight.signal.addEventListener("abort", abort);
        request(controller.signal).then((answer) => {
          if (settled) return;
          finish();
          if (mine === counter) use(answer);
        }, failed);
      };
      timer = setTimeout(() => attempt(0), delayMs);
    },
    dispose() {
      counter++;
      cancel();
      inFlight.abort();
    },
  };
}

export function createLayoutScheduler(
  apply: (layout: CaptionLayout) => void,
  fetchLayout: FetchLayout = fetchLayoutFromBackend,
  delayMs = LAYOUT_DEBOUNCE_MS,
): LayoutScheduler {
  const requests = latestOnly(delayMs);
  return {
    schedule(template, params) {
      requests.later(
        (signal) => fetchLayout(template, params, signal),
        (answer) => {
          const layout = readCaptionLayout(answer);
          if (layout) apply(layout);
        },
      );
    },
    dispose: requests.dispose,
  };
}

// What decides whether a burned frame is wanted right now.
export interface FrameWish {
  template: string;
  params: CaptionPreviewParams;
  size: string | null;
  // Raised with every applied layout, so that each one asks for a fresh frame.
  layoutVersion: number;
  dragging: boolean;
  visible: boolean;
}

export interface ShownFrame {
  key: string;
  url: string;
}

// A burned frame is drawn only over the settings it was burned for: any
// other frame would show a style the user has left, so until the current one
// arrives (or when it cannot be had) the live caption shows instead.
export function frameToDraw(shown: ShownFrame | null, currentKey: string | null): string | null {
  return shown !== null && currentKey !== null && shown.key === currentKey ? shown.url : null;
}

export type FetchFrame = (url: string, signal: AbortSignal) => Promise<Blob>;

export const fetchFrameImage: FetchFrame = async (url, signal) => {
  const response = await fetch(url, { signal, ...BACKEND_FETCH });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.blob();
};

export interface FrameScheduler {
  update(wish: FrameWish): void;
  dispose(): void;
}

export function createFrameScheduler(
  cache: CaptionFrameCache,
  show: (frame: ShownFrame) => void,
  fetchFrame: FetchFrame = fetchFrameImage,
  delayMs = FRAME_DEBOUNCE_MS,
): FrameScheduler {
  const requests = latestOnly(delayMs);
  return {
    update(wish) {
      requests.cancel();
      if (wish.layoutVersion <= 0 || wish.dragging || !wish.visible || !wish.size) return;
      const key = captionPreviewKey(wish.template, wish.params, wish.size);
      const cached = cache.get(key);
      if (cached !== undefined) {
        requests.supersede();
        show({ key, url: cached });
        return;
      }
      const url = api.captionPresetFrameUrl(wish.template, { ...wish.params, size: wish.size });
      requests.later(
        (signal) => fetchFrame(url, signal),
        (image) => show({ key, url: cache.store(key, image) }),
      );
    },
    dispose: requests.dispose,
  };
}
