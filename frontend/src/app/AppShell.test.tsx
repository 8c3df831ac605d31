import { fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { I18nProvider } from "../i18n/I18nProvider";
import { AppShell } from "./AppShell";
import type { PageKey } from "./pageProps";
import { SIDEBAR_COLLAPSED_KEY } from "./storage";

function shell(page: PageKey) {
  return (
    <I18nProvider>
      <AppShell page={page} onPageChange={() => {}} activeJob={null} activeJobs={[]} onOpenJob={() => {}} onOpenUpdate={() => {}}>
        <p>page</p>
      </AppShell>
    </I18nProvider>
  );
}

const railButton = (name: string) => within(screen.getByRole("navigation")).getByRole("button", { name });
const pointer = (type: "pointerOver" | "pointerMove", item: string, screenX: number, screenY: number) =>
  fireEvent[type](railButton(item), { pointerType: "mouse", screenX, screenY });
const tooltip = () => document.querySelector(".rail-tooltip");

describe("the rail's tooltips", () => {
  beforeEach(() => localStorage.setItem(SIDEBAR_COLLAPSED_KEY, "1"));

  it("names the collapsed items by their labels, with no tooltip of the host toolkit", () => {
    render(shell("highlights"));
    for (const name of ["Home", "Sessions", "Library", "Caption Studio", "Settings"]) {
      expect(railButton(name)).toHaveAccessibleName(name);
      expect(railButton(name)).not.toHaveAttribute("title");
    }
    expect(screen.getByRole("button", { name: "Expand sidebar" })).not.toHaveAttribute("title");
  });

  it("shows a label while the pointer is on the item and takes it away when another page comes", () => {
    const { rerender } = render(shell("highlights"));
    pointer("pointerOver", "Home", 40, 150);
    expect(tooltip()).toHaveTextContent("Home");
    expect(tooltip()).toHaveAttribute("aria-hidden", "true");
    // The page changes under the resting pointer: the label goes with the page,
    // and the engine's repeat of the last pointer event does not bring it back.
    rerender(shell("processing"));
    expect(tooltip()).toBeNull();
    pointer("pointerMove", "Home", 40, 150);
    expect(tooltip()).toBeNull();
    // The next movement on the item does.
    pointer("pointerMove", "Home", 43, 150);
    expect(tooltip()).toHaveTextContent("Home");
    fireEvent.pointerLeave(railButton("Home"), { pointerType: "mouse" });
    expect(tooltip()).toBeNull();
  });

  it.each([
    ["a key press", () => fireEvent.keyDown(document.body, { key: "Enter" })],
    ["a press of the pointer", () => fireEvent.pointerDown(document.body)],
    ["a scroll of the window", () => fireEvent.scroll(document)],
  ])("puts the label away on %s", (_, act) => {
    render(shell("highlights"));
    pointer("pointerOver", "Library", 40, 260);
    expect(tooltip()).toHaveTextContent("Library");
    act();
    expect(tooltip()).toBeNull();
  });

  it("keeps the label while a list in the page scrolls", () => {
    render(shell("highlights"));
    pointer("pointerOver", "Library", 40, 260);
    fireEvent.scroll(screen.getByText("page"));
    expect(tooltip()).toHaveTextContent("Library");
  });

  it("gives no item labels once the rail is expanded, but still the toggle's name", () => {
    render(shell("highlights"));
    fireEvent.click(screen.getByRole("button", { name: "Expand sidebar" }));
    pointer("pointerOver", "Home", 40, 150);
    expect(tooltip()).toBeNull();
    fireEvent.pointerOver(screen.getByRole("button", { name: "Collapse sidebar" }), { pointerType: "mouse", screenX: 40, screenY: 80 });
    expect(tooltip()).toHaveTextContent("Collapse sidebar");
  });

  it("shows nothing for a touch", () => {
    render(shell("highlights"));
    fireEvent.pointerOver(railButton("Home"), { pointerType: "touch", screenX: 40, screenY: 150 });
    expect(tooltip()).toBeNull();
  });
});
