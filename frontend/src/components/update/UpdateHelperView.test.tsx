import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../../i18n/I18nProvider";
import { installFakeShell } from "../../test/fakeShell";
import { UpdateHelperView } from "./UpdateHelperView";

describe("UpdateHelperView", () => {
  it("follows the helper's phases and freezes when it has finished", async () => {
    vi.useFakeTimers();
    const answers: Array<unknown> = [
      { phase: "applying", message: "Applying the update..." },
      new Error("busy"),
      { phase: "checking", message: "Checking the backend..." },
      { phase: "failed", message: "The new backend did not answer." },
    ];
    const shell = installFakeShell({
      update_helper_status: () => {
        const next = answers.shift() ?? { phase: "installed", message: "late" };
        if (next instanceof Error) throw next.message;
        return next;
      },
    });
    render(
      <I18nProvider>
        <UpdateHelperView />
      </I18nProvider>,
    );
    const bar = () => screen.queryByRole("progressbar");
    expect(bar()).toHaveAttribute("aria-valuetext", "Applying update...");
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByText("Applying update...")).toHaveAttribute("title", "Applying the update...");
    await act(() => vi.advanceTimersByTimeAsync(700));
    expect(screen.getByText("Applying update...")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(700));
    expect(screen.getByText("Checking the new version...")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(700));
    const text = screen.getByText(
      "The install did not finish, so Quorvel opens with the version you already have. Your files are untouched.",
    );
    expect(text).toHaveAttribute("title", "The new backend did not answer.");
    expect(bar()).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(shell.callsOf("update_helper_status")).toHaveLength(4);
  });

  it("keeps the phase it showed when an answer's phase is not text", async () => {
    vi.useFakeTimers();
    const answers: Array<unknown> = [{ phase: "checking", message: "Checking the backend..." }, { phase: 4, message: "x" }, { message: "y" }];
    installFakeShell({ update_helper_status: () => answers.shift() ?? null });
    render(
      <I18nProvider>
        <UpdateHelperView />
      </I18nProvider>,
    );
    for (let answer = 0; answer < 3; answer += 1) {
      await act(() => vi.advanceTimersByTimeAsync(answer === 0 ? 0 : 700));
      expect(screen.getByText("Checking the new version...")).toHaveAttribute("title", "Checking the backend...");
    }
  });

  it("reads an answer that is not a status as no news", async () => {
    vi.useFakeTimers();
    const answers: Array<unknown> = ["applying", { phase: 4, message: ["x"] }, { phase: "installed", message: 5 }];
    const shell = installFakeShell({ update_helper_status: () => answers.shift() ?? null });
    render(
      <I18nProvider>
        <UpdateHelperView />
      </I18nProvider>,
    );
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByText("Applying update...")).not.toHaveAttribute("title");
    await act(() => vi.advanceTimersByTimeAsync(1_400));
    expect(screen.getByText("Update installed. Opening Quorvel...")).not.toHaveAttribute("title");
    expect(screen.queryByRole("progressbar")).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(2_100));
    expect(shell.callsOf("update_helper_status")).toHaveLength(3);
  });
});
