import { WarningCircle, X } from "@phosphor-icons/react";
import { useEffect, useId, type ReactNode } from "react";
import { useI18n } from "../../i18n/I18nProvider";
import { Button, type ButtonTone } from "../ui/Button";

export interface ConfirmDialogProps {
  open: boolean;
  title: ReactNode;
  children?: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  busy?: boolean;
  tone?: ButtonTone;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog({ open, ...rest }: ConfirmDialogProps) {
  return open ? <OpenConfirmDialog {...rest} /> : null;
}

function OpenConfirmDialog({
  title,
  children,
  confirmLabel,
  cancelLabel,
  busy = false,
  tone = "danger",
  onConfirm,
  onCancel,
}: Omit<ConfirmDialogProps, "open">) {
  const { t } = useI18n();
  const titleId = useId();
  const bodyId = useId();
  useEffect(() => {
    if (busy) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onCancel();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [busy, onCancel]);

  return (
    <div
      data-testid="confirm-overlay"
      className="fixed inset-0 z-[120] flex items-center justify-center bg-black/55 p-4"
      onMouseDown={(event) => {
        // The second press of a double press began on what opened the
        // dialog, not on its backdrop: it must not close it again.
        if (!busy && event.target === event.currentTarget && event.detail <= 1) onCancel();
      }}
    >
      <div
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={bodyId}
        className="grid w-full max-w-[32rem] gap-4 rounded-base border-2 border-border bg-secondary-background p-5 shadow-shadow"
      >
        <div className="flex items-start gap-3">
          <span className="inline-flex h-10 w-10 shrink-0 items-center justify-center rounded-base border-2 border-border bg-chart-3">
            <WarningCircle size={22} aria-hidden="true" />
          </span>
          <h2 id={titleId} className="flex-1 font-heading text-lg">
            {title}
          </h2>
          <button
            type="button"
            aria-label={t("ui.closeConfirmation")}
            disabled={busy}
            onClick={onCancel}
            className="inline-flex h-9 w-9 items-center justify-center rounded-base border-2 border-border bg-background disabled:opacity-60"
          >
            <X size={16} aria-hidden="true" />
          </button>
        </div>
        <div id={bodyId} className="text-sm leading-relaxed">
          {children}
        </div>
        <div className="flex justify-end gap-3">
          <Button autoFocus tone="white" disabled={busy} onClick={onCancel}>
            {cancelLabel ?? t("ui.cancel")}
          </Button>
          <Button tone={tone} disabled={busy} onClick={onConfirm}>
            {busy ? t("ui.working") : (confirmLabel ?? t("ui.confirm"))}
          </Button>
        </div>
      </div>
    </div>
  );
}
