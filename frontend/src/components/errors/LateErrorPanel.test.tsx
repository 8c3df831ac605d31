import { act, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { I18nProvider } from "../../i18n/I18nProvider";
import { neverAnswers, stubFetch } from "../../test/fakeShell";
import { LateErrorPanel, loadErrorPanel } from "./LateErrorPanel";

const failure = "The tool list could not be read.";

describe("the error panel loaded after the start", () => {
  it("shows a failure that came before its code once the code is there", async () => {
    await act(async () => {
      render(
        <I18nProvider>
          <LateErrorPanel error={failure} />
        </I18nProvider>,
      );
      expect(screen.queryByRole("alert")).toBeNull();
      await loadErrorPanel();
    });
    expect(screen.getByRole("alert")).toHaveTextContent(failure);
  });

  it("draws a later failure in the render that brings it, in the words of its class", async () => {
    await loadErrorPanel();
    // Whether the backend answers is not known yet.
    stubFetch({ "GET /api/health": neverAnswers });
    render(
      <I18nProvider>
        <LateErrorPanel error="Failed to fetch" onRetry={() => {}} />
      </I18nProvider>,
    );
    expect(screen.getByRole("alert")).toHaveTextContent("The request got no answer.");
    expect(screen.getByRole("button", { name: "Retry" })).toBeInTheDocument();
  });
});
