import type { ComponentProps } from "react";
import { cn } from "./cn";

// The ref reaches the section, so a page can scroll a card into view. A word
// longer than the card's width (a name or version from the backend) wraps
// inside it rather than carrying its row, and the controls beside it, out.
export function Card({ className, ...props }: ComponentProps<"section">) {
  return (
    <section
      {...props}
      className={cn("rounded-base border-2 border-border bg-secondary-background p-5 text-foreground shadow-shadow [overflow-wrap:anywhere]", className)}
    />
  );
}
