import { CaretDown, X } from "@phosphor-icons/react";
import {
  Children,
  isValidElement,
  useEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent,
  type ReactElement,
  type ReactNode,
} from "react";
import { useI18n } from "../../i18n/I18nProvider";
import { boundedText } from "../../services/boundedText";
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

// A value that none of the options holds is shown as itself and offered
// first, marked as not among the options, so the select never shows another
// option than the one it holds and keeping it needs no choice. An empty value
// stays unshown.
export function withUnlisted(options: SelectOption[], current: string, label: (value: string) => ReactNode): SelectOption[] {
  if (current === "" || options.some((option) => option.value === current)) return options;
  return [{ value: current, label: label(current) }, ...options];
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

// The list's machinery (positioning, focus and scroll handling) is a module
// of its own, fetched when a select is first about to open; until then a
// select is its trigger alone, drawn the same.
type Machinery = typeof import("./SelectMenu");
let machinery: Machinery | null = null;
let machineryLoad: Promise<Machinery> | null = null;

export function loadSelectMachinery(): Promise<Machinery> {
  machineryLoad ??= import("./SelectMenu").then(
    (module) => {
      machinery = module;
      return module;
    },
    (failure: unknown) => {
      machineryLoad = null;
      throw failure;
    },
  );
  return machineryLoad;
}

const OPENING_KEYS = new Set(["Enter", " ", "ArrowDown", "ArrowUp"]);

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
  const { t } = useI18n();
  const listed = readOptions(children);
  const [uncontrolled, setUncontrolled] = useState(() => selectedValue(undefined, defaultValue, listed));
  const current = value !== undefined ? valueText(value) : uncontrolled;
  const options = withUnlisted(listed, current, (unlisted) => t("ui.unlistedOption", { value: boundedText(unlisted) }));
  const index = options.findIndex((option) => option.value === current);
  const shown = index >= 0 ? options[index] : undefined;

  // A select mounted after the machinery arrived uses it at once; one shown
  // before switches over only when it is used, so nothing moves under the
  // user's hands.
  const [live, setLive] = useState<{ Menu: Machinery["SelectMenu"]; open: boolean } | null>(() =>
    machinery ? { Menu: machinery.SelectMenu, open: false } : null,
  );
  const focusOnSwitch = useRef(false);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const snapshot = useRef<ScrollSnapshot | null>(null);
  const pendingFrames = useRef<number[]>([]);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      for (const frame of pendingFrames.current) cancelAnimationFrame(frame);
    };
  }, []);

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

  // Opening through the switch-over is not reported by the list itself.
  const switchedOpen = live?.open === true;
  useEffect(() => {
    if (!live) return;
    if (focusOnSwitch.current) {
      focusOnSwitch.current = false;
      triggerRef.current?.focus();
    }
    if (switchedOpen) restore();
    // Runs once per switch-over.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [live]);

  const choose = (key: string) => {
    const option = options[Number(key)];
    if (!option) return;
    if (value === undefined) setUncontrolled(option.value);
    onChange?.({ target: { value: option.value }, currentTarget: { value: option.value } });
  };

  const switchOver = (open: boolean) => {
    focusOnSwitch.current = document.activeElement === triggerRef.current;
    loadSelectMachinery().then(
      (module) => {
        if (mounted.current) setLive((was) => was ?? { Menu: module.SelectMenu, open });
      },
      () => {
        // Offline start-up files cannot happen in the shell; the trigger stays.
      },
    );
  };

  const triggerClass = cn(fieldClassName, "inline-flex min-w-0 items-center justify-between gap-2 text-left", className);
  const caret = <CaretDown size={18} weight="bold" aria-hidden="true" className="shrink-0" />;

  return (
    <div className="flex w-full items-center gap-2">
      {live ? (
        <live.Menu
          options={options}
          index={index}
          shownLabel={shown?.label}
          openAtStart={live.open}
          onChoose={choose}
          onOpened={restore}
          onRecord={record}
          disabled={disabled}
          ariaLabel={ariaLabel}
          className={triggerClass}
          triggerRef={triggerRef}
          caret={caret}
        />
      ) : (
        <button
          ref={triggerRef}
          type="button"
          role="combobox"
          aria-label={ariaLabel}
          aria-expanded={false}
          aria-autocomplete="none"
          data-state="closed"
          data-disabled={disabled ? "" : undefined}
          disabled={disabled}
          className={triggerClass}
          onPointerEnter={() => void loadSelectMachinery().catch(() => {})}
          onFocus={() => void loadSelectMachinery().catch(() => {})}
          onPointerDown={(event: PointerEvent<HTMLButtonElement>) => {
            if (event.button !== 0 || event.ctrlKey) return;
            event.preventDefault();
            record();
            switchOver(true);
          }}
          onKeyDown={(event: KeyboardEvent<HTMLButtonElement>) => {
            if (!OPENING_KEYS.has(event.key)) return;
            event.preventDefault();
            record();
            switchOver(true);
          }}
          // A tap or an assistive click can come as a click alone, with no
          // press before it; after a press the switch-over is already on its way.
          onClick={() => {
            if (live) return;
            record();
            switchOver(true);
          }}
        >
          <span className="min-w-0 truncate">
            <span style={{ pointerEvents: "none" }}>{shown?.label}</span>
          </span>
          {caret}
        </button>
      )}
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
