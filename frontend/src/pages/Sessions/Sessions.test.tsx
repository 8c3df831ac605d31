import { act, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { SessionsProps } from "../../app/pageProps";
import { I18nProvider } from "../../i18n/I18nProvider";
import type { Job, SessionSummary } from "../../services/records";
import { hearActiveJobs } from "../../services/startsUnderWay";
import { registerVideoHandleReleaser } from "../../services/videoHandles";
import { stubFetch, type FakeAnswer } from "../../test/fakeShell";
import { READ_TIMEOUT_MS } from "../../services/client";
import { Sessions } from "./Sessions";

// A busy machine may take seconds to draw a list; the bounds only catch a hang.
configure({ asyncUtilTimeout: 30_000 });
const HANG_MS = 120_000;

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

// Holds the answers of the requests `holds` picks until the test lets each go.
function holdAnswers(fetched: ReturnType<typeof stubFetch>, holds: (url: string, init?: RequestInit) => boolean) {
  const waiting: Array<{ url: string; release: () => void }> = [];
  const answer = fetched.fetch.getMockImplementation()!;
  fetched.fetch.mockImplementation(async (input, init) => {
    const url = String(input);
    if (holds(url, init)) await new Promise<void>((release) => waiting.push({ url, release }));
    return answer(input, init);
  });
  return {
    async release(part: string) {
      const at = waiting.findIndex((entry) => entry.url.includes(part));
      if (at < 0) throw new Error(`nothing held for ${part}`);
      const [entry] = waiting.splice(at, 1);
      await act(async () => entry.release());
    },
  };
}

describe("Sessions delete", { timeout: HANG_MS }, () => {
  it("lets go of videos, deletes, and drops only that row, keeping the others' records as the list read again gives them", async () => {
    const order: string[] = [];
    const unregister = registerVideoHandleReleaser(() => order.push("release"));
    let listed = SESSIONS;
    const { fetched } = renderPage({
      "GET /api/sessions": () => ({ body: { sessions: listed } }),
      "DELETE /api/sessions/s-1": () => {
        order.push("delete");
        listed = SESSIONS.filter((session) => session.id !== "s-1");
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
    // Read again once after the deletion, as after every command.
    expect(fetched.bodiesOf("GET /api/sessions")).toHaveLength(2);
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
    let listed = SESSIONS;
    const fetched = renderPage({
      "GET /api/sessions": () => ({ body: { sessions: listed } }),
      "DELETE /api/sessions/s-1": () => {
        listed = SESSIONS.filter((session) => session.id !== "s-1");
        return { body: {} };
      },
    }).fetched;
    const held = holdAnswers(fetched, (_url, init) => init?.method === "DELETE");
    const row = await waitFor(() => rowOf("Podcast 12"));
    fireEvent.click(within(row).getByRole("button", { name: /Delete/ }));
    const confirm = screen.getByRole("button", { name: "Delete session" });
    // Two presses before the page draws again: the button is still enabled
    // for the second one, so only the page's own guard stops it.
    act(() => {
      confirm.click();
      confirm.click();
    });
    // The open confirmation hides the page from assistive technology.
    await waitFor(() => expect(within(row).getByRole("button", { name: /Deleting/, hidden: true })).toBeDisabled());
    expect(within(rowOf("s-2")).getByRole("button", { name: /View/, hidden: true })).toBeDisabled();
    await waitFor(() => expect(fetched.bodiesOf("DELETE /api/sessions/s-1")).toHaveLength(1));
    await held.release("/api/sessions/s-1");
    await waitFor(() => expect(row).not.toBeInTheDocument());
    expect(fetched.bodiesOf("DELETE /api/sessions/s-1")).toHaveLength(1);
    expect(within(rowOf("s-2")).getByRole("button", { name: /View/ })).toBeEnabled();
  });
});

describe("Sessions diagnostics, open and resume", { timeout: HANG_MS }, () => {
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
    expect(dialog).toBeInTheDocument();
    // The backdrop around the panel.
    fireEvent.mouseDown(dialog.parentElement!);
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
      "GET /api/sessions/s-2/clips": { body: { clips: [] } },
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

describe("Sessions diagnostics answers", { timeout: HANG_MS }, () => {
  const detail = (error: string) => ({ body: { session: { url: "u", session_dir: "/s/x", highlights: [], last_job: { status: "error", error, logs: [error] } } } });
  const twoWithLogs = { body: { sessions: [SESSIONS[0], { id: "s-2", title: "Interview 3", last_job_status: "error" }] } };

  it("a closed dialog stays closed when its answer comes late", async () => {
    const { fetched } = renderPage({ "GET /api/sessions/s-1": detail("Render crashed") });
    const held = holdAnswers(fetched, (url) => url.endsWith("/api/sessions/s-1"));
    fireEvent.click(within(await waitFor(() => rowOf("Podcast 12"))).getByRole("button", { name: /Logs/ }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(fetched.bodiesOf("GET /api/sessions/s-1")).toHaveLength(1));
    await held.release("/api/sessions/s-1");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("shows only the answer of the row whose logs are open", async () => {
    const { fetched } = renderPage({
      "GET /api/sessions": twoWithLogs,
      "GET /api/sessions/s-1": detail("First row's failure"),
      "GET /api/sessions/s-2": detail("Second row's failure"),
    });
    const held = holdAnswers(fetched, (url) => /\/api\/sessions\/s-\d$/.test(url));
    fireEvent.click(within(await waitFor(() => rowOf("Podcast 12"))).getByRole("button", { name: /Logs/ }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Close" }));
    fireEvent.click(within(rowOf("Interview 3")).getByRole("button", { name: /Logs/ }));
    await waitFor(() => expect(fetched.bodiesOf("GET /api/sessions/s-2")).toHaveLength(1));
    await held.release("/api/sessions/s-1");
    const dialog = screen.getByRole("dialog");
    expect(dialog).toHaveTextContent("Interview 3");
    expect(within(dialog).getByText("Working…")).toBeInTheDocument();
    expect(dialog).not.toHaveTextContent("First row's failure");
    await held.release("/api/sessions/s-2");
    expect(await within(dialog).findByTitle("Second row's failure")).toBeInTheDocument();
    expect(within(dialog).queryByText("Working…")).not.toBeInTheDocument();
  });

  it("a late failure of a closed dialog shows no error", async () => {
    const { fetched } = renderPage({ "GET /api/sessions/s-1": { status: 404, body: { error: "Session not found" } } });
    const held = holdAnswers(fetched, (url) => url.endsWith("/api/sessions/s-1"));
    fireEvent.click(within(await waitFor(() => rowOf("Podcast 12"))).getByRole("button", { name: /Logs/ }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(fetched.bodiesOf("GET /api/sessions/s-1")).toHaveLength(1));
    await held.release("/api/sessions/s-1");
    expect(screen.queryByTitle("Session not found")).not.toBeInTheDocument();
  });
});

describe("a deletion whose answer never comes", { timeout: HANG_MS }, () => {
  // The dialog waits for the deletion's own answer, a minute at most; the
  // list read again after it decides what came of it, and no row offers
  // another deletion until that read lands.
  it("holds the dialog for the deletion's bound only, and the rows until the list read after it lands", async () => {
    const never = (_body: unknown, init: RequestInit) =>
      new Promise<FakeAnswer>((_done, fail) =>
        init.signal?.addEventListener("abort", () => fail(new DOMException("The operation was aborted.", "AbortError"))),
      );
    let listReads = 0;
    renderPage({
      "GET /api/sessions": (body, init) => (++listReads === 1 ? { body: { sessions: SESSIONS } } : never(body, init)),
      "DELETE /api/sessions/s-1": never,
    });
    const row = await waitFor(() => rowOf("Podcast 12"));
    vi.useFakeTimers();
    try {
      fireEvent.click(within(row).getByRole("button", { name: /Delete/ }));
      fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Delete session" }));
      await act(() => vi.advanceTimersByTimeAsync(60_000 - 1));
      expect(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Working…" })).toBeDisabled();
      await act(() => vi.advanceTimersByTimeAsync(1));
      expect(screen.queryByRole("alertdialog")).not.toBeInTheDocument();
      expect(listReads).toBe(2);
      expect(within(rowOf("s-2")).getByRole("button", { name: /Delete/ })).toBeDisabled();
      await act(() => vi.advanceTimersByTimeAsync(READ_TIMEOUT_MS));
    } finally {
      vi.useRealTimers();
    }
    expect(screen.getByTitle("Request timed out. Try again.")).toBeInTheDocument();
    expect(within(rowOf("s-2")).getByRole("button", { name: /Delete/ })).toBeEnabled();
  });
});

describe("Sessions list answers", { timeout: HANG_MS }, () => {
  it("gives up on a list that never comes and offers to load again", async () => {
    vi.useFakeTimers();
    const fetched = stubFetch({ "GET /api/sessions": { body: { sessions: SESSIONS } } });
    const answer = fetched.fetch.getMockImplementation()!;
    let calls = 0;
    fetched.fetch.mockImplementation((input, init) => {
      calls += 1;
      if (calls > 1) return answer(input, init);
      // The first list never comes; only the page's time-out ends the wait.
      return new Promise<Response>((_done, fail) =>
        init?.signal?.addEventListener("abort", () => fail(new DOMException("The operation was aborted.", "AbortError"))),
      );
    });
    render(
      <I18nProvider>
        <Sessions onNavigate={vi.fn()} onJobStart={vi.fn()} onSessionOpen={vi.fn()} onOpenSettings={vi.fn()} />
      </I18nProvider>,
    );
    expect(screen.getByTestId("sessions-loading")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(READ_TIMEOUT_MS));
    expect(screen.getByTitle("Request timed out. Try again.")).toBeInTheDocument();
    expect(screen.queryByTestId("sessions-loading")).not.toBeInTheDocument();
    vi.useRealTimers();
    fireEvent.click(screen.getByRole("button", { name: /Retry/ }));
    expect(await screen.findByText("Podcast 12")).toBeInTheDocument();
  });

  // The row's detail never comes the first time; only the page's time-out
  // ends the wait. The second ask is answered.
  it.each([
    ["View", "Opening..."],
    ["Logs", "Working…"],
  ])("gives up on a detail that never comes after %s, says so, and lets the user ask again", async (button, waiting) => {
    const session = { url: "u", session_dir: "/s/s-1", highlights: [], last_job: { status: "error", logs: ["Render crashed at clip 2"] } };
    const { fetched, props } = renderPage({ "GET /api/sessions/s-1": { body: { session } } });
    const answer = fetched.fetch.getMockImplementation()!;
    let detailAsks = 0;
    fetched.fetch.mockImplementation((input, init) => {
      if (!String(input).endsWith("/api/sessions/s-1") || ++detailAsks > 1) return answer(input, init);
      return new Promise<Response>((_done, fail) =>
        init?.signal?.addEventListener("abort", () => fail(new DOMException("The operation was aborted.", "AbortError"))),
      );
    });
    const row = await waitFor(() => rowOf("Podcast 12"));
    vi.useFakeTimers();
    try {
      fireEvent.click(within(row).getByRole("button", { name: new RegExp(button) }));
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(screen.getByText(waiting)).toBeInTheDocument();
      await act(() => vi.advanceTimersByTimeAsync(READ_TIMEOUT_MS));
    } finally {
      vi.useRealTimers();
    }
    expect(screen.getByTitle("Request timed out. Try again.")).toBeInTheDocument();
    expect(screen.queryByText(waiting)).not.toBeInTheDocument();
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(within(row).getByRole("button", { name: /View/ })).toBeEnabled();

    fireEvent.click(within(row).getByRole("button", { name: new RegExp(button) }));
    if (button === "View") await waitFor(() => expect(props.onSessionOpen).toHaveBeenCalledWith(session));
    else expect(await screen.findByText("Render crashed at clip 2")).toBeInTheDocument();
    expect(screen.queryByTitle("Request timed out. Try again.")).not.toBeInTheDocument();
  });

  it.each<[string, unknown, string[], string | null]>([
    ["a null entry", { sessions: [null, SESSIONS[0]] }, ["Podcast 12"], null],
    ["an object for a title", { sessions: [{ ...SESSIONS[0], title: {} }] }, ["s-1"], null],
    ["an object for a status and counts as text", { sessions: [{ id: "s-3", title: "Odd", status: { a: 1 }, clips_total: "3", last_job_status: {} }] }, ["Odd"], null],
    ["an object for an id", { sessions: [{ id: {}, title: "Lost" }, SESSIONS[1]] }, ["s-2"], null],
    ["an object for the list", { sessions: { "s-1": SESSIONS[0] } }, [], "Quorvel's backend sent an unexpected response."],
    ["a list for the answer", [SESSIONS[0]], [], "Quorvel's backend sent an unexpected response."],
  ])("still draws the page for %s", async (_name, body, titles, error) => {
    renderPage({ "GET /api/sessions": { body } });
    await waitFor(() => expect(screen.queryByTestId("sessions-loading")).not.toBeInTheDocument());
    expect(screen.getByRole("heading", { name: "Recent sessions" })).toBeInTheDocument();
    expect([...document.querySelectorAll(".status-row strong")].map((title) => title.textContent)).toEqual(titles);
    if (error) expect(screen.getByTitle(error)).toBeInTheDocument();
  });
});

describe("Sessions with a thousand rows", { timeout: HANG_MS }, () => {
  it("redraws only what a change touches", async () => {
    let many = Array.from({ length: 1000 }, (_, i) => ({ id: `s-${i}`, title: `Session ${i}`, status: "rendered", clips_total: 3, clips_processed: 3 }));
    renderPage({
      "GET /api/sessions": () => ({ body: { sessions: many } }),
      "DELETE /api/sessions/s-2": () => {
        many = many.filter((session) => session.id !== "s-2");
        return { body: {} };
      },
    });
    // Plain selectors: role queries over many buttons are slow in jsdom.
    const row = await waitFor(() => {
      const found = document.querySelector<HTMLElement>('[data-session-id="s-2"]');
      if (!found) throw new Error("not listed yet");
      return found;
    });
    drawn.buttons = 0;
    fireEvent.click(within(row).getByText(/Delete/));
    expect(drawn.buttons).toBeLessThan(10);
    drawn.buttons = 0;
    fireEvent.click(within(document.querySelector<HTMLElement>('[role="alertdialog"]')!).getByText("Delete session"));
    await waitFor(() => expect(row).not.toBeInTheDocument());
    // The deletion redraws the buttons of the rows in view, not the list.
    expect(drawn.buttons).toBeLessThan(150);
    expect(document.querySelectorAll(".status-row").length).toBeLessThan(100);
    expect(document.querySelector('[data-session-id="s-3"]')).not.toBeNull();
  });
});

// Another window acted first: the backend refuses, or answers it knows no
// such session, and the reads after say what came of it. An error goes with
// the first read that shows what the command asked for (the session
// rendering, or gone); a session the backend no longer knows leaves the list.
describe("a row's command the other window got to first", { timeout: HANG_MS }, () => {
  const RESUMABLE: SessionSummary = { id: "s-2", title: "Interview 3", status: "partial", clips_processed: 1, clips_total: 3, resumable: true, resumable_clips: 2, last_job_status: "cancelled" };
  const RENDERING: SessionSummary = { ...RESUMABLE, status: "rendering", resumable: false, resumable_clips: 0 };
  const RENDER = { id: "job-7", kind: "process_clips", status: "running", session_dir: "/data/sessions/s-2", progress: 0.33 };
  const detail = { body: { session: { url: "u", session_dir: "/data/sessions/s-2", highlights: [], last_job: { status: "cancelled", logs: [] } } } };
  const RENDERING_TEXT = "This session is already rendering.";

  type Press = "Resume remaining" | "View" | "Logs" | "Delete";
  interface Case {
    press: Press;
    answer: FakeAnswer;
    // The list and the running jobs as the backend holds them once the command is sent.
    listed: SessionSummary[];
    jobs: unknown[];
    // The row still listed at the end, and the error shown then.
    row: boolean;
    error: string | null;
  }
  const NOT_FOUND: FakeAnswer = { status: 404, body: { error: "Session not found" } };
  it.each<[string, Case]>([
    ["a resume refused as already rendering, with the render running", { press: "Resume remaining", answer: { status: 409, body: { error: RENDERING_TEXT } }, listed: [SESSIONS[0], RENDERING], jobs: [RENDER], row: true, error: null }],
    ["a resume refused as all rendered, with nothing left to resume", { press: "Resume remaining", answer: { status: 409, body: { error: "Every clip of this session is already rendered." } }, listed: [SESSIONS[0], { ...RENDERING, status: "complete" }], jobs: [], row: true, error: null }],
    ["a resume of a session deleted there", { press: "Resume remaining", answer: NOT_FOUND, listed: [SESSIONS[0]], jobs: [], row: false, error: null }],
    ["a View of a session deleted there", { press: "View", answer: NOT_FOUND, listed: [SESSIONS[0]], jobs: [], row: false, error: null }],
    ["the Logs of a session deleted there", { press: "Logs", answer: NOT_FOUND, listed: [SESSIONS[0]], jobs: [], row: false, error: null }],
    ["a deletion of a session deleted there", { press: "Delete", answer: NOT_FOUND, listed: [SESSIONS[0]], jobs: [], row: false, error: null }],
    // What nothing read contradicts stands.
    ["a resume refused as already rendering, with no render read", { press: "Resume remaining", answer: { status: 409, body: { error: RENDERING_TEXT } }, listed: [SESSIONS[0], RESUMABLE], jobs: [], row: true, error: RENDERING_TEXT }],
    ["a View answered not found, while the list still holds the session", { press: "View", answer: NOT_FOUND, listed: [SESSIONS[0], RESUMABLE], jobs: [], row: true, error: "Session not found" }],
  ])("%s", async (_name, { press, answer, listed, jobs, row, error }) => {
    let shown: SessionSummary[] = [SESSIONS[0], RESUMABLE];
    let running: unknown[] = [];
    const sent = () => {
      shown = listed;
      running = jobs;
      return answer;
    };
    const { props } = renderPage({
      "GET /api/sessions": () => ({ body: { sessions: shown } }),
      "GET /api/jobs/active": () => ({ body: { jobs: running } }),
      "GET /api/sessions/s-2": press === "Resume remaining" ? detail : sent,
      "GET /api/sessions/s-2/clips": { body: { clips: [] } },
      "POST /api/sessions/s-2/resume": sent,
      "DELETE /api/sessions/s-2": sent,
    });
    fireEvent.click(within(await waitFor(() => rowOf("Interview 3"))).getByRole("button", { name: new RegExp(press) }));
    if (press === "Delete") fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Delete session" }));
    // The reads after it have landed once the list shows what the backend holds.
    await waitFor(() => expect(screen.queryByText(press === "Logs" || press === "View" ? "Opening..." : /Working|Deleting/)).not.toBeInTheDocument());
    if (row) await waitFor(() => expect(within(rowOf("Interview 3")).getByText(listed[1].status === "partial" ? /partial/ : /rendering|complete/)).toBeInTheDocument());
    else await waitFor(() => expect(screen.queryByText("Interview 3")).not.toBeInTheDocument());
    if (error === null) await waitFor(() => expect(screen.queryByRole("alert")).not.toBeInTheDocument());
    else {
      // In the backend's own words: a refusal ran nothing, so it is no render that did not finish.
      expect(await screen.findByRole("alert")).toHaveTextContent(new RegExp(`^${error}$`));
      expect(screen.queryByText(/The render did not finish/)).not.toBeInTheDocument();
    }
    expect(props.onJobStart).not.toHaveBeenCalled();
    expect(props.onSessionOpen).not.toHaveBeenCalled();
  });

  it("a refused resume's error goes with the first read of the running jobs that shows the render, made by any view", async () => {
    renderPage({
      "GET /api/sessions": { body: { sessions: [SESSIONS[0], RESUMABLE] } },
      "GET /api/jobs/active": { body: { jobs: [] } },
      "GET /api/sessions/s-2": detail,
      "GET /api/sessions/s-2/clips": { body: { clips: [] } },
      "POST /api/sessions/s-2/resume": { status: 409, body: { error: RENDERING_TEXT } },
    });
    fireEvent.click(within(await waitFor(() => rowOf("Interview 3"))).getByRole("button", { name: /Resume remaining/ }));
    expect(await screen.findByRole("alert")).toHaveTextContent(RENDERING_TEXT);
    // The frame's poll of the running jobs.
    act(() => hearActiveJobs([RENDER as Job]));
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });
});
