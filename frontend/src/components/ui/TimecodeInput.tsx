import { useLayoutEffect, useRef, useState, type FocusEvent, type PointerEvent } from "react";
import { Input, type InputProps } from "./Input";

export interface TimecodeInputProps extends Omit<InputProps, "value"> {
  value: string;
  display: (value: string) => string;
}

// Shows the raw text while editing and the tidy form at rest, so typing is
// never fought by reformatting.
export function TimecodeInput({ value, display, onFocus, onBlur, onPointerDown, ...props }: TimecodeInputProps) {
  const [focused, setFocused] = useState(false);
  const pointerFocus = useRef(false);
  const selectOnShow = useRef<HTMLInputElement | null>(null);

  // Swapping the text on focus drops the select-all a text field gets when
  // reached by keyboard, and typing would then append to the old time.
  useLayoutEffect(() => {
    const input = selectOnShow.current;
    selectOnShow.current = null;
    if (focused && input && input.ownerDocument.activeElement === input) input.select();
  }, [focused]);

  return (
    <Input
      {...props}
      value={focused ? value : display(value)}
      onPointerDown={(event: PointerEvent<HTMLInputElement>) => {
        // A press places the caret itself; only a press that brings the focus counts.
        pointerFocus.current = event.currentTarget.ownerDocument.activeElement !== event.currentTarget;
        onPointerDown?.(event);
      }}
      onFocus={(event: FocusEvent<HTMLInputElement>) => {
        selectOnShow.current = pointerFocus.current ? null : event.currentTarget;
        pointerFocus.current = false;
        setFocused(true);
        onFocus?.(event);
      }}
      onBlur={(event: FocusEvent<HTMLInputElement>) => {
        pointerFocus.current = false;
        setFocused(false);
        onBlur?.(event);
      }}
    />
  );
}
