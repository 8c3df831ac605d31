import { useState, type FocusEvent } from "react";
import { Input, type InputProps } from "./Input";

export interface TimecodeInputProps extends Omit<InputProps, "value"> {
  value: string;
  display: (value: string) => string;
}

// Shows the raw text while editing and the tidy form at rest, so typing is
// never fought by reformatting.
export function TimecodeInput({ value, display, onFocus, onBlur, ...props }: TimecodeInputProps) {
  const [focused, setFocused] = useState(false);
  return (
    <Input
      {...props}
      value={focused ? value : display(value)}
      onFocus={(event: FocusEvent<HTMLInputElement>) => {
        setFocused(true);
        onFocus?.(event);
      }}
      onBlur={(event: FocusEvent<HTMLInputElement>) => {
        setFocused(false);
        onBlur?.(event);
      }}
    />
  );
}
