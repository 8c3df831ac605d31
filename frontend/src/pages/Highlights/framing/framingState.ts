// The framing state of the Highlights page and its rules: pure functions from
// state to state, so the hook that holds them stays wiring.
import type { TranslationKey } from "../../../i18n/en";
import type { Message } from "../../../i18n/message";
import { numberOf } from "../../../services/readers";
import { isRecord, type FacecamBox, type Highlight, type ProcessClipsRequest, type SessionDetail, type SpeakerBox } from "../../../services/records";
import { SPEAKER_IDS } from "./boxes";
import { cropPreviewBody, pickClip, splitPreviewBody } from "./previewJobs";
import type { FramingRequestFields, SpeakerId } from "./types";

export type PreviewStatus = "idle" | "loading" | "ready" | "error";

export interface FrameState {
  image: string | null;
  status: PreviewStatus;
  progress: number;
  error: Message | null;
  clip: number | null;
  label: string | null;
}

export const idleFrame = (): FrameState => ({ image: null, status: "idle", progress: 0, error: null, clip: null, label: null });

export interface ProgressView {
  value: number;
  key: TranslationKey;
}

export interface ErrorView<Of extends string> {
  message: Message;
  of: Of;
}

const busyOrDone = (status: PreviewStatus) => status === "loading" || status === "ready";

// Where a list position lands when the clip at `removed` goes: null for the
// removed clip itself, one lower above it.
export function clipAfterRemoval(clip: number | null, removed: number): number | null {
  if (clip === null || clip < removed) return clip;
  return clip === removed ? null : clip - 1;
}

// The clips a frame load or preview in flight was started for. Its answer
// arrives after any removals made meanwhile, so the clips follow them as the
// shown ones do; a load whose clip went has no clip left to show.
export interface PreviewFlight {
  clip: number | null;
  previousClip: number | null;
}

export const flightAfterRemoval = (flight: PreviewFlight, removed: number): PreviewFlight => ({
  clip: clipAfterRemoval(flight.clip, removed),
  previousClip: clipAfterRemoval(flight.previousClip, removed),
});

// What a preview was asked for: the clip's place in the list and the whole
// request built for it, so its times, the session and the framing it was
// rendered from all count. A preview whose inputs differ from the ones the
// page would send now is stale, also one that landed after its clip's times
// were edited.
export const previewSignature = (clip: number | null, body: object | null): string => JSON.stringify({ clip, body });

// What the page would build a preview from now.
export interface PreviewBasis {
  session: Pick<SessionDetail, "url" | "session_dir" | "subtitle_lang"> | null;
  highlights: readonly Highlight[];
  firstSelected: number | null;
}

// The clip at `clip` as a request would take it now; none when its times do not read.
function clipNow(basis: PreviewBasis, clip: number | null) {
  if (clip === null || basis.session === null) return null;
  const picked = pickClip(basis.highlights, [], clip);
  return picked.ok ? { session: basis.session, picked } : null;
}

// A signature's clip follows its clip down the list when an earlier one goes.
function lowerSignatureClip(signature: string, removed: number): string {
  if (signature === "") return signature;
  const record = JSON.parse(signature) as { clip: number | null };
  if (record.clip !== null && record.clip > removed) record.clip -= 1;
  return JSON.stringify(record);
}

function lowerClip<T extends { clip: number | null; signature?: string }>(item: T, removed: number): T {
  if (item.clip === null || item.clip <= removed) return item;
  const lowered = { ...item, clip: item.clip - 1 };
  if (typeof item.signature === "string") lowered.signature = lowerSignatureClip(item.signature, removed);
  return lowered;
}

// ---- gaming split ----

export type FacecamSource = "auto" | "manual";
export type FacecamPosition = "bottom" | "top";
export type FacecamFill = "contain" | "stretch" | "smart_stretch";

export interface SplitInfo {
  facecam_mode: unknown;
  facecam_fill: unknown;
  facecam_position: unknown;
}

export interface SplitPreview extends FrameState {
  signature: string;
  info: SplitInfo | null;
}

