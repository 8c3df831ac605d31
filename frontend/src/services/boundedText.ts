// The backend keeps titles as long as they come (seen: ten megabytes), and
// laying out such a text blocks the page for seconds. Lists, headings and
// dialogs draw a bounded prefix; the record itself is left whole.
export const SHOWN_TEXT_CHARS = 200;

// A text from outside as a page draws it among its own words: its start
// (cutText), isolated from the words around it (isolated).
export function boundedText(text: string, limit = SHOWN_TEXT_CHARS): string {
  return isolated(cutText(text, limit));
}

// The start of a text where it stands alone (a field's value, which may be
// edited and sent back): no letter carrying more marks than writing puts on
// one (see MARKS_PER_LETTER), then at most `limit` units and an ellipsis
// where it was cut, with nothing added. Thinned before it is cut, so letters
// that each carry dozens of marks take the room of letters with a few.
export function cutText(text: string, limit = SHOWN_TEXT_CHARS): string {
  if (text.length <= limit && !mayPileMarks(text)) return text;
  const { start, whole } = thinnedStart(text, limit + 1);
  return whole && start.length <= limit ? start : `${textStart(start, limit)}…`;
}

// Writing stacks a few marks on a letter (Vietnamese two, Thai three, a
// Tibetan or Burmese stack, a pointed Hebrew letter with its accent four or
// five). A text that piles dozens on one letter draws a column of them far
// above and below its line, over whatever stands there: a letter keeps its
// first marks and leaves out the rest. The joiners count with the marks, or
// a run broken up by them would carry on without end.
export const MARKS_PER_LETTER = 5;
const MARK = /^[\p{M}\u200c\u200d]$/u;

// Every mark and joiner lies at U+0300 or above. A text without a longer run
// of such units than a letter may carry has nothing to leave out; this look
// is several times faster than the full one, and a job's log has a hundred
// thousand lines.
function mayPileMarks(text: string): boolean {
  let run = 0;
  for (let at = 0; at < text.length; at += 1) {
    if (text.charCodeAt(at) < 0x300) run = 0;
    else if (++run > MARKS_PER_LETTER) return true;
  }
  return false;
}

// Which units of the basic plane are marks, learnt as they are met: 0 not
// yet known, 1 a mark or joiner, 2 neither.
let marksSeen: Uint8Array | null = null;

function isMark(point: number): boolean {
  if (point < 0x300) return false;
  if (point > 0xffff) return MARK.test(String.fromCodePoint(point));
  marksSeen ??= new Uint8Array(0x10000);
  if (marksSeen[point] === 0) marksSeen[point] = MARK.test(String.fromCharCode(point)) ? 1 : 2;
  return marksSeen[point] === 1;
}

// Marks left out, per unit of the start asked for, before the rest of a
// text is taken as cut: a title of letters that each carry a few hundred
// marks is thinned to its bound, and a text of nothing but marks costs no
// more than one of that size. Its start is drawn on every render.
const LEFT_OUT_PER_UNIT = 64;

// The thinned text's first `units` units (never half a character), and
// whether nothing of the text is left after them. One pass that stops once
// it has them, so a text of ten megabytes costs what its start costs; a
// pattern over a long run of marks would also run out of stack.
function thinnedStart(text: string, units: number): { start: string; whole: boolean } {
  let start = "";
  // Where the part not yet copied into `start` begins.
  let from = 0;
  let run = 0;
  let leftOut = 0;
  let at = 0;
  while (at < text.length) {
    const point = text.codePointAt(at)!;
    const size = point > 0xffff ? 2 : 1;
    if (!isMark(point)) run = 0;
    else if (++run > MARKS_PER_LETTER) {
      if ((leftOut += size) > units * LEFT_OUT_PER_UNIT) break;
      if (at > from) start += text.slice(from, at);
      at += size;
      from = at;
      continue;
    }
    if (start.length + (at - from) + size > units) break;
    at += size;
  }
  return { start: start + text.slice(from, at), whole: at >= text.length };
}

// At most the first `limit` UTF-16 units of a text (as a field's maxLength
// counts them), never half a character: a cut between the two halves of one
// would draw a broken glyph.
export function textStart(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const last = text.charCodeAt(limit - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? limit - 1 : limit);
}

const FSI = "\u2068";
const PDI = "\u2069";
// Right-to-left letters and digits, and the marks that set a direction.
const SETS_DIRECTION = /[\u0590-\u08ff\u200f\u202a-\u202e\u2066-\u2069\ufb1d-\ufdff\ufe70-\ufefe\u{10800}-\u{10fff}\u{1e800}-\u{1efff}]/u;
const ISOLATE_MARK = /[\u2066-\u2069]/g;

// The page's own words all run left to right. A text from outside that holds
// right-to-left letters or direction marks would reorder the words beside it
// (an override left open mirrors the rest of the sentence), so it is drawn
// as one first-strong isolate: its own direction inside, no effect outside.
// A text without any cannot move left-to-right words and is drawn as it
// came, so it still reads, and is found, by exactly its characters.
export function isolated(text: string): string {
  if (!SETS_DIRECTION.test(text)) return text;
  // Isolates the text opens are closed before its end, and one it closes
  // without having opened it is left out: either would carry it past its end.
  let open = 0;
  let whole = text.startsWith(FSI) && text.endsWith(PDI);
  const inside = text.replace(ISOLATE_MARK, (mark: string, at: number) => {
    if (mark !== PDI) {
      open += 1;
      return mark;
    }
    if (open === 0) {
      whole = false;
      return "";
    }
    open -= 1;
    if (open === 0 && at !== text.length - 1) whole = false;
    return mark;
  });
  // Already one isolate from end to end: drawn as it is.
  if (whole && open === 0) return text;
  return FSI + inside + PDI.repeat(open) + PDI;
}

// A message (an error, a status line, a log line) may say more than a title.
export const SHOWN_MESSAGE_CHARS = 2_000;
// The most entries a page draws from one list of an answer that is not
// windowed.
export const SHOWN_LIST_ITEMS = 1_000;

// A copy of a value from an answer: every text cut to its start and every
// list and member list cut to its first entries, at every level. Its texts
// are the answer's own (cutText): a copy may seed a field, or hold an
// address the page asks with. Whatever is sent back starts from the answer
// itself.
export function boundedCopy(value: unknown, limit = SHOWN_TEXT_CHARS): unknown {
  return copyWith(value, (text) => cutText(text, limit));
}

// A copy of an answer the page only draws: every text as boundedText draws
// it, isolated from the page's words around it.
export function drawnCopy(value: unknown, limit = SHOWN_TEXT_CHARS): unknown {
  return copyWith(value, (text) => boundedText(text, limit));
}

function copyWith(value: unknown, shown: (text: string) => string): unknown {
  if (typeof value === "string") return shown(value);
  if (Array.isArray(value)) return value.slice(0, SHOWN_LIST_ITEMS).map((entry) => copyWith(entry, shown));
  if (typeof value !== "object" || value === null) return value;
  const members: Array<[string, unknown]> = [];
  for (const name in value) {
    if (!Object.hasOwn(value, name)) continue;
    if (members.length === SHOWN_LIST_ITEMS) break;
    members.push([shown(name), copyWith((value as Record<string, unknown>)[name], shown)]);
  }
  return Object.fromEntries(members);
}
