// Geometry of the framing box pickers: everything is a fraction of the frame
// (origin top left), so boxes survive any displayed size.
import type { FacecamBox, SpeakerBox, SpeakerId } from "./types";

export interface Point {
  x: number;
  y: number;
}

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const round4 = (value: number) => Math.round(value * 10_000) / 10_000;

export function normalisedPointer(clientX: number, clientY: number, surface: Rect): Point {
  return {
    x: clamp((clientX - surface.left) / Math.max(1, surface.width), 0, 1),
    y: clamp((clientY - surface.top) / Math.max(1, surface.height), 0, 1),
  };
}

export function rectBetween(anchor: Point, point: Point): FacecamBox {
  return {
    x: Math.min(anchor.x, point.x),
    y: Math.min(anchor.y, point.y),
    width: Math.abs(point.x - anchor.x),
    height: Math.abs(point.y - anchor.y),
  };
}

export const FACECAM_THRESHOLD_PX = 6;

export function facecamThreshold(displayWidth: number, displayHeight: number): number {
  return FACECAM_THRESHOLD_PX / Math.max(1, Math.min(displayWidth, displayHeight));
}

// Pointer positions are divided separately, so a drag of exactly the
// threshold can land a hair under it; that hair must not clear the box.
const HAIR = 1e-9;

// A click or a tiny drag clears the box; anything larger is the new box.
export function commitFacecamDraw(pending: FacecamBox, displayWidth: number, displayHeight: number): FacecamBox | null {
  const threshold = facecamThreshold(displayWidth, displayHeight);
  if (pending.width + HAIR < threshold || pending.height + HAIR < threshold) return null;
  return pending;
}

export const SPEAKER_IDS: readonly SpeakerId[] = ["A", "B", "C", "D", "E", "F"];

const ACCENTS: Record<string, string> = {
  A: "#8b5cf6",
  B: "#06b6d4",
  C: "#f97316",
  D: "#10b981",
  E: "#ec4899",
  F: "#eab308",
};

export function speakerAccent(id: string): string {
  return ACCENTS[id] ?? "var(--main)";
}

export const SPEAKER_MIN_WIDTH = 0.05;
export const SPEAKER_MAX_WIDTH = 0.65;
export const SPEAKER_MIN_HEIGHT = 0.08;
export const SPEAKER_MAX_HEIGHT = 0.85;
export const NEW_SPEAKER_WIDTH = 0.14;
export const NEW_SPEAKER_HEIGHT = 0.24;

// A changed box keeps the other members it came with.
export function normaliseSpeakerBox(box: SpeakerBox): SpeakerBox {
  const width = clamp(box.width, SPEAKER_MIN_WIDTH, SPEAKER_MAX_WIDTH);
  const height = clamp(box.height, SPEAKER_MIN_HEIGHT, SPEAKER_MAX_HEIGHT);
  return {
    ...box,
    id: box.id,
    x: round4(clamp(box.x, 0, 1 - width)),
    y: round4(clamp(box.y, 0, 1 - height)),
    width: round4(width),
    height: round4(height),
  };
}

export function moveSpeakerBox(origin: SpeakerBox, dx: number, dy: number): SpeakerBox {
  return normaliseSpeakerBox({ ...origin, x: origin.x + dx, y: origin.y + dy });
}

export type Corner = "nw" | "ne" | "sw" | "se";
export const CORNERS: readonly Corner[] = ["nw", "ne", "sw", "se"];

export function resizeSpeakerBox(origin: SpeakerBox, corner: Corner, dx: number, dy: number): SpeakerBox {
  let left = origin.x;
  let top = origin.y;
  let right = origin.x + origin.width;
  let bottom = origin.y + origin.height;
  if (corner === "nw" || corner === "sw") left = Math.min(right - SPEAKER_MIN_WIDTH, clamp(origin.x + dx, 0, 1));
  else right = Math.max(left + SPEAKER_MIN_WIDTH, clamp(origin.x + origin.width + dx, 0, 1));
  if (corner === "nw" || corner === "ne") top = Math.min(bottom - SPEAKER_MIN_HEIGHT, clamp(origin.y + dy, 0, 1));
  else bottom = Math.max(top + SPEAKER_MIN_HEIGHT, clamp(origin.y + origin.height + dy, 0, 1));
  return normaliseSpeakerBox({ ...origin, x: left, y: top, width: right - left, height: bottom - top });
}

// The list with a new box appended, or null when all six ids are in use.
export function addSpeaker(speakers: readonly SpeakerBox[], point?: Point): SpeakerBox[] | null {
  const id = SPEAKER_IDS.find((candidate) => !speakers.some((box) => box.id === candidate));
  if (!id) return null;
  const x = point ? point.x - NEW_SPEAKER_WIDTH / 2 : Math.min(0.78, 0.16 + (speakers.length % 4) * 0.18);
  const y = point ? point.y - NEW_SPEAKER_HEIGHT / 2 : 0.22;
  return [...speakers, normaliseSpeakerBox({ id, x, y, width: NEW_SPEAKER_WIDTH, height: NEW_SPEAKER_HEIGHT })];
}

// Null when the box may not go (the last one stays).
export function removeSpeaker(
  speakers: readonly SpeakerBox[],
  id: string,
  selectedId: string,
): { speakers: SpeakerBox[]; selectedId: string } | null {
  if (speakers.length <= 1) return null;
  const rest = speakers.filter((box) => box.id !== id);
  if (rest.length === speakers.length) return null;
  return { speakers: rest, selectedId: selectedId === id ? rest[0].id : selectedId };
}

export const FRAME_CHIPS: readonly number[] = [0.05, 0.25, 0.5, 0.75, 0.9];
export const SLIDER_MIN = 0.02;
export const SLIDER_MAX = 0.9;

export function chipActive(position: number, chip: number): boolean {
  return Math.abs(position - chip) < 0.025;
}

export function sliderValue(position: number): number {
  return clamp(position, SLIDER_MIN, SLIDER_MAX);
}

export function wholePercent(fraction: number): string {
  return `${Math.round(fraction * 100)}%`;
}
