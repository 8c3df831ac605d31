import type { TextareaHTMLAttributes } from "react";
import { cn } from "./cn";
import { fieldClassName } from "./fieldClassName";
import { useFieldText } from "./fieldText";

export type TextareaProps = TextareaHTMLAttributes<HTMLTextAreaElement>;

export function Textarea({ className, value, onChange, ...props }: TextareaProps) {
  return <textarea {...props} {...useFieldText(value, onChange)} className={cn(fieldClassName, "min-h-28 resize-y", className)} />;
}