export interface GamingState {
  source: FacecamSource;
  position: FacecamPosition;
  fill: FacecamFill;
  box: FacecamBox | null;
  framePosition: number;
  frame: FrameState;
  split: SplitPreview;
}

const idleSplit = (): SplitPreview => ({ ...idleFrame(), signature: "", info: null });

export const initialGaming = (): GamingState => ({
  source: "auto",
  position: "bottom",
  fill: "contain",
  box: null,
  framePosition: 0.1,
  frame: idleFrame(),
  split: idleSplit(),
});

export const clearSplit = (state: GamingState): GamingState => ({ ...state, split: idleSplit() });

export const clearFacecamFrame = (state: GamingState): GamingState => clearSplit({ ...state, frame: idleFrame(), box: null });

export function splitSignatureNow(state: GamingState, basis: PreviewBasis): string {
  const now = clipNow(basis, basis.firstSelected);
  return previewSignature(basis.firstSelected, now && splitPreviewBody(now.session, now.picked, state, state.framePosition));
}

export function isSplitStale(state: GamingState, basis: PreviewBasis): boolean {
  const { split } = state;
  if (!split.image || split.signature === "") return false;
  return split.signature !== splitSignatureNow(state, basis);
}

// A toggled clip and a clip whose times were edited follow the same rule.
export function gamingClipChanged(state: GamingState, index: number): GamingState {
  if (state.frame.clip === index && state.frame.image) return clearFacecamFrame(state);
  if (state.split.clip === index && state.split.image) return clearSplit(state);
  return state;
}

export function gamingClipRemoved(state: GamingState, index: number): GamingState {
  let next = state;
  if (next.frame.clip === index) next = clearFacecamFrame(next);
  else next = { ...next, frame: lowerClip(next.frame, index) };
  if (next.split.clip === index) next = clearSplit(next);
  else next = { ...next, split: lowerClip(next.split, index) };
  return next.frame === state.frame && next.split === state.split ? state : next;
}

export const gamingNewSession = (state: GamingState): GamingState => ({ ...state, frame: idleFrame(), split: idleSplit() });

export function gamingProgress(state: GamingState): ProgressView | null {
  const { frame, split, source } = state;
  const shown = source === "auto" ? busyOrDone(split.status) : busyOrDone(frame.status) || busyOrDone(split.status);
  if (!shown) return null;
  const ofSplit = source === "auto" || split.status === "loading" || (split.status === "ready" && frame.status !== "loading");
  return ofSplit ? { value: split.progress, key: "ui.facecamPreviewProgress" } : { value: frame.progress, key: "ui.facecamProgress" };
}

export function gamingError(state: GamingState): ErrorView<"split" | "frame"> | null {
  if (state.split.status === "error" && state.split.error) return { message: state.split.error, of: "split" };
  if (state.source === "manual" && state.frame.status === "error" && state.frame.error) return { message: state.frame.error, of: "frame" };
  return null;
}

export const clearGamingErrors = (state: GamingState): GamingState => ({
  ...state,
  frame: { ...state.frame, error: null },
  split: { ...state.split, error: null },
});

export function gamingFields(reframeMode: string, state: GamingState): FramingRequestFields {
  if (reframeMode !== "gaming_split") return {};
  const fields: FramingRequestFields = { gaming_facecam_position: state.position };
  if (state.source === "manual") {
    fields.gaming_facecam_fill = state.fill;
    if (state.box) fields.gaming_facecam_box = state.box;
  }
  return fields;
}

export function splitInfo(result: Record<string, unknown>): SplitInfo {
  return { facecam_mode: result.facecam_mode, facecam_fill: result.facecam_fill, facecam_position: result.facecam_position };
}

export function fillLabelKey(info: SplitInfo): TranslationKey {
  if (info.facecam_mode === "auto") return "ui.facecamAuto";
  switch (info.facecam_fill) {
    case "stretch":
      return "ui.facecamFillStretch";
    case "smart_stretch":
      return "ui.facecamFillSmartStretch";
    case "contain":
      return "ui.facecamFillContain";
    default:
      return "ui.facecamAuto";
  }
}

export const positionLabelKey = (info: SplitInfo): TranslationKey => (info.facecam_position === "top" ? "ui.facecamTop" : "ui.facecamBottom");

