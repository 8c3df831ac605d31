import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../../i18n/I18nProvider";
import { ConfigProvider } from "../../services/useConfigState";
import { Settings } from "./Settings";

interface Pending {
  body: { config: Record<string, unknown> };
  answer: () => void;
}

// A backend whose config saves wait until the test answers them, so two
// saves can be made to overlap.
function heldBackend(config: Record<string, unknown>) {
  const saves: Pending[] = [];
  const calls: string[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string | URL, init: RequestInit = {}) => {
      const url = new URL(String(input), "http://localhost:3000/");
      const method = init.method ?? "GET";
      calls.push(`${method} ${url.pathname}`);
      const reply = (value: unknown) =>
        ({ ok: true, status: 200, headers: new Headers({ "Content-Type": "application/json" }), text: async () => JSON.stringify(value) }) as Response;
      if (method === "GET" && url.pathname === "/api/config") return reply({ config });
      if (method === "POST" && url.pathname === "/api/config") {
        return new Promise<Response>((resolve) => {
          saves.push({ body: JSON.parse(String(init.body)), answer: () => resolve(reply({ ok: true })) });
        });
      }
      if (url.pathname === "/api/diagnostics") return reply({ host: { cpu_cores: 4 } });
      return reply({});
    }),
  );
  return { saves, calls };
}

const settle = () =>
  act(async () => {
    for (let round = 0; round < 20; round += 1) await Promise.resolve();
  });

async function mount(initialTab?: string) {
  render(
    <I18nProvider>
      <ConfigProvider>
        <Settings initialTab={initialTab} />
      </ConfigProvider>
    </I18nProvider>,
  );
  await settle();
}

function saveProfile(name: string) {
  fireEvent.change(screen.getByPlaceholderText("e.g. Main Podcast or Gaming Shorts"), { target: { value: name } });
  fireEvent.click(screen.getByRole("button", { name: "Save current style" }));
}

describe("creator profile saves", () => {
  it("do not overlap: the buttons wait for the save under way, so no new profile is lost", async () => {
    const backend = heldBackend({ caption_template: "bold", creator_profiles: [{ id: "old", name: "Old", settings: {} }] });
    await mount();
    fireEvent.click(screen.getByRole("button", { name: /Creator profiles/ }));

    saveProfile("First");
    await settle();
    expect(backend.saves).toHaveLength(1);
    const list = screen.getAllByTestId("creator-profile")[0];
    for (const button of [
      ...within(list).getAllByRole("button"),
      screen.getByRole("button", { name: "Save current style" }),
    ]) {
      expect(button).toBeDisabled();
    }

    // A second try while the first is unanswered sends nothing.
    saveProfile("Second");
    fireEvent.click(within(list).getByRole("button", { name: /Delete profile Old/ }));
    await settle();
    expect(backend.saves).toHaveLength(1);

    backend.saves[0].answer();
    await settle();
    saveProfile("Second");
    await settle();
    expect(backend.saves).toHaveLength(2);
    backend.saves[1].answer();
    await settle();
    const names = (backend.saves[1].body.config.creator_profiles as Array<{ name: string }>).map((profile) => profile.name);
    expect(names).toEqual(["Old", "First", "Second"]);
    expect(screen.getAllByTestId("creator-profile").map((row) => row.querySelector("strong")?.textContent)).toEqual([
      "Old",
      "First",
      "Second",
    ]);
  });
});

describe("the diagnostics poll", () => {
  it("runs every 10 s only while the Runtime tab is current", async () => {
    vi.useFakeTimers();
    const backend = heldBackend({});
    await mount("runtime");
    const reports = () => backend.calls.filter((call) => call === "GET /api/diagnostics").length;
    expect(reports()).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(reports()).toBe(2);

    fireEvent.click(screen.getByRole("tab", { name: "General" }));
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(reports()).toBe(2);

    fireEvent.click(screen.getByRole("tab", { name: "Runtime" }));
    await settle();
    expect(reports()).toBe(3);
    expect(screen.getByText("-% · 4 cores")).toBeInTheDocument();
    // The tools are read once per page visit, not per tab visit.
    expect(backend.calls.filter((call) => call === "GET /api/dependencies")).toHaveLength(1);
  });
});
