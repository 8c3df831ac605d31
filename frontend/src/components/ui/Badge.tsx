import type { HTMLAttributes } from "react";
import { cn } from "./cn";

// A badge's text (a status, a profile's name) may come from the backend: a
// long word wraps inside the badge, which stays within its container.
export function Badge({ className, ...props }: HTMLAttributes<HTMLSpanElement>) {
  return (
    <span
      {...props}
      className={cn(
        "inline-flex max-w-full items-center gap-1 rounded-base border-2 border-border bg-secondary-background px-2 py-1 text-xs font-base text-foreground shadow-shadow [overflow-wrap:anywhere]",
        className,
      )}
    />
  );
}
