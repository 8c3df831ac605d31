import type { ReactNode } from "react";
import { cn } from "./cn";

export interface SwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: ReactNode;
  disabled?: boolean;
}

export function Switch({ checked, onChange, label, disabled = false }: SwitchProps) {
  const state = checked ? "on" : "off";
  return (
    <label className={cn("inline-flex items-center gap-2 text-sm font-base text-foreground", disabled && "opacity-60")}>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-label={typeof label === "string" ? label : undefined}
        aria-disabled={disabled || undefined}
        disabled={disabled}
        data-state={state}
        onClick={() => onChange(!checked)}
        className={cn(
          "relative inline-flex h-6 w-11 shrink-0 items-center rounded-full border-2 border-border bg-secondary-background shadow-shadow transition-colors focus-visible:ring-2 focus-visible:ring-ring",
          checked && "bg-main",
        )}
      >
        <span
          data-state={state}
          className={cn(
            "block size-4 translate-x-0.5 rounded-full border-2 border-border bg-foreground transition-transform",
            checked && "translate-x-5.5 bg-secondary-background",
          )}
        />
      </button>
      <span>{label}</span>
    </label>
  );
}
