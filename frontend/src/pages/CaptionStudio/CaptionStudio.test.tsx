import { act, fireEvent, render, screen } from "@testing-library/react";
import { useLayoutEffect } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { said } from "../../i18n/message";
import type { ConfigState } from "../../services/useConfigState";

// The studio over a configuration store the test drives by hand.
const store = vi.hoisted(() => ({
  state: null as unknown as ConfigState,
  listeners: new Set<() => void>(),
}));

vi.mock("../../services/useConfigState", async (original) => {
  const { useSyncExternalStore } = await import("react");
  return {
    ...(await original<typeof import("../../services/useConfigState")>()),
    useConfigState: () =>
      useSyncExternalStore(
        (listener) => {
          store.listeners.add(listener);
          return () => store.listeners.delete(listener);
        },
        () => store.state,
      ),
  };
});

vi.mock("../../services/pageApi", async (original) => {
  const actual = await original<typeof import("../../services/pageApi")>();
  return {
    ...actual,
    api: {
      ...actual.api,
      captionPresets: vi.fn(async () => ({ presets: { marker: { caption_box_radius: 12, caption_box_radius_effective: 18 } } })),
      captionPresetLayout: vi.fn(() => new Promise(() => {})),
    },
  };
});

const { CaptionStudio } = await import("./CaptionStudio");
const { I18nProvider } = await import("../../i18n/I18nProvider");

const renderStudio = () =>
  render(
    <I18nProvider>
      <CaptionStudio onOpenSettings={() => {}} />
    </I18nProvider>,
  );

function setStore(changed: Partial<ConfigState>) {
  act(() => {
    store.state = { ...store.state, ...changed };
    for (const listener of store.listeners) listener();
  });
}

const card = (label: string) => screen.getByRole("button", { name: new RegExp(`^Select ${label} style identity`) });
const choice = (name: string) => screen.getByRole("button", { name, exact: true } as never);

beforeEach(() => {
  store.listeners.clear();
  store.state = {
    config: {},
    read: { state: "read" },
    retryRead: vi.fn(),
    error: null,
    saving: false,
    feedback: null,
    downloadDirError: null,
    save: vi.fn(async () => true),
    clearFeedback: () => {},
  };
});

