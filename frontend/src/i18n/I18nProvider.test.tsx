import { act, render, screen, waitFor } from "@testing-library/react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { LanguageProbe } from "../test/LanguageProbe";
import { I18nProvider, LANGUAGE_STORAGE_KEY } from "./I18nProvider";
import { loadLanguage } from "./translations";

// The Malay and Indonesian tables arrive only when a test lets them.
const gates = vi.hoisted(() => {
  const gate = () => {
    let open = () => {};
    const opened = new Promise<void>((resolve) => (open = resolve));
    return { open, opened };
  };
  return { ms: gate(), id: gate() };
});
vi.mock("./ms", async (importOriginal) => {
  await gates.ms.opened;
  return importOriginal();
});
vi.mock("./id", async (importOriginal) => {
  await gates.id.opened;
  return importOriginal();
});

const shown = () => [screen.getByTestId("lang").textContent, screen.getByTestId("text").textContent];

describe("a language switch", () => {
  beforeAll(() => loadLanguage("zh-CN"));

  it("keeps the old language on screen until the new table has arrived", async () => {
    window.localStorage.setItem(LANGUAGE_STORAGE_KEY, "zh-CN");
    render(
      <I18nProvider>
        <LanguageProbe />
      </I18nProvider>,
    );
    expect(shown()).toEqual(["zh-CN", "首页"]);

    act(() => screen.getByText("ms").click());
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(shown()).toEqual(["zh-CN", "首页"]);
    expect(document.documentElement.lang).toBe("zh-CN");
    expect(window.localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe("zh-CN");

    gates.ms.open();
    expect(await screen.findByText("Laman Utama")).toBeInTheDocument();
    expect(shown()).toEqual(["ms", "Laman Utama"]);
    await waitFor(() => expect(document.documentElement.lang).toBe("ms"));
    expect(window.localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe("ms");
  });

  it("ends on the last choice when an earlier one arrives later", async () => {
    window.localStorage.setItem(LANGUAGE_STORAGE_KEY, "zh-CN");
    render(
      <I18nProvider>
        <LanguageProbe />
      </I18nProvider>,
    );
    act(() => screen.getByText("id").click());
    act(() => screen.getByText("ms").click());
    expect(await screen.findByText("Laman Utama")).toBeInTheDocument();
    gates.id.open();
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(shown()).toEqual(["ms", "Laman Utama"]);
    expect(window.localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe("ms");
  });
});
