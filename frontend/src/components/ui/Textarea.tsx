import type { TextareaHTMLAttributes } from "react";
import { cn } from "./cn";
import { fieldClassName } from "./fieldClassName";

export type TextareaProps = TextareaHTMLAttributes<HTMLTextAreaElement>;

export function Textarea({ className, ...props }: TextareaProps) {
  return <textarea {...props} className={cn(fieldClassName, "min-h-28 resize-y", className)} />;
}
