import type { InputHTMLAttributes } from "react";
import { cn } from "./cn";
import { fieldClassName } from "./fieldClassName";

export type InputProps = InputHTMLAttributes<HTMLInputElement>;

export function Input({ className, ...props }: InputProps) {
  return <input {...props} className={cn(fieldClassName, className)} />;
}
