import { failureText, textOf } from "../services/readers";
import type { PlaceholderValues } from "./translations";

// A message a page keeps on screen. One of ours is kept as its key and
// values and put into words when drawn, so it follows a change of language;
// a text from elsewhere (the backend's own message) is kept as it came.
// A value may itself be one of our messages (the name of a button), which
// is put into words with it.
export type MessageValues = Record<string, string | number | Message>;
export type Message = { key: string; values?: MessageValues } | { text: string };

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

// What a failure says: ours as we said it, another's own message as it came,
// else ours under the given key; without one, whatever the failure was.
export function failureSaid(failure: unknown, fallbackKey?: string): Message {
  if (failure instanceof MessageError) return failure.said;
  if (failure instanceof Error && failure.message) return told(failure.message);
  if (fallbackKey !== undefined) return said(fallbackKey);
  return told(failure instanceof Error ? "" : failureText(failure));
}
