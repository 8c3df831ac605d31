import { WarningCircle, X } from "@phosphor-icons/react";
import { useId, useRef, type ReactNode } from "react";
import { useI18n } from "../../i18n/I18nProvider";
import { Button, type ButtonTone } from "../ui/Button";
import { Modal } from "../ui/Modal";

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
  const cancel = useRef<HTMLButtonElement>(null);

  // The panel never grows past the window: the title and the body scroll
  // between the fixed foot and the top, so the buttons stay in view.
  return (
    <Modal
      overlayClassName="fixed inset-0 z-[120] flex items-center justify-center bg-black/55 p-4"
      className="grid max-h-full w-full max-w-[32rem] grid-rows-[minmax(0,1fr)_auto] gap-4 rounded-base border-2 border-border bg-secondary-background p-5 shadow-shadow"
      role="alertdialog"
      labelledBy={titleId}
      describedBy={bodyId}
      initialFocus={cancel}
      locked={busy}
      onClose={onCancel}
    >
      <div className="grid min-h-0 gap-4 overflow-y-auto">
        <div className="flex items-start gap-3">
          <span className="inline-flex h-10 w-10 shrink-0 items-center justify-center rounded-base border-2 border-border bg-chart-3">
            <WarningCircle size={22} aria-hidden="true" />
          </span>
          <h2 id={titleId} className="min-w-0 flex-1 font-heading text-lg">
            {title}
          </h2>
          <button
            type="button"
            aria-label={t("ui.closeConfirmation")}
            disabled={busy}
            onClick={onCancel}
            className="inline-flex h-9 w-9 shrink-0 items-center justify-center rounded-base border-2 border-border bg-background disabled:opacity-60"
          >
            <X size={16} aria-hidden="true" />
          </button>
        </div>
        <div id={bodyId} className="text-sm leading-relaxed">
          {children}
        </div>
      </div>
      <div className="flex flex-wrap justify-end gap-3">
        <Button ref={cancel} tone="white" disabled={busy} onClick={onCancel}>
          {cancelLabel ?? t("ui.cancel")}
        </Button>
        <Button tone={tone} disabled={busy} onClick={onConfirm}>
          {busy ? t("ui.working") : (confirmLabel ?? t("ui.confirm"))}
        </Button>
      </div>
    </Modal>
  );
}
