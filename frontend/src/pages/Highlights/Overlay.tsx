import { X } from "@phosphor-icons/react";
import type { ReactNode } from "react";
import { Button, cn } from "../../components/ui";
import { Modal } from "../../components/ui/Modal";
import { useI18n } from "../../i18n/I18nProvider";

export interface OverlayProps {
  label: string;
  heading: string;
  subtitle: string;
  className?: string;
  // What the close button says: "Close" unless the overlay shows a preview.
  closeLabel?: string;
  onClose: () => void;
  children?: ReactNode;
}

// A modal backdrop over the page: pressing the backdrop itself, or the close
// button, leaves without applying anything.
export function Overlay({ label, heading, subtitle, className, closeLabel, onClose, children }: OverlayProps) {
  const { t } = useI18n();
  return (
    <Modal overlayClassName="processing-preview-overlay" className={cn("session-diagnostics-dialog", className)} label={label} onClose={onClose}>
      <div className="row overlay-header">
        <div className="tight-stack">
          <h2 className="clip-card-title">{heading}</h2>
          <span className="muted">{subtitle}</span>
        </div>
        <Button tone="white" onClick={onClose}>
          <X size={18} weight="bold" aria-hidden="true" /> {closeLabel ?? t("ui.close")}
        </Button>
      </div>
      {children}
    </Modal>
  );
}
