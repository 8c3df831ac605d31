// What goes back to the backend is what came from it: a record read from the
// backend is open, so a save or a render sends every member it received, at
// every level and of every type. A settings save writes the members its
// action owns, each as the page shows it (`writeInto` of the action's own
// members onto the settings read just before it is sent), so what the user
// sees is what is stored; every other member goes back as stored.

type Members = Record<string, unknown>;

function isMembers(value: unknown): value is Members {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function sameData(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keysA = Object.keys(a);
  const keysB = Object.keys(b);
  if (keysA.length !== keysB.length) return false;
  return keysA.every((key) => key in b && sameData((a as Members)[key], (b as Members)[key]));
}

// `record` with `changes` written into it: a member that is an object on both
// sides takes the change member by member, so members the change does not
// name stay as they came; any other value replaces the member.
export function writeInto(record: unknown, changes: Members): Members {
  const next: Members = isMembers(record) ? { ...record } : {};
  for (const [key, value] of Object.entries(changes)) {
    next[key] = isMembers(value) && isMembers(next[key]) ? writeInto(next[key], value) : value;
  }
  return next;
}

// `stored` with what `edited` changes from `before` (both whole copies of a
// record as the page held it): for a whole object made from the page's copy,
// which names no members an action owns, only what differs goes onto what
// is stored.
export function changesOnto<R extends Members>(stored: R, before: Members, edited: Members): R {
  return applyDifference(stored, before, edited) as R;
}

function applyDifference(stored: unknown, before: Members, after: Members): Members {
  const came: Members = isMembers(stored) ? stored : {};
  const next: Members = { ...came };
  for (const key of Object.keys(before)) {
    if (!(key in after)) delete next[key];
  }
  for (const [key, value] of Object.entries(after)) {
    const was = before[key];
    // An object that came is gone through member by member even where the
    // user changed nothing in it: what it lacks is written all the same.
    if (isMembers(value) && isMembers(was) && isMembers(next[key])) next[key] = applyDifference(next[key], was, value);
    else if (!(key in came && key in before && sameData(was, value))) next[key] = value;
  }
  return next;
}
