import * as SelectPrimitive from "@radix-ui/react-select";
import { Check } from "@phosphor-icons/react";
import { useEffect, useState, type ReactNode, type RefObject } from "react";
import type { SelectOption } from "./Select";

export interface SelectMenuProps {
  options: SelectOption[];
  // Position of the chosen option, -1 when the value matches none.
  index: number;
  shownLabel: ReactNode;
  openAtStart: boolean;
  onChoose: (key: string) => void;
  onOpened: () => void;
  onRecord: () => void;
  disabled?: boolean;
  ariaLabel?: string;
  className: string;
  triggerRef: RefObject<HTMLButtonElement | null>;
  caret: ReactNode;
}

// A busy page still gets its closed lists built this long after it showed.
const IDLE_BUILD_TIMEOUT_MS = 1_000;

// Runs `run` when the browser is idle; answers the cancel.
function whenIdle(run: () => void): () => void {
  if (typeof window.requestIdleCallback === "function") {
    const handle = window.requestIdleCallback(run, { timeout: IDLE_BUILD_TIMEOUT_MS });
    return () => window.cancelIdleCallback(handle);
  }
  const timer = window.setTimeout(run, 0);
  return () => window.clearTimeout(timer);
}

// Radix refuses an empty item value, and pages do use "" as a real choice, so
// items are keyed by position and mapped back to their values.
export function SelectMenu({
  options,
  index,
  shownLabel,
  openAtStart,
  onChoose,
  onOpened,
  onRecord,
  disabled,
  ariaLabel,
  className,
  triggerRef,
  caret,
}: SelectMenuProps) {
  const [open, setOpen] = useState(openAtStart);
  // A closed list still builds all its items (typing on the closed trigger
  // picks from them); a page with several selects would build them all
  // before it first shows, so they are built once the browser is idle, or
  // when the list opens.
  const [built, setBuilt] = useState(openAtStart);
  useEffect(() => (built ? undefined : whenIdle(() => setBuilt(true))), [built]);
  return (
    <SelectPrimitive.Root
      value={index >= 0 ? String(index) : ""}
      onValueChange={onChoose}
      open={open}
      onOpenChange={(next) => {
        setOpen(next);
        if (next) {
          setBuilt(true);
          onOpened();
        }
      }}
      disabled={disabled}
    >
      <SelectPrimitive.Trigger
        ref={triggerRef}
        aria-label={ariaLabel}
        onPointerDown={onRecord}
        onKeyDown={onRecord}
        className={className}
      >
        <span className="min-w-0 truncate">
          <SelectPrimitive.Value placeholder={shownLabel}>{shownLabel}</SelectPrimitive.Value>
        </span>
        <SelectPrimitive.Icon asChild>{caret}</SelectPrimitive.Icon>
      </SelectPrimitive.Trigger>
      {built || open ? (
        <SelectPrimitive.Portal>
          <SelectPrimitive.Content
            position="popper"
            side="bottom"
            sideOffset={8}
            className="z-50 max-h-72 min-w-(--radix-select-trigger-width) overflow-y-auto rounded-base border-2 border-border bg-secondary-background p-1.5 text-foreground shadow-shadow"
          >
            <SelectPrimitive.Viewport className="grid gap-1">
              {options.map((option, position) => (
                <SelectPrimitive.Item
                  key={position}
                  value={String(position)}
                  className="relative flex min-h-9 cursor-pointer items-center rounded-base border-2 border-transparent py-1.5 pr-8 pl-2 font-base outline-none select-none data-[highlighted]:border-border data-[highlighted]:bg-main data-[state=checked]:bg-main data-[state=checked]:text-main-foreground data-[highlighted]:text-main-foreground"
                >
                  <SelectPrimitive.ItemText>{option.label}</SelectPrimitive.ItemText>
                  <SelectPrimitive.ItemIndicator className="absolute right-2 inline-flex items-center">
                    <Check size={16} weight="bold" aria-hidden="true" />
                  </SelectPrimitive.ItemIndicator>
                </SelectPrimitive.Item>
              ))}
            </SelectPrimitive.Viewport>
          </SelectPrimitive.Content>
        </SelectPrimitive.Portal>
      ) : null}
    </SelectPrimitive.Root>
  );
}
