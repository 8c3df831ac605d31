import type { HTMLAttributes } from "react";
import { cn } from "./cn";

export function Badge({ className, ...props }: HTMLAttributes<HTMLSpanElement>) {
  return (
    <span
      {...props}
      className={cn(
        "inline-flex items-center gap-1 rounded-base border-2 border-border bg-secondary-background px-2 py-1 text-xs font-base text-foreground shadow-shadow",
        className,
      )}
    />
  );
}
