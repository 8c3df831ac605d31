import type { HTMLAttributes } from "react";
import { cn } from "./cn";

export function Card({ className, ...props }: HTMLAttributes<HTMLElement>) {
  return (
    <section
      {...props}
      className={cn("rounded-base border-2 border-border bg-secondary-background p-5 text-foreground shadow-shadow", className)}
    />
  );
}
