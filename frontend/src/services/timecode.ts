import { boundedText } from "./boundedText";

// Clip times travel as HH:MM:SS,mmm; this module is the one place that reads
// and writes them.
export function parseTimecode(text: string): number | null {
  const normalized = text.trim().replace(",", ".");
  if (normalized === "") return null;
  const parts = normalized.split(":");
  if (parts.length > 3 || parts.some((part) => part.trim() === "")) return null;
  const numbers: number[] = [];
  for (const part of parts) {
    // Strict decimal: Number() would also take hex, exponents and "Infinity".
    if (!/^\s*(\d+\.?\d*|\.\d+)\s*$/.test(part)) return null;
    const value = Number(part);
    if (!Number.isFinite(value) || value < 0) return null;
    numbers.push(value);
  }
  if (numbers.length === 1) return numbers[0];
  if (numbers.length === 2) {
    const [minutes, seconds] = numbers;
    return seconds >= 60 ? null : minutes * 60 + seconds;
  }
  const [hours, minutes, seconds] = numbers;
  if (minutes >= 60 || seconds >= 60) return null;
  return hours * 3600 + minutes * 60 + seconds;
}

const pad = (value: number, width = 2) => String(value).padStart(width, "0");

export function formatTimecode(seconds: number): string {
  // toFixed first so binary noise (1.0005 * 1000 = 1000.4999…) still rounds its half upward.
  const totalMs = Math.round(Number((Math.max(0, seconds) * 1000).toFixed(6)));
  const hours = Math.floor(totalMs / 3_600_000);
  const minutes = Math.floor((totalMs % 3_600_000) / 60_000);
  const secs = Math.floor((totalMs % 60_000) / 1000);
  return `${pad(hours)}:${pad(minutes)}:${pad(secs)},${pad(totalMs % 1000, 3)}`;
}

// A time that does not read as one is shown as it came, bounded.
export function displayTimecode(text: string): string {
  if (text.trim() === "") return "";
  const seconds = parseTimecode(text);
  if (seconds === null) return boundedText(text.trim());
  const whole = Math.floor(seconds);
  return `${pad(Math.floor(whole / 3600))}:${pad(Math.floor((whole % 3600) / 60))}:${pad(whole % 60)}`;
}

export function normalizeTimecode(text: string): string | null {
  const seconds = parseTimecode(text);
  return seconds === null ? null : formatTimecode(seconds);
}

export function isTimecodeRange(start: string, end: string): boolean {
  const from = parseTimecode(start);
  const to = parseTimecode(end);
  return from !== null && to !== null && to > from;
}
