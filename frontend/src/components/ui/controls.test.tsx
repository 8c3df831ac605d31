import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useRef, useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { I18nProvider, LANGUAGE_STORAGE_KEY } from "../../i18n/I18nProvider";
import { loadLanguage, type LanguageCode } from "../../i18n/translations";
import { SHOWN_TEXT_CHARS } from "../../services/boundedText";
import { useHorizontalWheelScroll } from "../../services/useHorizontalWheelScroll";
import { displayTimecode } from "../../services/timecode";
import { Button, Field, Input, Progress, Select, Switch, Textarea, TimecodeInput, cn } from "./index";
import { loadSelectMachinery } from "./Select";

describe("cn and Button", () => {
  it("lets the later utility of a group win", () => {
    expect(cn("px-2 bg-main", false && "hidden", { "text-xs": true }, "px-4")).toBe("bg-main text-xs px-4");
  });

  it.each([
    ["primary", "bg-main"],
    ["secondary", "bg-chart-2"],
    ["pink", "bg-chart-1"],
    ["cyan", "bg-chart-4"],
    ["danger", "bg-chart-1"],
    ["white", "bg-secondary-background"],
  ] as const)("tone %s paints %s only", (tone, background) => {
    render(<Button tone={tone}>Go</Button>);
    const classes = screen.getByRole("button").className.split(" ");
    expect(classes.filter((name) => name.startsWith("bg-"))).toEqual([background]);
  });

  it("gives the caller's classes the last word and passes native properties through", () => {
    const onClick = vi.fn();
    render(
      <Button tone="white" className="bg-main" type="submit" onClick={onClick}>
        Go
      </Button>,
    );
    const button = screen.getByRole("button");
    expect(button.className.split(" ").filter((name) => name.startsWith("bg-"))).toEqual(["bg-main"]);
    expect(button).toHaveAttribute("type", "submit");
    fireEvent.click(button);
    expect(onClick).toHaveBeenCalledOnce();
  });
});

describe("Progress", () => {
  it.each([
    [1.4, "100", "100%"],
    [-0.2, "0", "0%"],
    [0.456, "46", "45.6%"],
  ])("value %d announces %s", (value, now, width) => {
    render(
      <I18nProvider>
        <Progress value={value} />
      </I18nProvider>,
    );
    const bar = screen.getByRole("progressbar", { name: "Progress" });
    expect(bar).toHaveAttribute("aria-valuenow", now);
    expect((bar.firstChild as HTMLElement).style.width).toBe(width);
  });

  it.each([
    ["id", "Progres"],
    ["ms", "Kemajuan"],
    ["zh-CN", "进度"],
  ] as Array<[LanguageCode, string]>)("is named in the language on screen: %s %s", async (code, name) => {
    await loadLanguage(code);
    window.localStorage.setItem(LANGUAGE_STORAGE_KEY, code);
    render(
      <I18nProvider>
        <Progress value={0.5} />
      </I18nProvider>,
    );
    expect(screen.getByRole("progressbar", { name })).toHaveAttribute("aria-valuenow", "50");
  });
});

describe("Switch", () => {
  it("reports the opposite state and announces it", () => {
    const onChange = vi.fn();
    render(<Switch checked={false} onChange={onChange} label="Autosave" />);
    const control = screen.getByRole("switch", { name: "Autosave" });
    expect(control).toHaveAttribute("aria-checked", "false");
    expect(control).toHaveAttribute("data-state", "off");
    expect(control).not.toHaveAttribute("aria-disabled");
    fireEvent.click(control);
    expect(onChange).toHaveBeenCalledWith(true);
  });
});

describe("Field and TimecodeInput", () => {
  it("shows the tidy form at rest and the raw text while focused", () => {
    const onBlur = vi.fn();
    render(
      <Field label="Start" helper="hh:mm:ss">
        <TimecodeInput value="90.5" display={displayTimecode} onChange={() => {}} onBlur={onBlur} />
      </Field>,
    );
    const input = screen.getByLabelText(/Start/) as HTMLInputElement;
    expect(input.value).toBe("00:01:30");
    fireEvent.focus(input);
    expect(input.value).toBe("90.5");
    fireEvent.blur(input);
    expect(input.value).toBe("00:01:30");
    expect(onBlur).toHaveBeenCalledOnce();
  });

  // A field reached by keyboard has its whole time selected, so typing
  // replaces it as in a text field; a press keeps the caret where it lands.
  it.each([
    ["by keyboard", false, [0, 12]],
    ["by a press", true, [12, 12]],
  ])("selects the raw time when focused %s", (_how, pressed, selection) => {
    render(<TimecodeInput aria-label="End" value="00:00:11,000" display={displayTimecode} onChange={() => {}} />);
    const field = screen.getByLabelText("End") as HTMLInputElement;
    if (pressed) fireEvent.pointerDown(field);
    act(() => field.focus());
    expect(field.value).toBe("00:00:11,000");
    expect([field.selectionStart, field.selectionEnd]).toEqual(selection);
  });

  it("merges input classes", () => {
    render(<Input aria-label="x" className="px-1" />);
    expect(screen.getByLabelText("x").className).toMatch(/(^| )px-1( |$)/);
    expect(screen.getByLabelText("x").className).not.toMatch(/px-3/);
  });
});