// ---- face-tracking speakers ----

export type SpeakerSource = "auto" | "manual";
export type SwitchMode = "auto" | "locked";

export interface CropPreview {
  image: string | null;
  status: PreviewStatus;
  progress: number;
  error: Message | null;
  speakerId: string | null;
  signature: string;
}

export interface SpeakerState {
  source: SpeakerSource;
  switchMode: SwitchMode;
  lockedId: string;
  speakers: SpeakerBox[];
  edited: boolean;
  selectedId: string;
  clipChoice: number | null;
  framePosition: number;
  frame: FrameState;
  crop: CropPreview;
}

const idleCrop = (): CropPreview => ({ image: null, status: "idle", progress: 0, error: null, speakerId: null, signature: "" });

export const initialSpeaker = (): SpeakerState => ({
  source: "auto",
  switchMode: "auto",
  lockedId: "A",
  speakers: [],
  edited: false,
  selectedId: "A",
  clipChoice: null,
  framePosition: 0.15,
  frame: idleFrame(),
  crop: idleCrop(),
});

export const DEFAULT_SPEAKERS: readonly SpeakerBox[] = [
  { id: "A", x: 0.16, y: 0.18, width: 0.14, height: 0.24 },
  { id: "B", x: 0.68, y: 0.18, width: 0.14, height: 0.24 },
];

export function clearSpeakerFrame(state: SpeakerState): SpeakerState {
  return { ...state, frame: idleFrame(), speakers: [], edited: false, crop: { ...state.crop, image: null, error: null, speakerId: null, status: "idle", signature: "" } };
}

export const speakerNewSession = (state: SpeakerState): SpeakerState => ({
  ...state,
  lockedId: "A",
  speakers: [],
  edited: false,
  selectedId: "A",
  clipChoice: null,
  frame: idleFrame(),
  crop: idleCrop(),
});

// Each detected box as read for drawing, and the entry it was read from: a
// box the user has not changed goes to the render as it came.
const detectedAs = new WeakMap<SpeakerBox, unknown>();

// Detected boxes come from the backend: a box with a known, unrepeated id and
// a place that reads is shown where it came (unnormalised), with every
// member it came with. One without a readable place cannot be shown or moved
// and is left out.
export function parseDetectedSpeakers(value: unknown): SpeakerBox[] {
  if (!Array.isArray(value)) return [];
  const boxes: SpeakerBox[] = [];
  for (const entry of value) {
    if (!isRecord(entry)) continue;
    const id = entry.id;
    if (typeof id !== "string" || !SPEAKER_IDS.includes(id as SpeakerId) || boxes.some((box) => box.id === id)) continue;
    const [x, y, width, height] = [entry.x, entry.y, entry.width, entry.height].map(numberOf);
    if (x === undefined || y === undefined || width === undefined || height === undefined) continue;
    const box: SpeakerBox = { ...entry, id: id as SpeakerId, x, y, width, height };
    detectedAs.set(box, entry);
    boxes.push(box);
  }
  return boxes;
}

// The boxes as the render request carries them.
export const speakersSent = (speakers: readonly SpeakerBox[]): SpeakerBox[] =>
  speakers.map((box) => (detectedAs.get(box) as SpeakerBox | undefined) ?? box);

export interface SpeakerFrameLoad {
  clip: number;
  previousClip: number | null;
  redetect: boolean;
  detected: SpeakerBox[];
  image: string;
  position: number;
  label?: string | null;
}

export function applySpeakerFrame(state: SpeakerState, load: SpeakerFrameLoad): SpeakerState {
  const keep = !load.redetect && state.edited && state.speakers.length > 0 && load.clip === load.previousClip;
  let next: SpeakerState = { ...state, framePosition: load.position };
  if (!keep) {
    const boxes = load.detected.length > 0 ? load.detected : DEFAULT_SPEAKERS.map((box) => ({ ...box }));
    next = {
      ...next,
      speakers: boxes,
      edited: false,
      selectedId: boxes[0].id,
      lockedId: boxes.some((box) => box.id === state.lockedId) ? state.lockedId : boxes[0].id,
    };
  }
  return {
    ...next,
    crop: { ...next.crop, image: null, speakerId: null, status: "idle", signature: "" },
    frame: { ...next.frame, image: load.image, status: "ready", error: null, clip: load.clip, label: load.label ?? next.frame.label },
  };
}

