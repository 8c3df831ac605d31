import { CheckCircle, Info, Warning, WarningCircle, X } from "@phosphor-icons/react";
import type { ReactNode } from "react";
import { cn } from "../ui/cn";

export type AlertTone = "danger" | "warning" | "success" | "info";

// Each icon is drawn by its own tag, so the build keeps only its bold drawing.
const ICON_CLASS = "mt-0.5 shrink-0";
const TONES: Record<AlertTone, { className: string; icon: ReactNode }> = {
  danger: { className: "bg-chart-1 text-main-foreground", icon: <WarningCircle size={20} weight="bold" aria-hidden="true" className={ICON_CLASS} /> },
  warning: { className: "bg-chart-3 text-main-foreground", icon: <Warning size={20} weight="bold" aria-hidden="true" className={ICON_CLASS} /> },
  success: { className: "bg-chart-4 text-main-foreground", icon: <CheckCircle size={20} weight="bold" aria-hidden="true" className={ICON_CLASS} /> },
  info: { className: "bg-chart-2 text-main-foreground", icon: <Info size={20} weight="bold" aria-hidden="true" className={ICON_CLASS} /> },
};

export interface AlertProps {
  tone?: AlertTone;
  children?: ReactNode;
  onDismiss?: () => void;
  className?: string;
}

export function Alert({ tone = "danger", children, onDismiss, className }: AlertProps) {
  const { className: toneClass, icon } = TONES[tone];
  return (
    <div
      role="alert"
      data-tone={tone}
      className={cn("flex items-start gap-3 rounded-base border-2 border-border p-3 shadow-shadow", toneClass, className)}
    >
      {icon}
      <div className="min-w-0 flex-1 [overflow-wrap:anywhere] shown-text">{children}</div>
      {onDismiss ? (
        <button
          type="button"
          aria-label="Dismiss alert"
          onClick={onDismiss}
          className="inline-flex h-7 w-7 shrink-0 items-center justify-center rounded-base border-2 border-border bg-secondary-background text-foreground"
        >
          <X size={14} aria-hidden="true" />
        </button>
      ) : null}
    </div>
  );
}
