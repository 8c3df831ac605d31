import type { PlaceholderValues } from "./translations";

// A message a page keeps on screen. One of ours is kept as its key and
// values and put into words when drawn, so it follows a change of language;
// a text from elsewhere (the backend's own message) is kept as it came.
export type Message = { key: string; values?: PlaceholderValues } | { text: string };

export const said = (key: string, values?: PlaceholderValues): Message => ({ key, values });
export const told = (text: string): Message => ({ text });

export function inWords(t: (key: string, values?: PlaceholderValues) => string, message: Message): string {
  return "key" in message ? t(message.key, message.values) : message.text;
}

// A failure's own message as it came, else ours under the given key.
export function failureSaid(failure: unknown, fallbackKey: string): Message {
  return failure instanceof Error && failure.message ? told(failure.message) : said(fallbackKey);
}
