import { useRef } from "react";
import { cutText, SHOWN_MESSAGE_CHARS } from "../../services/boundedText";

// A field holds the value it was given whole: a save that leaves it untouched
// sends it back as it came. It draws no more of it than anyone types into a
// field, since laying out a text of megabytes in a field blocks the page for
// seconds at every change. Past that length it draws the start of the text,
// as a message is drawn, and an edit there stores what the user sees.
export const FIELD_TEXT_CHARS = 10_000;

// What a field draws of `value`. `typed` is the last text the field itself
// handed on: the user's own text is drawn whole, however long.
export function fieldText<V>(value: V, typed?: string): V | string {
  if (typeof value !== "string" || value.length <= FIELD_TEXT_CHARS || value === typed) return value;
  return cutText(value, SHOWN_MESSAGE_CHARS);
}

// The value and change handler of a text field, drawn by the rule above.
export function useFieldText<V, E extends { target: { value: string } }>(value: V, onChange: ((event: E) => void) | undefined) {
  const typed = useRef<string>(undefined);
  return {
    value: fieldText(value, typed.current),
    onChange:
      onChange &&
      ((event: E) => {
        typed.current = event.target.value;
        onChange(event);
      }),
  };
}
