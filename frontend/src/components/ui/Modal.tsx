import * as Dialog from "@radix-ui/react-dialog";
import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent, type ReactNode, type RefObject } from "react";
import { cn } from "./cn";
import { handFocusOn } from "./listFocus";
import { keepFocusOutOfMediaControls } from "./mediaFocus";
import { holdPressAfterClose, watchPresses } from "./pressAfterClose";

export interface ModalProps {
  // The full-window backdrop's class; the panel's class.
  overlayClassName: string;
  className?: string;
  role?: "dialog" | "alertdialog";
  // The accessible name: a text, or the id of the element that holds it.
  label?: string;
  labelledBy?: string;
  describedBy?: string;
  // Where focus goes first; without it, the first control of the panel.
  initialFocus?: RefObject<HTMLElement | null>;
  // A press on the backdrop itself closes, on the press or on its click.
  closeOn?: "mousedown" | "click";
  // While something runs that the dialog stands for, neither Escape nor the
  // backdrop closes it.
  locked?: boolean;
  onClose: () => void;
  children: ReactNode;
}

// Every modal of the interface: focus stays inside while it is open and goes
// back to the control that opened it, Escape closes it unless it is locked
// (focus never stays where Escape goes unheard), and what covered the page
// never lets a closing press through.
// Render it only while the modal is open.
export function Modal({
  overlayClassName,
  className,
  role = "dialog",
  label,
  labelledBy,
  describedBy,
  initialFocus,
  closeOn = "mousedown",
  locked = false,
  onClose,
  children,
}: ModalProps) {
  // The opener is what had focus as the modal came up; focus moves in later.
  const [opener] = useState(() => (typeof document === "undefined" ? null : document.activeElement));
  const lockedRef = useRef(locked);
  lockedRef.current = locked;

  useLayoutEffect(() => {
    watchPresses();
    return holdPressAfterClose;
  }, []);

  // The panel is drawn a moment after the modal mounts.
  const [panel, setPanel] = useState<HTMLDivElement | null>(null);
  useEffect(() => (panel ? keepFocusOutOfMediaControls(panel) : undefined), [panel]);

  // A later press of a double press began on what opened the modal, not on
  // its backdrop: it must not close the modal again at once.
  const onBackdrop = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget && event.detail <= 1 && !lockedRef.current) onClose();
  };
  // A click counts as the backdrop's only when its press began there too: a
  // press inside the panel (a select opening over it) can end as a click the
  // browser hands to the backdrop.
  const pressedOnBackdrop = useRef(false);
  const onBackdropPress = (event: MouseEvent<HTMLDivElement>) => {
    pressedOnBackdrop.current = event.target === event.currentTarget;
    if (closeOn === "mousedown") onBackdrop(event);
  };
  const onBackdropClick = (event: MouseEvent<HTMLDivElement>) => {
    if (closeOn === "click" && pressedOnBackdrop.current) onBackdrop(event);
    pressedOnBackdrop.current = false;
  };

  return (
    <Dialog.Root
      open
      onOpenChange={(open) => {
        if (!open && !lockedRef.current) onClose();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay
          className={overlayClassName}
          onMouseDown={onBackdropPress}
          onClick={onBackdropClick}
        >
          <Dialog.Content
            ref={setPanel}
            role={role}
            aria-label={label}
            aria-labelledby={labelledBy}
            aria-describedby={describedBy}
            className={cn("modal-panel", className)}
            onOpenAutoFocus={(event) => {
              const first = initialFocus?.current;
              if (!first) return;
              event.preventDefault();
              first.focus();
            }}
            onCloseAutoFocus={(event) => {
              event.preventDefault();
              // Focus comes back a moment after the panel is gone; by then the
              // user may have put it somewhere else, and it stays there.
              const now = document.activeElement;
              if (now && now !== document.body && now.isConnected && !panel?.contains(now)) return;
              if (!(opener instanceof HTMLElement)) return;
              if (opener.isConnected) opener.focus();
              // An opener that went with what the dialog removed, or that is
              // switched off while its command runs, leaves it to its list.
              if (document.activeElement !== opener) handFocusOn(opener);
            }}
            onEscapeKeyDown={(event) => {
              if (lockedRef.current) event.preventDefault();
            }}
            // The backdrop's own handler decides, with the page's rule for it.
            onPointerDownOutside={(event) => event.preventDefault()}
            onInteractOutside={(event) => event.preventDefault()}
          >
            {children}
          </Dialog.Content>
        </Dialog.Overlay>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
