import { act, render, screen, waitFor } from "@testing-library/react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { LanguageProbe } from "../test/LanguageProbe";
import { I18nProvider, LANGUAGE_STORAGE_KEY, UNSAVED_LANGUAGE_KEY, useI18n } from "./I18nProvider";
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

function HandOverProbe() {
  const { language, setLanguage, adoptConfiguredLanguage, languageSaved } = useI18n();
  return (
    <div>
      <span data-testid="lang">{language}</span>
      <button onClick={() => void setLanguage("zh-CN")}>choose zh-CN</button>
      <button onClick={() => adoptConfiguredLanguage("en")}>configured en</button>
      <button onClick={() => adoptConfiguredLanguage("zh-CN")}>configured zh-CN</button>
      <button onClick={() => languageSaved("en")}>saved en</button>
      <button onClick={() => languageSaved("zh-CN")}>saved zh-CN</button>
    </div>
  );
}

const unsavedMark = () => window.localStorage.getItem(UNSAVED_LANGUAGE_KEY);

describe("the configuration's language against the user's choice", () => {
  beforeAll(() => loadLanguage("zh-CN"));

  const starts: Array<[string, string | null, string, string, string | null]> = [
    ["an older local language gives way to the configured one", null, "configured en", "en", null],
    ["a choice the configuration does not hold yet wins", "zh-CN", "configured en", "zh-CN", "zh-CN"],
    ["a choice the configuration holds is no longer marked", "zh-CN", "configured zh-CN", "zh-CN", null],
  ];

  it.each(starts)("at start: %s", async (_name, mark, offered, shownAfter, markAfter) => {
    window.localStorage.setItem(LANGUAGE_STORAGE_KEY, "zh-CN");
    if (mark !== null) window.localStorage.setItem(UNSAVED_LANGUAGE_KEY, mark);
    render(
      <I18nProvider>
        <HandOverProbe />
      </I18nProvider>,
    );
    act(() => screen.getByText(offered).click());
    await act(() => Promise.resolve());
    expect(screen.getByTestId("lang")).toHaveTextContent(shownAfter);
    expect(window.localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe(shownAfter);
    expect(unsavedMark()).toBe(markAfter);
  });

  it("marks a choice until the configuration has stored that very language", async () => {
    render(
      <I18nProvider>
        <HandOverProbe />
      </I18nProvider>,
    );
    act(() => screen.getByText("choose zh-CN").click());
    await act(() => Promise.resolve());
    expect(screen.getByTestId("lang")).toHaveTextContent("zh-CN");
    expect(unsavedMark()).toBe("zh-CN");
    act(() => screen.getByText("saved en").click());
    expect(unsavedMark()).toBe("zh-CN");
    act(() => screen.getByText("saved zh-CN").click());
    expect(unsavedMark()).toBeNull();
  });
});
