import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../../i18n/I18nProvider";
import { translate } from "../../i18n/translations";
import { noteAnswered } from "../../services/backendReach";
import { installFakeShell, stubFetch } from "../../test/fakeShell";
import { ConfigGate } from "./ConfigGate";
import { ConfirmDialog } from "./ConfirmDialog";
import { ErrorPanel, type ErrorPanelProps } from "./ErrorPanel";

// The settings store as it stands after a failed read, for the gate's Retry.
vi.mock("../../services/useConfigState", () => ({
  useConfigState: () => ({ read: { state: "failed", reason: "Session not found" }, retryRead: () => {} }),
}));

const en = (key: string) => translate("en", key);
const NETWORK = "Quorvel's backend is not responding on this PC.";

function renderPanel(props: Partial<ErrorPanelProps> = {}) {
  return render(
    <I18nProvider>
      <ErrorPanel error={NETWORK} {...props} />
    </I18nProvider>,
  );
}

const restartButton = () => screen.queryByRole("button", { name: en("error.restartBackend") });
const logButton = () => screen.queryByRole("button", { name: en("license.saveLog") });
// Lets the panel's read of the backend's health land.
const healthRead = () => act(() => vi.advanceTimersByTimeAsync(0));
const HEALTHY = { body: { runtime_kind: "x" } };

describe("ErrorPanel restart", () => {
  const unreachable = () => new TypeError("Failed to fetch");
  const cases: Array<[string, () => unknown, "answers" | "down", string, boolean]> = [
    ["healthy and reachable", () => ({ ok: true, state: "healthy", detail: "", waited_ms: 900 }), "answers", "error.restartBackendHealthy", false],
    ["healthy but this page cannot reach it", () => ({ ok: true, state: "healthy", detail: "pid 42", waited_ms: 900 }), "down", "error.restartBackendNoFetch", true],
    ["still starting", () => ({ ok: false, state: "starting", detail: "waited 150 s", waited_ms: 150000 }), "down", "error.restartBackendStarting", false],
    ["exited right away", () => ({ ok: false, state: "child_exited", detail: "exit code 3", waited_ms: 700 }), "down", "error.restartBackendCrashed", true],
    ["port held by another program", () => ({ ok: false, state: "port_foreign", detail: "pid 77 holds 47391", waited_ms: 5 }), "down", "error.restartBackendPortBusy", true],
    ["restart lock broken", () => ({ ok: false, state: "failed", detail: "another restart is already running", waited_ms: 0 }), "down", "error.restartBackendFailed", true],
    ["rejected call", () => { throw "the restart task did not finish: task 7 panicked"; }, "down", "error.restartBackendFailed", true],
  ];

  // The restart is offered once the panel's own read of the health failed;
  // after it, the backend answers or not as the case says.
  it.each(cases)("%s", async (_name, answer, backend, key, wantsLog) => {
    vi.useFakeTimers();
    let restarted = false;
    const shell = installFakeShell({
      restart_backend: () => {
        restarted = true;
        return answer();
      },
    });
    const { fetch } = stubFetch({ "GET /api/health": () => (restarted && backend === "answers" ? HEALTHY : unreachable()) });
    renderPanel();
    await healthRead();
    const probesBefore = fetch.mock.calls.length;
    fireEvent.click(restartButton()!);
    expect(restartButton()).toBeNull();
    expect(screen.getByRole("button", { name: en("error.restartingBackend") })).toBeDisabled();
    await act(() => vi.advanceTimersByTimeAsync(20 * 750));
    const outcome = screen.getByText(en(key));
    expect(outcome).toHaveAttribute("role", "status");
    expect(logButton() !== null).toBe(wantsLog);
    // Offered again while the backend still does not answer.
    expect(restartButton() !== null).toBe(backend === "down");
    expect(shell.callsOf("restart_backend")).toHaveLength(1);
    const probes = fetch.mock.calls.length - probesBefore;
    if (key === "error.restartBackendHealthy") expect(probes).toBe(1);
    if (key === "error.restartBackendNoFetch") expect(probes).toBe(20);
    if (_name === "rejected call") expect(outcome).toHaveAttribute("title", "the restart task did not finish: task 7 panicked");
  });

  // A restart that did not bring the backend back is shown until the first
  // read that finds it answering: here, this panel's own, while it shows it.
  it.each(cases.filter(([, , , key]) => key !== "error.restartBackendHealthy"))(
    "%s: the outcome goes once the backend answers",
    async (_name, answer, _backend, key) => {
      vi.useFakeTimers();
      installFakeShell({ restart_backend: answer });
      let answering = false;
      stubFetch({ "GET /api/health": () => (answering ? HEALTHY : unreachable()) });
      renderPanel();
      await healthRead();
      fireEvent.click(restartButton()!);
      await act(() => vi.advanceTimersByTimeAsync(20 * 750));
      expect(screen.getByText(en(key))).toBeInTheDocument();
      await act(() => vi.advanceTimersByTimeAsync(60_000));
      expect(screen.getByText(en(key))).toBeInTheDocument();
      expect(restartButton()).toBeEnabled();
      answering = true;
      await act(() => vi.advanceTimersByTimeAsync(5_000));
      expect(screen.queryByText(en(key))).toBeNull();
      expect(logButton()).toBeNull();
      // Answering, the backend is no longer said to be away.
      expect(restartButton()).toBeNull();
      expect(screen.getByText(en("error.noAnswerTitle"))).toBeInTheDocument();
    },
  );

  it("saves the startup log after a failed restart and shows where", async () => {
    installFakeShell({
      restart_backend: () => ({ ok: false, state: "child_exited", detail: "", waited_ms: 1 }),
      scrape_startup_logs: () => "/home/me/Desktop/quorvel-startup-log.txt",
    });
    stubFetch({ "GET /api/health": new TypeError("Failed to fetch") });
    renderPanel();
    fireEvent.click(await screen.findByRole("button", { name: en("error.restartBackend") }));
    fireEvent.click(await screen.findByRole("button", { name: en("license.saveLog") }));
    expect(
      await screen.findByText(`${en("license.saveLogDone")} (/home/me/Desktop/quorvel-startup-log.txt)`),
    ).toBeInTheDocument();
  });
});

