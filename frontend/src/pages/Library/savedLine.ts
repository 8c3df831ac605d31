// The "Saved to" line is shortened in its folder first and then in the
// middle of the file name, never at the name's end: the sentence is split
// into what the language puts around the path, the folder, and the file name
// as a head that may be cut and an end (with the extension) that stays.
export interface SavedLine {
  before: string;
  folder: string;
  nameHead: string;
  nameEnd: string;
  after: string;
}

const MARK = "\u0000";
// Enough of the name's end to tell it apart, with its extension.
const KEPT_END = 10;

export function splitSavedLine(sentence: (location: string) => string, path: string): SavedLine {
  const marked = sentence(MARK);
  const at = marked.indexOf(MARK);
  if (at < 0) return { before: marked, folder: "", nameHead: "", nameEnd: "", after: "" };
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1;
  // By code points, so no character is split in two.
  const name = Array.from(path.slice(cut));
  const end = Math.max(name.length - KEPT_END, 0);
  return {
    before: marked.slice(0, at),
    folder: path.slice(0, cut),
    nameHead: name.slice(0, end).join(""),
    nameEnd: name.slice(end).join(""),
    after: marked.slice(at + MARK.length).split(MARK).join(path),
  };
}