export function speakerPickerChanged(state: SpeakerState, speakers: SpeakerBox[]): SpeakerState {
  const next = { ...state, speakers, edited: true };
  if (speakers.length > 0) {
    if (!speakers.some((box) => box.id === next.selectedId)) next.selectedId = speakers[0].id;
    if (!speakers.some((box) => box.id === next.lockedId)) next.lockedId = speakers[0].id;
  }
  return next;
}

export function speakerClipToggled(state: SpeakerState, index: number): SpeakerState {
  return state.frame.clip === index && state.frame.image && state.clipChoice === null ? clearSpeakerFrame(state) : state;
}

export function speakerClipEdited(state: SpeakerState, index: number): SpeakerState {
  return state.frame.clip === index && state.frame.image ? clearSpeakerFrame(state) : state;
}

export function speakerClipRemoved(state: SpeakerState, index: number): SpeakerState {
  let next = state;
  if (next.clipChoice === index) next = { ...next, clipChoice: null };
  else if (next.clipChoice !== null && next.clipChoice > index) next = { ...next, clipChoice: next.clipChoice - 1 };
  if (next.frame.clip === index) return clearSpeakerFrame(next);
  if (next.frame.clip !== null && next.frame.clip > index) {
    const crop = { ...next.crop, signature: lowerSignatureClip(next.crop.signature, index) };
    next = { ...next, frame: lowerClip(next.frame, index), crop };
  }
  return next;
}

export const selectedSpeakerBox = (state: Pick<SpeakerState, "speakers" | "selectedId">): SpeakerBox | undefined =>
  state.speakers.find((box) => box.id === state.selectedId) ?? state.speakers[0];

export function speakerClipIndex(state: SpeakerState, firstSelected: number | null): number | null {
  return state.frame.clip ?? state.clipChoice ?? firstSelected;
}

export function cropSignatureNow(state: SpeakerState, basis: PreviewBasis): string {
  const clip = speakerClipIndex(state, basis.firstSelected);
  const now = clipNow(basis, clip);
  const box = selectedSpeakerBox(state);
  return previewSignature(clip, now && box ? cropPreviewBody(now.session, now.picked, box, state.framePosition) : null);
}

export function isCropStale(state: SpeakerState, basis: PreviewBasis): boolean {
  const { crop } = state;
  if (!crop.image || crop.signature === "") return false;
  return crop.signature !== cropSignatureNow(state, basis);
}

export function speakerProgress(state: SpeakerState): ProgressView | null {
  const { frame, crop } = state;
  if (!busyOrDone(frame.status) && !busyOrDone(crop.status)) return null;
  const ofCrop = crop.status === "loading" || (crop.status === "ready" && frame.status !== "loading");
  return ofCrop ? { value: crop.progress, key: "ui.facecamPreviewProgress" } : { value: frame.progress, key: "ui.facecamProgress" };
}

export function speakerError(state: SpeakerState): ErrorView<"crop" | "frame"> | null {
  if (state.crop.status === "error" && state.crop.error) return { message: state.crop.error, of: "crop" };
  if (state.frame.error) return { message: state.frame.error, of: "frame" };
  return null;
}

export const clearSpeakerErrors = (state: SpeakerState): SpeakerState => ({
  ...state,
  frame: { ...state.frame, error: null },
  crop: { ...state.crop, error: null },
});

export function faceTrackingFields(reframeMode: string, state: SpeakerState): Pick<ProcessClipsRequest, "face_tracking_config"> {
  if (reframeMode !== "face_tracking" || state.source !== "manual") return {};
  const locked = state.switchMode === "locked";
  return {
    face_tracking_config: {
      mode: "manual",
      speakers: speakersSent(state.speakers),
      switch_mode: state.switchMode,
      locked_speaker_id: locked ? state.lockedId || state.speakers[0]?.id || "A" : null,
    },
  };
}
