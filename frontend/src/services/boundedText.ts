// The backend keeps titles as long as they come (seen: ten megabytes), and
// laying out such a text blocks the page for seconds. Lists, headings and
// dialogs draw a bounded prefix; the record itself is left whole.
export const SHOWN_TEXT_CHARS = 200;

export function boundedText(text: string, limit = SHOWN_TEXT_CHARS): string {
  if (text.length <= limit) return text;
  let end = limit;
  // A cut between the two halves of a character would draw a broken glyph.
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return `${text.slice(0, end)}…`;
}
