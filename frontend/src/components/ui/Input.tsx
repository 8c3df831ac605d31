import type { InputHTMLAttributes } from "react";
import { cn } from "./cn";
import { fieldClassName } from "./fieldClassName";
import { useFieldText } from "./fieldText";

export type InputProps = InputHTMLAttributes<HTMLInputElement>;

export function Input({ className, value, onChange, ...props }: InputProps) {
  return <input {...props} {...useFieldText(value, onChange)} className={cn(fieldClassName, className)} />;
}
