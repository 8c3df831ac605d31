// Values a backend of another version may send where a page expects some
// other kind: every record reader is tried with each of them.
export const ODD_VALUES: ReadonlyArray<readonly [string, unknown]> = [
  ["number as text", "7"],
  ["text as number", 7],
  ["null", null],
  ["array", [1, "a"]],
  ["object", { a: 1 }],
  ["negative", -3],
  ["not a date", "not a date"],
  // An object as JSON can carry it: turning it into text or a number throws.
  ["throws as text", JSON.parse('{"toString":1}')],
];

// Traces of a value drawn without being read: an object's or a list's text,
// a failed number or date, a missing value written out.
export const UNREAD_TRACES = /\[object |NaN|undefined|Invalid Date|^1,a$|(^|[^0-9])1,a([^0-9]|$)/;
