import type { HTMLAttributes } from "react";
import { cn } from "./cn";

// A badge's text (a status, a profile's name) may come from the backend: a
// long word wraps inside the badge, which stays within its container. Beside
// a longer text it keeps its own width, as a button does: the text gives way.
export function Badge({ className, ...props }: HTMLAttributes<HTMLSpanElement>) {
  return (
    <span
      {...props}
      className={cn(
        "inline-flex max-w-full shrink-0 items-center gap-1 rounded-base border-2 border-border bg-secondary-background px-2 py-1 text-xs font-base text-foreground shadow-shadow [overflow-wrap:anywhere] shown-text",
        className,
      )}
    />
  );
}
