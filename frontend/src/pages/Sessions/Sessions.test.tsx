import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { SessionsProps } from "../../app/pageProps";
import { I18nProvider } from "../../i18n/I18nProvider";
import type { SessionSummary } from "../../services/records";
import { registerVideoHandleReleaser } from "../../services/videoHandles";
import { stubFetch, type FakeAnswer } from "../../test/fakeShell";
import { Sessions } from "./Sessions";

// Counts the buttons drawn, to see how much of a long list one change redraws.
const drawn = vi.hoisted(() => ({ buttons: 0 }));
vi.mock("../../components/ui", async (importOriginal) => {
  const ui = await importOriginal<typeof import("../../components/ui")>();
  return {
    ...ui,
    Button: (props: Parameters<typeof ui.Button>[0]) => {
      drawn.buttons += 1;
      return ui.Button(props);
    },
  };
});

const SESSIONS: SessionSummary[] = [
  { id: "s-1", title: "Podcast 12", status: "rendered", clips_processed: 2, clips_total: 3, last_job_status: "error" },
  { id: "s-2", status: "analysed" },
];

function renderPage(routes: Parameters<typeof stubFetch>[0]) {
  const fetched = stubFetch({ "GET /api/sessions": { body: { sessions: SESSIONS } }, ...routes });
  const props: SessionsProps = { onNavigate: vi.fn(), onJobStart: vi.fn(), onSessionOpen: vi.fn(), onOpenSettings: vi.fn() };
  render(
    <I18nProvider>
      <Sessions {...props} />
    </I18nProvider>,
  );
  return { fetched, props };
}

const rowOf = (title: string) =>
  screen.getAllByText(title).map((found) => found.closest<HTMLElement>(".status-row")).find((row) => row !== null)!;

describe("Sessions delete", () => {
  it("lets go of videos, deletes, and drops only that row without a new fetch", async () => {
    const order: string[] = [];
    const unregister = registerVideoHandleReleaser(() => order.push("release"));
    const { fetched } = renderPage({
      "DELETE /api/sessions/s-1": () => {
        order.push("delete");
        return { body: { ok: true } };
      },
    });
    fireEvent.click(within(await waitFor(() => rowOf("Podcast 12"))).getByRole("button", { name: /Delete/ }));
    const dialog = screen.getByRole("alertdialog");
    expect(dialog).toHaveTextContent("Podcast 12 and all rendered clips");
    fireEvent.click(within(dialog).getByRole("button", { name: "Delete session" }));
    await waitFor(() => expect(screen.queryByText("Podcast 12")).not.toBeInTheDocument());
    expect(screen.getByText("s-2")).toBeInTheDocument();
    expect(screen.queryByRole("alertdialog")).not.toBeInTheDocument();
    expect(order).toEqual(["release", "delete"]);
    expect(fetched.bodiesOf("GET /api/sessions")).toHaveLength(1);
    unregister();
  });

  it.each<[string, FakeAnswer, string]>([
    ["the backend's text", { status: 409, body: { error: "Session is busy elsewhere" } }, "Session is busy elsewhere"],
    ["a failure without text", { status: 500, text: "oops", contentType: "text/plain" }, "Quorvel's backend answered with an error (HTTP 500)."],
  ])("a failed delete keeps the row and shows %s", async (_name, answer, shown) => {
    renderPage({ "DELETE /api/sessions/s-1": answer });
    fireEvent.click(within(await waitFor(() => rowOf("Podcast 12"))).getByRole("button", { name: /Delete/ }));
    fireEvent.click(screen.getByRole("button", { name: "Delete session" }));
    expect(await screen.findByTitle(shown)).toBeInTheDocument();
    expect(rowOf("Podcast 12")).toBeInTheDocument();
    expect(screen.queryByRole("alertdialog")).not.toBeInTheDocument();
  });

  it("ignores a second confirm while the deletion runs", async () => {
    const { fetched } = renderPage({ "DELETE /api/sessions/s-1": { body: {} } });
    // Holds the deletion's answer back until the test lets it through.
    let finish: () => void = () => {};
    const gate = new Promise<void>((done) => (finish = done));
    const answer = fetched.fetch.getMockImplementation()!;
    fetched.fetch.mockImplementation(async (input, init) => {
      if (init?.method === "DELETE") await gate;
      return answer(input, init);
    });
    const row = await waitFor(() => rowOf("Podcast 12"));
    fireEvent.click(within(row).getByRole("button", { name: /Delete/ }));
    fireEvent.click(screen.getByRole("button", { name: "Delete session" }));
    await waitFor(() => expect(within(row).getByRole("button", { name: /Deleting/ })).toBeDisabled());
    fireEvent.click(screen.getByRole("button", { name: "Working…" }));
    expect(within(rowOf("s-2")).getByRole("button", { name: /View/ })).toBeDisabled();
    finish();
    await waitFor(() => expect(row).not.toBeInTheDocument());
    expect(fetched.bodiesOf("DELETE /api/sessions/s-1")).toHaveLength(1);
  });
});

