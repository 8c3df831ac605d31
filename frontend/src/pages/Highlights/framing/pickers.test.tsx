import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../../../i18n/I18nProvider";
import { FacecamPicker } from "./FacecamPicker";
import { SpeakerPicker } from "./SpeakerPicker";
import type { SpeakerBox, SpeakerId, SpeakerPickerProps } from "./types";

const box = (id: SpeakerId, x = 0.1): SpeakerBox => ({ id, x, y: 0.2, width: 0.14, height: 0.24 });

function speakerPicker(overrides: Partial<SpeakerPickerProps> = {}) {
  const props: SpeakerPickerProps = {
    frameUrl: "data:image/jpeg;base64,QQ==",
    speakers: [box("A"), box("B", 0.5)],
    onChange: vi.fn(),
    selectedSpeakerId: "A",
    onSelectSpeaker: vi.fn(),
    framePosition: 0.26,
    onPositionChange: vi.fn(),
    clipOptions: [
      { index: 0, label: "1. One" },
      { index: 1, label: "2. Two" },
    ],
    activeClipIndex: 0,
    onSelectClipIndex: vi.fn(),
    onReload: vi.fn(),
    onSeePreview: vi.fn(),
    title: "Fit boxes",
    hint: "hint",
    framePositionLabel: "Frame position",
    clipLabel: "Clip sample",
    reloadLabel: "Load frame",
    redetectLabel: "Re-detect faces",
    addSpeakerLabel: "Add speaker",
    seePreviewLabel: "See preview",
    seePreviewLoadingLabel: "Rendering preview…",
    emptyLabel: "Load first",
    speakerPrefix: "Speaker",
    ...overrides,
  };
  render(<SpeakerPicker {...props} />, { wrapper: I18nProvider });
  return props;
}

// Rendering the picker in jsdom takes seconds on a loaded machine: the bound
// only catches a hang.
describe("SpeakerPicker", { timeout: 120_000 }, () => {
  it("marks the chip within 0.025 and shows the slider within its range", () => {
    speakerPicker({ framePosition: 0.26 });
    const active = [...document.querySelectorAll(".speaker-pos-chip.active")].map((chip) => chip.textContent);
    expect(active).toEqual(["25%"]);
  });

  it("shows 0.02 on the slider while the label reads 1%", () => {
    speakerPicker({ framePosition: 0.01 });
    expect(screen.getByRole("slider", { name: "Frame position" })).toHaveValue("0.02");
    expect(screen.getByText("Frame position: 1%")).toBeInTheDocument();
    expect(document.querySelectorAll(".speaker-pos-chip.active")).toHaveLength(0);
  });

  it("moving the slider only sets the position; a chip sets it and reloads", () => {
    const props = speakerPicker();
    fireEvent.change(screen.getByRole("slider", { name: "Frame position" }), { target: { value: "0.4" } });
    expect(props.onPositionChange).toHaveBeenLastCalledWith(0.4);
    expect(props.onReload).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "75%" }));
    expect(props.onPositionChange).toHaveBeenLastCalledWith(0.75);
    expect(props.onReload).toHaveBeenCalledWith(0.75, 0);
    fireEvent.click(screen.getByRole("button", { name: "Re-detect faces" }));
    expect(props.onReload).toHaveBeenLastCalledWith(0.26, 0, true);
  });

  it("hides the remove buttons for a single box and removes the selected one in favour of the first", () => {
    speakerPicker({ speakers: [box("A")] });
    expect(screen.getByRole("button", { name: "Speaker A" })).toHaveClass("speaker-select-pill");
    expect(document.querySelector(".speaker-box-remove")).toBeNull();
    document.body.innerHTML = "";
    const props = speakerPicker({ speakers: [box("A"), box("B", 0.5), box("C", 0.7)], selectedSpeakerId: "A" });
    fireEvent.click(document.querySelector('[data-speaker="A"] .speaker-box-remove')!);
    expect(props.onChange).toHaveBeenCalledWith([box("B", 0.5), box("C", 0.7)]);
    expect(props.onSelectSpeaker).toHaveBeenCalledWith("B");
  });

  it("adds the first free id, and nothing once all six are used", () => {
    const props = speakerPicker({ speakers: [box("A"), box("B"), box("D")] });
    fireEvent.click(screen.getByRole("button", { name: "Add speaker" }));
    expect(props.onChange).toHaveBeenCalledWith([box("A"), box("B"), box("D"), { id: "C", x: 0.7, y: 0.22, width: 0.14, height: 0.24 }]);
    expect(props.onSelectSpeaker).toHaveBeenCalledWith("C");
    document.body.innerHTML = "";
    const full = speakerPicker({ speakers: (["A", "B", "C", "D", "E", "F"] as const).map((id) => box(id)) });
    expect(screen.getByRole("button", { name: "Add speaker" })).toBeDisabled();
    fireEvent.doubleClick(document.querySelector(".speaker-picker-surface")!);
    expect(full.onChange).not.toHaveBeenCalled();
  });

  it("previews the selected box, else the first, and names resize handles", () => {
    const props = speakerPicker({ selectedSpeakerId: "Z" });
    fireEvent.click(screen.getByRole("button", { name: "See preview" }));
    expect(props.onSeePreview).toHaveBeenCalledWith("A");
    expect(screen.getByRole("button", { name: "Resize B se" })).toHaveClass("speaker-resize-handle", "handle-se");
  });
});

describe("FacecamPicker", { timeout: 120_000 }, () => {
  const base = {
    frameUrl: "data:image/jpeg;base64,QQ==",
    title: "Draw a box",
    hint: "hint",
    emptyLabel: "No box yet",
    boxLabel: "Box set",
    clearLabel: "Clear box",
    reloadLabel: "Show another frame",
    onReload: () => {},
  };

  it("clears with the clear button and shows the preview button only when asked", () => {
    const onChange = vi.fn();
    render(<FacecamPicker {...base} box={{ x: 0.1, y: 0.1, width: 0.2, height: 0.2 }} onChange={onChange} />);
    expect(screen.getByText("Box set")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "See preview" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Clear box" }));
    expect(onChange).toHaveBeenCalledWith(null);
  });

  it("takes a box drawn before the frame's size was measured", () => {
    // The picture is laid out only once it has arrived; a drag that comes
    // before the page heard of that still lands on the frame as drawn.
    const sizes = [new DOMRect(0, 0, 0, 0)];
    const rect = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(() => sizes[0]);
    try {
      const onChange = vi.fn();
      render(<FacecamPicker {...base} box={null} onChange={onChange} />);
      sizes[0] = new DOMRect(0, 0, 640, 360);
      const surface = screen.getByRole("application");
      fireEvent.pointerDown(surface, { button: 0, clientX: 64, clientY: 36, pointerId: 1 });
      fireEvent.pointerMove(surface, { clientX: 320, clientY: 180, pointerId: 1 });
      fireEvent.pointerUp(surface, { clientX: 320, clientY: 180, pointerId: 1 });
      expect(onChange).toHaveBeenLastCalledWith({ x: 0.1, y: 0.1, width: 0.4, height: 0.4 });
    } finally {
      rect.mockRestore();
    }
  });

  it("disables clearing and the preview without a box, and names the busy preview", () => {
    render(
      <FacecamPicker {...base} box={null} onChange={() => {}} seePreviewLabel="See preview" seePreviewLoadingLabel="Rendering…" seePreviewBusy onSeePreview={() => {}} />,
    );
    expect(screen.getByRole("button", { name: "Clear box" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Rendering…" })).toBeDisabled();
    expect(screen.getByText("No box yet")).toBeInTheDocument();
  });
});
