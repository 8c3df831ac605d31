import { CheckCircle, Info, Warning, WarningCircle, X } from "@phosphor-icons/react";
import type { ReactNode } from "react";
import { cn } from "../ui/cn";

export type AlertTone = "danger" | "warning" | "success" | "info";

const TONES: Record<AlertTone, { className: string; Icon: typeof Info }> = {
  danger: { className: "bg-chart-1 text-main-foreground", Icon: WarningCircle },
  warning: { className: "bg-chart-3 text-main-foreground", Icon: Warning },
  success: { className: "bg-chart-4 text-main-foreground", Icon: CheckCircle },
  info: { className: "bg-chart-2 text-main-foreground", Icon: Info },
};

export interface AlertProps {
  tone?: AlertTone;
  children?: ReactNode;
  onDismiss?: () => void;
  className?: string;
}

export function Alert({ tone = "danger", children, onDismiss, className }: AlertProps) {
  const { className: toneClass, Icon } = TONES[tone];
  return (
    <div
      role="alert"
      data-tone={tone}
      className={cn("flex items-start gap-3 rounded-base border-2 border-border p-3 shadow-shadow", toneClass, className)}
    >
      <Icon size={20} weight="bold" aria-hidden="true" className="mt-0.5 shrink-0" />
      <div className="min-w-0 flex-1">{children}</div>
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