// A request that got no answer is said to be the backend's only once a read
// of its health fails too; only then is a restart offered (inside the
// shell), and "Restart it below" said only where it is.
describe("ErrorPanel for a request that got no answer", () => {
  const TIME_OUT = "Request timed out. Try again.";
  const cases: Array<[string, string, "answers" | "fails", boolean, string | null, string, boolean]> = [
    ["time-out, health answers, shell", TIME_OUT, "answers", true, null, "error.timedOut", false],
    ["time-out, health answers, browser", TIME_OUT, "answers", false, null, "error.timedOut", false],
    ["no connection, health answers, shell", NETWORK, "answers", true, null, "error.noAnswer", false],
    ["fetch failure, health answers, browser", "Failed to fetch", "answers", false, null, "error.noAnswer", false],
    ["time-out, health fails, shell", TIME_OUT, "fails", true, "error.networkBody", "error.network", true],
    ["time-out, health fails, browser", TIME_OUT, "fails", false, "error.networkBodyNoRestart", "error.network", false],
    ["no connection, health fails, shell", NETWORK, "fails", true, "error.networkBody", "error.network", true],
    ["no connection, health fails, browser", NETWORK, "fails", false, "error.networkBodyNoRestart", "error.network", false],
  ];

  it.each(cases)("%s", async (_name, error, health, inShell, bodyKey, keys, restart) => {
    vi.useFakeTimers();
    if (inShell) installFakeShell();
    const { fetch } = stubFetch({ "GET /api/health": health === "answers" ? HEALTHY : new TypeError("Failed to fetch") });
    const onRetry = vi.fn();
    renderPanel({ error, onRetry });
    await healthRead();
    const alert = screen.getByRole("alert");
    expect(alert).toHaveTextContent(en(`${keys}Title`));
    expect(alert).toHaveTextContent(en(bodyKey ?? `${keys}Body`));
    expect(alert.textContent!.includes(en("error.networkTitle"))).toBe(keys === "error.network");
    expect(restartButton() !== null).toBe(restart);
    fireEvent.click(screen.getByRole("button", { name: en("ui.retry") }));
    expect(onRetry).toHaveBeenCalledTimes(1);
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  // What the view shows is read again by itself once the backend answers
  // again: the frame's poll is what hears it first.
  it.each<[string, string, "answers" | "fails", number]>([
    ["a backend found away, then back", NETWORK, "fails", 1],
    ["a time-out of a backend found away, then back", "Request timed out. Try again.", "fails", 1],
    ["a backend that answered all along", NETWORK, "answers", 0],
    ["a failure that is not about the backend", "ffprobe not found", "fails", 0],
  ])("%s: reads again %i time(s)", async (_name, error, health, rereads) => {
    vi.useFakeTimers();
    stubFetch({ "GET /api/health": health === "answers" ? HEALTHY : new TypeError("Failed to fetch") });
    const reread = vi.fn();
    renderPanel({ error, reread });
    await healthRead();
    expect(reread).not.toHaveBeenCalled();
    act(() => noteAnswered());
    act(() => noteAnswered());
    expect(reread).toHaveBeenCalledTimes(rereads);
  });
});

describe("ErrorPanel buttons", () => {
  it("offers no restart outside the shell", async () => {
    vi.useFakeTimers();
    stubFetch({ "GET /api/health": new TypeError("Failed to fetch") });
    renderPanel({ onRetry: () => {} });
    await healthRead();
    expect(screen.getByText(en("error.networkTitle"))).toBeInTheDocument();
    expect(restartButton()).toBeNull();
    expect(screen.getByRole("button", { name: en("ui.retry") })).toBeInTheDocument();
  });

  it.each([
    ["one line", "ffprobe not found"],
    ["the failure on the next line", "ffmpeg exited\nbinary not found"],
  ])("offers restart for a broken media tool inside the shell, with its Settings tab (%s)", (_name, error) => {
    installFakeShell();
    const onOpenSettings = vi.fn();
    renderPanel({ error, onOpenSettings });
    expect(restartButton()).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: en("error.openSettings") }));
    expect(onOpenSettings).toHaveBeenCalledWith("runtime");
  });

  it("shows plain text alone, without buttons", () => {
    renderPanel({ error: " Session not found ", onRetry: () => {}, onOpenSettings: () => {} });
    expect(screen.getByRole("alert")).toHaveTextContent(/^Session not found$/);
    expect(screen.getByText("Session not found")).toHaveAttribute("title", " Session not found ");
    expect(screen.queryAllByRole("button")).toEqual([]);
  });

  // A cross says "cancel" or "close"; a Retry looks like every other Retry.
  it("draws Retry with the turning arrow of the settings' Retry", () => {
    const retryIcon = () => screen.getByRole("button", { name: en("ui.retry") }).querySelector("svg")?.outerHTML;
    const gate = render(
      <I18nProvider>
        <ConfigGate>{null}</ConfigGate>
      </I18nProvider>,
    );
    const settingsRetry = retryIcon();
    gate.unmount();
    renderPanel({ onRetry: () => {} });
    expect(settingsRetry).toBeTruthy();
    expect(retryIcon()).toBe(settingsRetry);
  });

  it("gives plain text the button row when the page names a Settings tab", () => {
    const onRetry = vi.fn();
    const onOpenSettings = vi.fn();
    renderPanel({ error: "Session not found", settingsTab: "output", onRetry, onOpenSettings, retryLabel: "Load again" });
    fireEvent.click(screen.getByRole("button", { name: en("error.openSettings") }));
    fireEvent.click(screen.getByRole("button", { name: "Load again" }));
    expect(onOpenSettings).toHaveBeenCalledWith("output");
    expect(onRetry).toHaveBeenCalledTimes(1);
  });
});

