import type { ReactNode } from "react";

export interface ModalBackdropProps {
  className: string;
  label: string;
  onClose: () => void;
  // Pages close on the press itself or on the completed click of the backdrop.
  closeOn?: "mousedown" | "click";
  children: ReactNode;
}

// A modal dialog's backdrop: a press on the backdrop itself, not on the
// dialog inside it, closes without applying anything.
export function ModalBackdrop({ className, label, onClose, closeOn = "mousedown", children }: ModalBackdropProps) {
  const onBackdrop = (event: { target: EventTarget; currentTarget: EventTarget }) => {
    if (event.target === event.currentTarget) onClose();
  };
  return (
    <div
      className={className}
      role="dialog"
      aria-modal="true"
      aria-label={label}
      onMouseDown={closeOn === "mousedown" ? onBackdrop : undefined}
      onClick={closeOn === "click" ? onBackdrop : undefined}
    >
      {children}
    </div>
  );
}