// A text field given a stored text of megabytes draws only its start (laying
// the whole out blocks the page), keeps the text whole for a save that leaves
// it alone, stores what the user sees once edited, and draws the user's own
// long text whole.
describe("a text field holding a text beyond any typed length", () => {
  const STORED = `s${"x".repeat(50_000)}`;
  const fields = [
    ["Input", (props: { value: string; onChange: (event: { target: { value: string } }) => void }) => <Input aria-label="Field" {...props} />],
    ["Textarea", (props: { value: string; onChange: (event: { target: { value: string } }) => void }) => <Textarea aria-label="Field" {...props} />],
  ] as const;

  function Held({ Control, first }: { Control: (typeof fields)[number][1]; first: string }) {
    const [value, setValue] = useState(first);
    return (
      <>
        <Control value={value} onChange={(event) => setValue(event.target.value)} />
        <output data-testid="held">{value.length}</output>
      </>
    );
  }
  const held = () => Number(screen.getByTestId("held").textContent);
  const field = () => screen.getByLabelText("Field") as HTMLInputElement | HTMLTextAreaElement;

  it.each(fields)("%s draws the start of a stored text and keeps it whole until edited", (_name, Control) => {
    render(<Held Control={Control} first={STORED} />);
    const shown = field().value;
    expect(shown.length).toBeLessThan(5_000);
    expect(shown.startsWith("sxxx")).toBe(true);
    expect(held()).toBe(STORED.length);
    fireEvent.change(field(), { target: { value: `${shown}!` } });
    expect(field().value).toBe(`${shown}!`);
    expect(held()).toBe(shown.length + 1);
  });

  it.each(fields)("%s draws a stored right-to-left text with nothing added, since an edit hands back what it draws", (_name, Control) => {
    render(<Held Control={Control} first={`\u202e${STORED}`} />);
    const shown = field().value;
    expect(shown.startsWith("\u202esxxx")).toBe(true);
    expect(shown).not.toMatch(/[\u2066-\u2069]/);
  });

  it.each(fields)("%s draws a long text the user typed whole", (_name, Control) => {
    render(<Held Control={Control} first="" />);
    fireEvent.change(field(), { target: { value: STORED } });
    expect(field().value).toBe(STORED);
    fireEvent.change(field(), { target: { value: `${STORED}!` } });
    expect(field().value).toBe(`${STORED}!`);
    expect(held()).toBe(STORED.length + 1);
  });

  it("a text a field may hold is drawn as it is", () => {
    const typical = `https://${"a".repeat(2_000)}.example`;
    render(<Input aria-label="Field" readOnly value={typical} />);
    expect(field().value).toBe(typical);
  });
});

const options = [
  <option key="a" value="">
    Current settings
  </option>,
  <option key="b" value="b">
    Bravo
  </option>,
  <option key="c" value={3}>
    Three
  </option>,
];

