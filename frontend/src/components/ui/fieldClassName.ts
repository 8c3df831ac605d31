export const fieldClassName =
  "w-full rounded-base border-2 border-border bg-secondary-background px-3 py-2 font-base text-foreground shadow-shadow outline-none transition-[box-shadow,border-color] placeholder:text-foreground/70 disabled:pointer-events-none disabled:opacity-60 focus-visible:ring-2 focus-visible:ring-ring";