describe("ConfirmDialog", () => {
  // The full-window backdrop around the panel.
  const overlay = () => screen.getByRole("alertdialog").parentElement!;

  function renderDialog(busy: boolean) {
    const onCancel = vi.fn();
    const onConfirm = vi.fn();
    render(
      <I18nProvider>
        <ConfirmDialog open title="Delete session?" busy={busy} onCancel={onCancel} onConfirm={onConfirm}>
          Everything of it goes.
        </ConfirmDialog>
      </I18nProvider>,
    );
    return { onCancel, onConfirm };
  }

  it("cancels on Escape and on the overlay, focusing Cancel first", () => {
    const { onCancel } = renderDialog(false);
    expect(screen.getByRole("alertdialog", { name: "Delete session?" })).toHaveAccessibleDescription("Everything of it goes.");
    expect(screen.getByRole("button", { name: "Cancel" })).toHaveFocus();
    // A key goes to what has focus, and on up through the document.
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    fireEvent.mouseDown(screen.getByRole("alertdialog"));
    fireEvent.mouseDown(overlay());
    expect(onCancel).toHaveBeenCalledTimes(2);
  });

  it("ignores Escape and overlay presses while busy", () => {
    const { onCancel } = renderDialog(true);
    fireEvent.keyDown(screen.getByRole("alertdialog"), { key: "Escape" });
    fireEvent.mouseDown(overlay());
    expect(onCancel).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Working…" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Close confirmation" })).toBeDisabled();
  });

  it("renders nothing while closed", () => {
    const { container } = render(<ConfirmDialog open={false} title="x" onCancel={() => {}} onConfirm={() => {}} />);
    expect(container).toBeEmptyDOMElement();
  });
});

// An error text comes from anywhere (the backend's own status reasons
// included) and is drawn bounded, in the panel and in its tooltip.
describe("a ten-megabyte error text", () => {
  const huge = `The store answered ${"x".repeat(10 * 1024 * 1024)}`;
  it.each([
    ["a plain error", {}],
    ["an error that names a Settings tab", { settingsTab: "storage" }],
  ])("%s is drawn bounded", (_name, props) => {
    const { container } = renderPanel({ error: huge, ...props });
    expect(container.textContent!.length).toBeLessThan(5_000);
    for (const element of container.querySelectorAll("[title]")) expect(element.getAttribute("title")!.length).toBeLessThan(5_000);
  });
});
