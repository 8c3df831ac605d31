import * as SelectPrimitive from "@radix-ui/react-select";
import { CaretDown, Check, X } from "@phosphor-icons/react";
import { Children, isValidElement, useRef, useState, type ReactElement, type ReactNode } from "react";
import { cn } from "./cn";
import { fieldClassName } from "./fieldClassName";

type RawValue = string | number | readonly string[] | undefined;

export interface SelectChangeEvent {
  target: { value: string };
  currentTarget: { value: string };
}

export interface SelectProps {
  children?: ReactNode;
  value?: RawValue;
  defaultValue?: RawValue;
  onChange?: (event: SelectChangeEvent) => void;
  disabled?: boolean;
  clearable?: boolean;
  onClear?: () => void;
  className?: string;
  "aria-label"?: string;
}

export interface SelectOption {
  value: string;
  label: ReactNode;
}

export function readOptions(children: ReactNode): SelectOption[] {
  const options: SelectOption[] = [];
  Children.forEach(children, (child) => {
    if (!isValidElement(child)) return;
    const props = (child as ReactElement<{ value?: unknown; children?: ReactNode }>).props;
    options.push({ value: props.value === undefined || props.value === null ? "" : String(props.value), label: props.children });
  });
  return options;
}

export function valueText(value: RawValue): string {
  if (Array.isArray(value)) return value.length > 0 ? String(value[0]) : "";
  return String(value);
}

export function selectedValue(value: RawValue, defaultValue: RawValue, options: SelectOption[]): string {
  if (value !== undefined) return valueText(value);
  if (defaultValue !== undefined) return valueText(defaultValue);
  return options[0]?.value ?? "";
}

interface ScrollSnapshot {
  x: number;
  y: number;
  elements: Array<{ element: Element; left: number; top: number }>;
}

function takeSnapshot(from: Element): ScrollSnapshot {
  const elements: ScrollSnapshot["elements"] = [];
  for (let node = from.parentElement; node; node = node.parentElement) {
    if (node.scrollHeight > node.clientHeight || node.scrollWidth > node.clientWidth) {
      elements.push({ element: node, left: node.scrollLeft, top: node.scrollTop });
    }
  }
  return { x: window.scrollX, y: window.scrollY, elements };
}

function restoreSnapshot(snapshot: ScrollSnapshot): void {
  for (const { element, left, top } of snapshot.elements) {
    element.scrollLeft = left;
    element.scrollTop = top;
  }
  window.scrollTo(snapshot.x, snapshot.y);
}

// Radix refuses an empty item value, and pages do use "" as a real choice, so
// items are keyed by position and mapped back to their values.
export function Select({
  children,
  value,
  defaultValue,
  onChange,
  disabled,
  clearable,
  onClear,
  className,
  "aria-label": ariaLabel,
}: SelectProps) {
  const options = readOptions(children);
  const [uncontrolled, setUncontrolled] = useState(() => selectedValue(undefined, defaultValue, options));
  const current = value !== undefined ? valueText(value) : uncontrolled;
  const index = options.findIndex((option) => option.value === current);
  const shown = index >= 0 ? options[index] : options[0];

  const triggerRef = useRef<HTMLButtonElement>(null);
  const snapshot = useRef<ScrollSnapshot | null>(null);
  const pendingFrames = useRef<number[]>([]);

  const record = () => {
    if (triggerRef.current) snapshot.current = takeSnapshot(triggerRef.current);
  };

  const restore = () => {
    const saved = snapshot.current;
    if (!saved) return;
    for (const frame of pendingFrames.current) cancelAnimationFrame(frame);
    pendingFrames.current = [];
    restoreSnapshot(saved);
    const first = requestAnimationFrame(() => {
      restoreSnapshot(saved);
      const second = requestAnimationFrame(() => restoreSnapshot(saved));
      pendingFrames.current = [second];
    });
    pendingFrames.current = [first];
  };

  const choose = (key: string) => {
    const option = options[Number(key)];
    if (!option) return;
    if (value === undefined) setUncontrolled(option.value);
    onChange?.({ target: { value: option.value }, currentTarget: { value: option.value } });
  };

  return (
    <div className="flex w-full items-center gap-2">
      <SelectPrimitive.Root
        value={index >= 0 ? String(index) : ""}
        onValueChange={choose}
        onOpenChange={(open) => {
          if (open) restore();
        }}
        disabled={disabled}
      >
        <SelectPrimitive.Trigger
          ref={triggerRef}
          aria-label={ariaLabel}
          onPointerDown={record}
          onKeyDown={record}
          className={cn(fieldClassName, "inline-flex min-w-0 items-center justify-between gap-2 text-left", className)}
        >
          <span className="min-w-0 truncate">
            <SelectPrimitive.Value placeholder={shown?.label}>{shown?.label}</SelectPrimitive.Value>
          </span>
          <SelectPrimitive.Icon asChild>
            <CaretDown size={18} weight="bold" aria-hidden="true" className="shrink-0" />
          </SelectPrimitive.Icon>
        </SelectPrimitive.Trigger>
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
      </SelectPrimitive.Root>
      {clearable && current !== "" && (
        <button
          type="button"
          aria-label="Clear selection"
          onClick={() => onClear?.()}
          className="inline-flex size-6 shrink-0 items-center justify-center rounded-full border-2 border-border bg-secondary-background text-foreground"
        >
          <X size={14} weight="bold" aria-hidden="true" />
        </button>
      )}
    </div>
  );
}
