import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { loadErrorPanel } from "../components/errors/LateErrorPanel";
import { I18nProvider } from "../i18n/I18nProvider";
import { AppShell } from "./AppShell";
import { PageBoundary } from "./PageBoundary";
import type { PageKey } from "./pageProps";

const broken = { value: true };

function FaultyPage() {
  if (broken.value) {
    // A backend answer missing a list the page maps over.
    const answer = {} as { sessions: string[] };
    return <p>{answer.sessions.map((name) => name).join()}</p>;
  }
  return <p>Sessions list</p>;
}

function Window() {
  const [page, setPage] = useState<PageKey>("sessions");
  return (
    <AppShell page={page} onPageChange={setPage} activeJob={null} activeJobs={[]} onOpenJob={() => {}} onOpenUpdate={() => {}}>
      <PageBoundary resetKey={page} onBack={() => setPage("home")} backLabel="Back to Home">
        {page === "home" ? <p>Home page</p> : <FaultyPage />}
      </PageBoundary>
    </AppShell>
  );
}

describe("a page that fails in render", () => {
  // As the frame fetches it once Home is painted: the panel is drawn in the
  // render that meets the fault.
  beforeAll(async () => {
    await loadErrorPanel();
  });

  it("shows the error panel in the page area, keeps the frame, and the way back works", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    broken.value = true;
    render(
      <I18nProvider>
        <Window />
      </I18nProvider>,
    );
    expect(screen.getByRole("alert")).toHaveTextContent("Something went wrong.");
    expect(screen.getByRole("navigation", { name: "Main navigation" })).toBeInTheDocument();
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Sessions");

    await userEvent.click(screen.getByRole("button", { name: /Back to Home/ }));
    expect(screen.getByText("Home page")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();

    // Coming back once the fault is gone shows the page, not the old panel.
    broken.value = false;
    await act(async () => screen.getByRole("button", { name: "Sessions" }).click());
    expect(screen.getByText("Sessions list")).toBeInTheDocument();
  });

  it("replaces only the job tracker when the tracker fails", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      <I18nProvider>
        <AppShell
          page="home"
          onPageChange={() => {}}
          activeJob={{ id: "j1", kind: "process_clips", status: "running", progress: "half" as unknown as number, detail: 5 as never }}
          activeJobs={null as never}
          onOpenJob={() => {}}
          onOpenUpdate={() => {}}
        >
          <p>Home page</p>
        </AppShell>
      </I18nProvider>,
    );
    expect(screen.getByText("Home page")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("Something went wrong.");
  });
});
