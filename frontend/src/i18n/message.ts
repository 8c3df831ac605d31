import { failureText, textOf } from "../services/readers";
import type { PlaceholderValues } from "./translations";

// A message a page keeps on screen. One of ours is kept as its key and
// values and put into words when drawn, so it follows a change of language;
// a text from elsewhere (the backend's own message) is kept as it came.
// A value may itself be one of our messages (the name of a button), which
// is put into words with it.
export type MessageValues = Record<string, string | number | Message>;
// `refused`: the text is the backend's refusal, its reason for doing nothing.
export type Message = { key: string; values?: MessageValues } | { text: string; refused?: boolean };

export const said = (key: string, values?: MessageValues): Message => ({ key, values });
export const told = (text: string): Message => ({ text });

export type Translate = (key: string, values?: PlaceholderValues) => string;

export function inWords(t: Translate, message: Message): string {
  if (!("key" in message)) return textOf(message.text) ?? "";
  if (!message.values) return t(message.key);
  const values: PlaceholderValues = {};
  for (const [name, value] of Object.entries(message.values)) values[name] = typeof value === "object" && value !== null ? inWords(t, value) : value;
  return t(message.key, values);
}

// A failure of our own making, thrown where the page that shows it is not at
// hand: it carries what it says, not words of the language of the moment.
export class MessageError extends Error {
  constructor(readonly said: Message) {
    super("key" in said ? said.key : said.text);
    this.name = "MessageError";
  }
}

// The backend's own refusal: an answer of the 4xx kind, with its reason.
function isBackendRefusal(failure: Error): boolean {
  const status = (failure as { status?: unknown }).status;
  return failure.name === "BackendAnswerError" && typeof status === "number" && status >= 400 && status < 500;
}

// What a failure says: ours as we said it, another's own message as it came
// (marked when it is the backend's refusal), else ours under the given key;
// without one, whatever the failure was.
export function failureSaid(failure: unknown, fallbackKey?: string): Message {
  if (failure instanceof MessageError) return failure.said;
  if (failure instanceof Error && failure.message) return isBackendRefusal(failure) ? { text: failure.message, refused: true } : told(failure.message);
  if (fallbackKey !== undefined) return said(fallbackKey);
  return told(failure instanceof Error ? "" : failureText(failure));
}

// Whether the message is the backend's refusal: it ran nothing, so it is
// never shown as a run that failed.
export const isRefusal = (message: Message | null | undefined): boolean => message != null && "text" in message && message.refused === true;