// Generous bounds: these only have to catch a hang, on however busy a machine.
describe("CaptionStudio", { timeout: 60_000 }, () => {
  it("shows no editor until the settings were read, then starts from them; later changes reach only what the user left alone", () => {
    setStore({ read: { state: "reading" } });
    renderStudio();
    expect(screen.getByText("Loading settings...")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /^Select / })).toBeNull();

    setStore({ read: { state: "read" }, config: { theme: "dark", caption_template: "sharp-mentor", caption_line_spacing: -12 } });
    expect(card("Punch")).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByText("-12px")).toBeInTheDocument();

    fireEvent.click(choice("One word"));
    setStore({ config: { ...store.state.config, theme: "light", download_dir: "/tmp" } });
    expect(choice("One word")).toHaveClass("active");

    setStore({ config: { ...store.state.config, caption_karaoke_mode: "single", caption_line_spacing: 14 } });
    expect(choice("One word")).toHaveClass("active");
    expect(screen.getByText("+14px")).toBeInTheDocument();
  });

  it.each([
    ["failed with a reason", { state: "failed", reason: "Settings file is damaged" } as const],
  ])("a read that %s shows why and a Retry instead of an editor of defaults", (_name, read) => {
    setStore({ read });
    renderStudio();
    expect(screen.getByText("Your settings could not be loaded")).toBeInTheDocument();
    expect(screen.getByText("Settings file is damaged")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /^Select / })).toBeNull();
    expect(screen.queryByRole("button", { name: "Save Caption" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(store.state.retryRead).toHaveBeenCalledTimes(1);
  });

  it("keeps what was picked while a save was on its way, and says Saved only when that is what is stored", async () => {
    let answer: (ok: boolean) => void = () => {};
    const save = vi.fn(() => new Promise<boolean>((resolve) => (answer = resolve)));
    setStore({ config: { theme: "dark", caption_template: "blazer" }, save });
    renderStudio();
    fireEvent.click(choice("UPPERCASE"));
    fireEvent.click(screen.getByRole("button", { name: "Save Caption" }));
    setStore({ saving: true });
    // Picked while the save runs.
    fireEvent.click(choice("One word"));
    fireEvent.click(screen.getByRole("button", { name: "Red" }));
    const [update] = save.mock.calls[0] as unknown as [(current: Record<string, unknown>) => Record<string, unknown>];
    const stored = update(store.state.config);
    expect(stored).toMatchObject({ caption_text_case: "uppercase", caption_karaoke_mode: "line", caption_font_color: "" });
    // The store holds what was sent before the save answers, as it does.
    setStore({ config: stored, saving: false, feedback: { tone: "success", message: said("caption.savedMessage"), sticky: false } });
    await act(async () => answer(true));
    expect(choice("One word")).toHaveClass("active");
    expect(screen.getByRole("button", { name: "Red" })).toHaveClass("active");
    expect(choice("UPPERCASE")).toHaveClass("active");
    expect(screen.getByRole("button", { name: "Save Caption" })).toBeEnabled();
  });

  it("opened after the settings arrived, shows them from its first commit instead of the defaults", () => {
    store.state = { ...store.state, config: { caption_template: "puncher", caption_karaoke_mode: "single" } };
    let first: Array<string | null> = [];
    // Runs once the studio's first commit is in the document, before any of
    // its effects could change it.
    function FirstCommit() {
      useLayoutEffect(() => {
        first = [card("Blaze").getAttribute("aria-pressed"), card("Punch").getAttribute("aria-pressed")];
      }, []);
      return null;
    }
    render(
      <I18nProvider>
        <CaptionStudio onOpenSettings={() => {}} />
        <FirstCommit />
      </I18nProvider>,
    );
    expect(first).toEqual(["false", "true"]);
    expect(choice("One line")).toHaveClass("active");
  });

  it("saves the whole configuration with the eighteen caption keys and shows Saved ✓ while the store says so", async () => {
    renderStudio();
    setStore({ config: { theme: "dark", output_dir: "/clips" } });
    fireEvent.click(card("Punch"));
    fireEvent.click(screen.getByRole("button", { name: "Save Caption" }));
    const [update, message] = vi.mocked(store.state.save).mock.calls[0];
    expect(message).toEqual(said("caption.savedMessage"));
    // The change is made to whatever the save before it stored.
    expect(typeof update).toBe("function");
    const payload = typeof update === "function" ? update(store.state.config, store.state.config) : update;
    expect(payload).toMatchObject({ theme: "dark", output_dir: "/clips", caption_template: "puncher", caption_position_preset: "center" });
    expect(Object.keys(payload).filter((key) => key.startsWith("caption_"))).toHaveLength(18);

    setStore({ saving: true });
    expect(screen.getByRole("button", { name: "Saving…" })).toBeDisabled();
    setStore({ saving: false, config: payload, feedback: { tone: "success", message: said("caption.savedMessage"), sticky: false } });
    expect(screen.getByRole("button", { name: "Saved ✓" })).toBeEnabled();
    setStore({ feedback: { tone: "success", message: said("ui.outputFolderSaved"), sticky: false } });
    expect(screen.getByRole("button", { name: "Save Caption" })).toBeInTheDocument();
  });

  it("resets a picked card to its own placement, fixes alignment in the custom position, and shows box controls only for marker", async () => {
    renderStudio();
    setStore({ config: { caption_template: "blazer", caption_alignment: "left", caption_font_color: "#ff0000" } });
    fireEvent.click(card("Punch"));
    const [positionCenter, alignmentCenter] = screen.getAllByRole("button", { name: "Center" });
    expect(positionCenter).toHaveClass("active");
    expect(alignmentCenter).toHaveClass("active");
    expect(screen.getByRole("textbox", { name: "Caption text color value" })).toHaveValue("Preset default");
    expect(screen.queryByText("Box corner roundness")).not.toBeInTheDocument();

    fireEvent.click(choice("Right"));
    fireEvent.click(choice("Custom"));
    expect(choice("Left")).toBeDisabled();
    fireEvent.click(choice("Bottom"));
    expect(choice("Right")).toHaveClass("active");

    fireEvent.click(card("Marker"));
    await screen.findByText("Box corner roundness");
    fireEvent.change(screen.getByRole("slider", { name: "Box corner roundness" }), { target: { value: "30" } });
    expect(await screen.findByText("18px max")).toBeInTheDocument();
  });
});
