import type { ButtonHTMLAttributes, Ref } from "react";
import { cn } from "./cn";

export type ButtonTone = "primary" | "secondary" | "pink" | "cyan" | "danger" | "white";

export const buttonTones: Record<ButtonTone, string> = {
  primary: "bg-main text-main-foreground",
  secondary: "bg-chart-2 text-main-foreground",
  pink: "bg-chart-1 text-main-foreground",
  cyan: "bg-chart-4 text-main-foreground",
  danger: "bg-chart-1 text-main-foreground",
  white: "bg-secondary-background text-foreground",
};

// A button's words are the page's own: beside a text that may be as long as
// the backend likes, the text gives way and the button keeps its width, up
// to its container's (a long label then wraps inside it).
export const buttonBase =
  "inline-flex min-h-11 max-w-full shrink-0 items-center justify-center gap-2 rounded-base border-2 border-border bg-main px-4 py-2 font-heading text-center leading-tight text-main-foreground shadow-shadow transition-transform hover:-translate-y-0.5 hover:translate-x-0.5 active:translate-x-boxShadowX active:translate-y-boxShadowY disabled:pointer-events-none disabled:opacity-60 focus-visible:ring-2 focus-visible:ring-ring";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  tone?: ButtonTone;
  ref?: Ref<HTMLButtonElement>;
}

export function Button({ tone = "primary", className, ...props }: ButtonProps) {
  return <button {...props} className={cn(buttonBase, buttonTones[tone], className)} />;
}