describe("Sessions diagnostics, open and resume", () => {
  it("shows the last job's error and its log lines as written", async () => {
    renderPage({
      "GET /api/sessions/s-1": { body: { session: { url: "u", session_dir: "/s/s-1", highlights: [], last_job: { status: "error", error: "Render crashed", logs: ["✓ Source ready", "  --retries 3"] } } } },
    });
    fireEvent.click(within(await waitFor(() => rowOf("Podcast 12"))).getByRole("button", { name: /Logs/ }));
    const dialog = screen.getByRole("dialog", { name: "Session diagnostics" });
    expect(within(dialog).getByText("Working…")).toBeInTheDocument();
    await within(dialog).findByTitle("Render crashed");
    const lines = [...dialog.querySelectorAll(".log-line")].map((line) => [line.querySelector(".log-line-mark")?.textContent, line.querySelector(".log-line-text")?.textContent]);
    expect(lines).toEqual([["·", "✓ Source ready"], ["·", "  --retries 3"]]);
    expect(dialog.querySelector(".is-detail")).toBeNull();
    fireEvent.mouseDown(dialog);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("says when no logs were kept", async () => {
    renderPage({ "GET /api/sessions/s-1": { body: { session: { url: "u", session_dir: "/s/s-1", highlights: [], last_job: { status: "complete" } } } } });
    fireEvent.click(within(await waitFor(() => rowOf("Podcast 12"))).getByRole("button", { name: /Logs/ }));
    expect(await screen.findByText("No logs were recorded for this session.")).toBeInTheDocument();
  });

  it("closes the diagnostics when they cannot load and shows why above the list", async () => {
    renderPage({ "GET /api/sessions/s-1": { status: 404, body: { error: "Session not found" } } });
    fireEvent.click(within(await waitFor(() => rowOf("Podcast 12"))).getByRole("button", { name: /Logs/ }));
    expect(await screen.findByTitle("Session not found")).toBeInTheDocument();
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("opens a session for review and follows a resumed render", async () => {
    const session = { url: "u", session_dir: "/s/s-2", highlights: [] };
    const { props } = renderPage({
      "GET /api/sessions": { body: { sessions: [{ ...SESSIONS[1], resumable: true, resumable_clips: 2 }] } },
      "GET /api/sessions/s-2": { body: { session } },
      "POST /api/sessions/s-2/resume": { body: { job: { id: "job-9" } } },
    });
    fireEvent.click(within(await waitFor(() => rowOf("s-2"))).getByRole("button", { name: /View/ }));
    await waitFor(() => expect(props.onSessionOpen).toHaveBeenCalledWith(session));
    fireEvent.click(within(rowOf("s-2")).getByRole("button", { name: /Resume remaining/ }));
    await waitFor(() => expect(props.onJobStart).toHaveBeenCalledWith("job-9"));
  });

  it("shows a failed load with a retry that loads again", async () => {
    let calls = 0;
    const down = "Quorvel's backend answered with an error (HTTP 502).";
    renderPage({ "GET /api/sessions": () => (++calls === 1 ? { status: 502, text: "<html>", contentType: "text/html" } : { body: { sessions: SESSIONS } }) });
    expect(await screen.findByTitle(down)).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: /Retry/ }));
    expect(await screen.findByText("Podcast 12")).toBeInTheDocument();
    expect(screen.queryByTitle(down)).not.toBeInTheDocument();
  });
});

describe("Sessions with a thousand rows", () => {
  it("redraws only what a change touches", async () => {
    const many = Array.from({ length: 1000 }, (_, i) => ({ id: `s-${i}`, title: `Session ${i}`, status: "rendered", clips_total: 3, clips_processed: 3 }));
    renderPage({ "GET /api/sessions": { body: { sessions: many } }, "DELETE /api/sessions/s-500": { body: {} } });
    // Plain selectors: role queries over three thousand buttons are slow in jsdom.
    const row = await waitFor(() => {
      const found = document.querySelector<HTMLElement>('[data-session-id="s-500"]');
      if (!found) throw new Error("not listed yet");
      return found;
    });
    drawn.buttons = 0;
    fireEvent.click(within(row).getByText(/Delete/));
    expect(drawn.buttons).toBeLessThan(10);
    fireEvent.click(within(document.querySelector<HTMLElement>('[role="alertdialog"]')!).getByText("Delete session"));
    await waitFor(() => expect(row).not.toBeInTheDocument());
    expect(document.querySelectorAll(".status-row")).toHaveLength(999);
  }, 30_000);
});
