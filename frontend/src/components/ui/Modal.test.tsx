import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { Modal } from "./Modal";

function Page() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      <input aria-label="Elsewhere" />
      {open ? (
        <Modal overlayClassName="backdrop" label="Sample" onClose={() => setOpen(false)}>
          <button type="button">Inside</button>
        </Modal>
      ) : null}
    </>
  );
}

// The dialog library gives focus back a moment after the modal is gone.
const pastTheHandBack = () => act(() => new Promise((done) => setTimeout(done, 20)));

describe("Modal gives focus back on close", () => {
  it.each([
    ["nothing else took focus: the opener has it again", false, "Open"],
    ["the user moved on before the hand-back: focus stays where they put it", true, "Elsewhere"],
  ])("%s", async (_name, moveOn, focused) => {
    const user = userEvent.setup();
    render(<Page />);
    await user.click(screen.getByRole("button", { name: "Open" }));
    // By key, so that no press is held back from the next case's opening
    // click; dispatched at once, so that nothing runs before the next step.
    act(() => {
      fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    });
    expect(screen.queryByRole("dialog")).toBeNull();
    if (moveOn) screen.getByLabelText("Elsewhere").focus();
    await pastTheHandBack();
    expect(document.activeElement).toBe(
      focused === "Open" ? screen.getByRole("button", { name: "Open" }) : screen.getByLabelText("Elsewhere"),
    );
  });
});
