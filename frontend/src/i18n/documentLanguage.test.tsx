import { act, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { LanguageProbe } from "../test/LanguageProbe";
import { I18nProvider, LANGUAGE_STORAGE_KEY } from "./I18nProvider";
import { loadLanguage } from "./translations";

// The Malay table arrives only when the test lets it.
const gate = vi.hoisted(() => {
  let open = () => {};
  const opened = new Promise<void>((resolve) => (open = resolve));
  return { open, opened };
});
vi.mock("./ms", async (importOriginal) => {
  await gate.opened;
  return importOriginal();
});

// What the page writes on its document's language, as the shell's observer
// of it sees the writes (the markup's own value is no write).
function watchLanguageWrites() {
  const written: string[] = [];
  const note = (records: MutationRecord[]) => records.forEach(() => written.push(document.documentElement.lang));
  const observer = new MutationObserver(note);
  observer.observe(document.documentElement, { attributes: true, attributeFilter: ["lang"] });
  return () => {
    note(observer.takeRecords());
    return written.splice(0);
  };
}

describe("the language the document says it is in", () => {
  beforeAll(() => loadLanguage("zh-CN"));
  afterEach(() => document.documentElement.removeAttribute("lang"));

  // The shell's crash notice speaks what the page last wrote there: English
  // standing in while the chosen table loads must not be taken for a choice.
  const cases: Array<[string, string | null, string[]]> = [
    ["nothing stored: English at once", null, ["en"]],
    ["a stored language whose table is there: that one at once", "zh-CN", ["zh-CN"]],
    ["a stored language whose table is on its way: nothing until it has come", "ms", []],
  ];
  it.each(cases)("%s", async (_name, stored, writtenAtStart) => {
    document.documentElement.setAttribute("lang", "en");
    if (stored !== null) window.localStorage.setItem(LANGUAGE_STORAGE_KEY, stored);
    const writes = watchLanguageWrites();
    render(
      <I18nProvider>
        <LanguageProbe />
      </I18nProvider>,
    );
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(writes()).toEqual(writtenAtStart);
    if (stored !== "ms") return;

    expect(screen.getByTestId("lang")).toHaveTextContent("en");
    gate.open();
    expect(await screen.findByText("Laman Utama")).toBeInTheDocument();
    // The document's language is written just after the texts are drawn.
    await waitFor(() => expect(document.documentElement.lang).toBe("ms"));
    expect(writes()).toEqual(["ms"]);
  });
});
