// The backend keeps titles as long as they come (seen: ten megabytes), and
// laying out such a text blocks the page for seconds. Lists, headings and
// dialogs draw a bounded prefix; the record itself is left whole.
export const SHOWN_TEXT_CHARS = 200;

export function boundedText(text: string, limit = SHOWN_TEXT_CHARS): string {
  return text.length <= limit ? text : `${textStart(text, limit)}…`;
}

// At most the first `limit` UTF-16 units of a text (as a field's maxLength
// counts them), never half a character: a cut between the two halves of one
// would draw a broken glyph.
export function textStart(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const last = text.charCodeAt(limit - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? limit - 1 : limit);
}

// A message (an error, a status line, a log line) may say more than a title.
export const SHOWN_MESSAGE_CHARS = 2_000;
// The most entries a page draws from one list of an answer that is not
// windowed.
export const SHOWN_LIST_ITEMS = 1_000;

// A copy for drawing of a value from an answer: every text bounded and every
// list and member list cut to its first entries, at every level. It is for
// the page only; whatever is sent back starts from the answer itself.
export function boundedCopy(value: unknown, limit = SHOWN_TEXT_CHARS): unknown {
  if (typeof value === "string") return boundedText(value, limit);
  if (Array.isArray(value)) return value.slice(0, SHOWN_LIST_ITEMS).map((entry) => boundedCopy(entry, limit));
  if (typeof value !== "object" || value === null) return value;
  const members: Array<[string, unknown]> = [];
  for (const name in value) {
    if (!Object.hasOwn(value, name)) continue;
    if (members.length === SHOWN_LIST_ITEMS) break;
    members.push([boundedText(name, limit), boundedCopy((value as Record<string, unknown>)[name], limit)]);
  }
  return Object.fromEntries(members);
}