describe("Select value rules", () => {
  it.each([
    ["value matching an option", { value: "b" }, "Bravo"],
    ["a number value", { value: 3 }, "Three"],
    ["an empty value that is an option", { value: "" }, "Current settings"],
    ["a list value uses its first member", { value: ["b", "x"] }, "Bravo"],
    ["an empty list is the empty value", { value: [] as string[] }, "Current settings"],
    ["a value matching nothing shows itself, never another option", { value: "zzz" }, "zzz (not in this list)"],
    ["a number matching nothing shows itself", { value: 7 }, "7 (not in this list)"],
    ["ten megabytes matching nothing show a bounded part", { value: "z".repeat(10 * 1024 * 1024) }, `${"z".repeat(SHOWN_TEXT_CHARS)}… (not in this list)`],
    ["defaultValue without value", { defaultValue: "b" }, "Bravo"],
    ["neither: the first option", {}, "Current settings"],
  ])("%s", (_name, props, label) => {
    render(
      <I18nProvider>
        <Select aria-label="Profile" {...props}>
          {options}
        </Select>
      </I18nProvider>,
    );
    expect(screen.getByRole("combobox", { name: "Profile" })).toHaveTextContent(label);
  });

  it("offers a value matching nothing first, marked as held, and reports a choice like a native change", async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(
      <I18nProvider>
        <Select aria-label="Profile" value="zzz" onChange={onChange}>
          {options}
        </Select>
      </I18nProvider>,
    );
    await user.click(screen.getByRole("combobox"));
    const items = await screen.findAllByRole("option");
    expect(items.map((item) => item.textContent)).toEqual(["zzz (not in this list)", "Current settings", "Bravo", "Three"]);
    expect(items.filter((item) => item.getAttribute("aria-selected") === "true").map((item) => item.textContent)).toEqual([
      "zzz (not in this list)",
    ]);
    await user.click(screen.getByRole("option", { name: "Current settings" }));
    expect(onChange).toHaveBeenCalledWith(expect.objectContaining({ target: { value: "" } }));
  });

  it("draws only the start of a held value of megabytes", () => {
    const held = `m${"x".repeat(1_000_000)}`;
    render(
      <I18nProvider>
        <Select aria-label="Model" value={held}>
          {options}
        </Select>
      </I18nProvider>,
    );
    const drawn = screen.getByRole("combobox").textContent ?? "";
    expect(drawn).toMatch(/^mxxx.*\(not in this list\)$/);
    expect(drawn.length).toBeLessThan(1_000);
  });

  it("an empty value that no option holds shows no option at all", () => {
    render(
      <Select aria-label="Account" value="">
        <option value="a">Alpha</option>
      </Select>,
    );
    expect(screen.getByRole("combobox", { name: "Account" })).toHaveTextContent(/^$/);
  });

  it("offers a clear button only when clearable with a value, without opening the list", async () => {
    const user = userEvent.setup();
    const onClear = vi.fn();
    const { rerender } = render(
      <Select aria-label="Profile" value="b" clearable onClear={onClear}>
        {options}
      </Select>,
    );
    await user.click(screen.getByRole("button", { name: "Clear selection" }));
    expect(onClear).toHaveBeenCalledOnce();
    expect(screen.queryByRole("listbox")).toBeNull();
    rerender(
      <Select aria-label="Profile" value="" clearable onClear={onClear}>
        {options}
      </Select>,
    );
    expect(screen.queryByRole("button", { name: "Clear selection" })).toBeNull();
  });

  it("a select drawn once the list machinery is here still picks by typing on its closed trigger", async () => {
    await loadSelectMachinery();
    const onChange = vi.fn();
    render(
      <Select aria-label="Profile" value="" onChange={onChange}>
        {options}
      </Select>,
    );
    const trigger = screen.getByRole("combobox", { name: "Profile" });
    // The closed list is built when the page is idle.
    await act(() => new Promise((settled) => setTimeout(settled, 20)));
    trigger.focus();
    fireEvent.keyDown(trigger, { key: "t" });
    expect(onChange).toHaveBeenCalledWith(expect.objectContaining({ target: { value: "3" } }));
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("opening the list puts scrolled ancestors back where they were", async () => {
    // Frames run when the test says so: under load real frames may all pass
    // before the jump below is staged.
    const frames = new Map<number, FrameRequestCallback>();
    let nextFrame = 0;
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => {
      frames.set(++nextFrame, callback);
      return nextFrame;
    });
    vi.stubGlobal("cancelAnimationFrame", (id: number) => frames.delete(id));
    const runFrames = () => {
      while (frames.size > 0) {
        const [id, callback] = frames.entries().next().value!;
        frames.delete(id);
        callback(0);
      }
    };
    const user = userEvent.setup();
    render(
      <div data-testid="panel" style={{ overflow: "auto", height: 50 }}>
        <Select aria-label="Profile" value="b">
          {options}
        </Select>
      </div>,
    );
    const panel = screen.getByTestId("panel");
    Object.defineProperty(panel, "scrollHeight", { value: 500 });
    Object.defineProperty(panel, "clientHeight", { value: 50 });
    panel.scrollTop = 120;
    await user.click(screen.getByRole("combobox"));
    await screen.findAllByRole("option");
    panel.scrollTop = 0; // the jump that focusing the list can cause
    runFrames();
    expect(panel.scrollTop).toBe(120);
  });
});

function Strip({ onReady }: { onReady: (element: HTMLDivElement) => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useHorizontalWheelScroll(ref);
  return <div ref={(element) => { ref.current = element; if (element) onReady(element); }} data-testid="strip" />;
}

describe("useHorizontalWheelScroll", () => {
  function setup(scrollWidth: number) {
    let strip!: HTMLDivElement;
    render(<Strip onReady={(element) => (strip = element)} />);
    Object.defineProperty(strip, "scrollWidth", { value: scrollWidth });
    Object.defineProperty(strip, "clientWidth", { value: 200 });
    return strip;
  }

  it.each([
    ["pixels", { deltaY: 30, deltaMode: 0 }, 30, true],
    ["lines", { deltaY: 2, deltaMode: 1 }, 36, true],
    ["pages", { deltaY: 1, deltaMode: 2 }, 200, true],
    ["mostly sideways", { deltaY: 5, deltaX: 20, deltaMode: 0 }, 0, false],
    ["with Ctrl (zoom)", { deltaY: 30, deltaMode: 0, ctrlKey: true }, 0, false],
  ])("wheel in %s", (_name, init, scrolled, cancelled) => {
    const strip = setup(600);
    const event = new WheelEvent("wheel", { ...init, cancelable: true, bubbles: true });
    act(() => {
      strip.dispatchEvent(event);
    });
    expect(strip.scrollLeft).toBe(scrolled);
    expect(event.defaultPrevented).toBe(cancelled);
  });

  it("leaves a strip that fits alone", () => {
    const strip = setup(200);
    const event = new WheelEvent("wheel", { deltaY: 30, cancelable: true });
    strip.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });
});
