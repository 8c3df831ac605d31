import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../i18n/I18nProvider";
import { ConfigProvider } from "../services/useConfigState";
import { stubFetch } from "../test/fakeShell";
import { ODD_VALUES } from "../test/oddValues";
import { App } from "./App";

// Home here says it has been drawn only when the test presses it, as a Home
// whose first draw is still on its way (a busy machine) says nothing yet.
vi.mock("../pages/Home/Home", () => ({
  Home: ({ onShown }: { onShown?: () => void }) => (
    <button type="button" onClick={() => onShown?.()}>
      Home drawn
    </button>
  ),
}));
const warmUps = vi.hoisted(() => ({ count: 0 }));
vi.mock("./pageModules", async (actual) => ({
  ...(await actual<typeof import("./pageModules")>()),
  scheduleWarmUp: () => {
    warmUps.count += 1;
    return () => {};
  },
}));

afterEach(() => {
  vi.unstubAllGlobals();
});

const renderFrame = () =>
  render(
    <I18nProvider>
      <ConfigProvider>
        <App />
      </ConfigProvider>
    </I18nProvider>,
  );

describe("the other pages' modules", () => {
  it("are fetched ahead only once Home has been shown, and once", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => ({ ok: true, status: 200, headers: new Headers({ "Content-Type": "application/json" }), text: async () => "{}" }) as Response),
    );
    renderFrame();
    await act(async () => {});
    expect(warmUps.count).toBe(0);
    fireEvent.click(screen.getByRole("button", { name: "Home drawn" }));
    expect(warmUps.count).toBe(1);
    // Home is shown again on each visit; the modules were asked for already.
    fireEvent.click(screen.getByRole("button", { name: "Home drawn" }));
    expect(warmUps.count).toBe(1);
  });
});

// One stored value the frame reads, of any kind (even one that throws when
// turned into text), never takes the window with it: the rail is drawn, and
// what does not read as text is as if it were not given.
describe("the frame with a stored value of another kind", () => {
  const cases = (["theme", "ui_language", "download_dir"] as const).flatMap((key) => ODD_VALUES.map(([name, value]) => [key, name, value] as const));
  it.each(cases)("%s given as %s", async (key, _name, value) => {
    stubFetch({ "GET /api/config": { body: { config: { [key]: value } } } });
    renderFrame();
    await act(async () => {});
    expect(await screen.findByRole("navigation", { name: "Main navigation" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Home drawn" })).toBeInTheDocument();
  });
});
