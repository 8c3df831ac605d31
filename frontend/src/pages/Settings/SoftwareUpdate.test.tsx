import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider, LANGUAGE_STORAGE_KEY } from "../../i18n/I18nProvider";
import { loadLanguage } from "../../i18n/translations";
import { installFakeShell, removeFakeShell, stubFetch, type FakeAnswer } from "../../test/fakeShell";
import { SoftwareUpdate } from "./SoftwareUpdate";

const state = (code: string, fields: Record<string, unknown> = {}) => ({
  state: code,
  current_version: "1.0.0",
  target_version: "2.0.0",
  changelog: [],
  runtime_changed: false,
  download_size: "40 MB",
  wire_bytes: 41_943_040,
  progress: { downloaded: 0, total: 41_943_040, percent: 0 },
  error_code: null,
  reason: null,
  ...fields,
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const button = (name: string) => screen.getByRole("button", { name });
const alertText = () => screen.getByRole("alert").textContent;

function show() {
  render(
    <I18nProvider>
      <SoftwareUpdate setPageStatus={() => {}} setPageError={() => {}} />
    </I18nProvider>,
  );
}

beforeAll(() => loadLanguage("ms"));
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  removeFakeShell();
});

// Generous bound: it only has to catch a hang, on however busy a machine.
describe("SoftwareUpdate", { timeout: 60_000 }, () => {
  // A state read on a busy machine can take longer than the interval: the
  // next read goes out meanwhile, and an answer lands only while no later
  // read's has.
  it("reads the download's state every 700 ms while a read is held, and lands only the newest answer", async () => {
    const held: Array<(code: string) => void> = [];
    let reads = 0;
    stubFetch({
      "GET /api/update/state": () =>
        reads++ === 0
          ? { body: state("DOWNLOADING", { progress: { downloaded: 10_485_760, total: 41_943_040, percent: 25 } }) }
          : new Promise((resolve) => held.push((code) => resolve({ body: state(code) }))),
    });
    show();
    await settle();
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    // Two reads wait at once at most.
    expect(reads).toBe(3);
    await act(async () => held[1]("READY"));
    expect(screen.getByText("40.0 MB downloaded. Restart to install.")).toBeInTheDocument();
    await act(async () => held[0]("DOWNLOADING"));
    expect(screen.getByText("40.0 MB downloaded. Restart to install.")).toBeInTheDocument();
  });

  it("polls every 700 ms while the download moves and stops once it is ready", async () => {
    const answers = [
      state("DOWNLOADING", { progress: { downloaded: 10_485_760, total: 41_943_040, percent: 25 } }),
      state("VERIFYING", { progress: { downloaded: 41_943_040, total: 41_943_040, percent: 100 } }),
      state("READY"),
    ];
    const backend = stubFetch({ "GET /api/update/state": () => ({ body: answers.length > 1 ? answers.shift() : answers[0] }) });
    show();
    await settle();
    expect(screen.getByText("10.0 MB / 40.0 MB")).toBeInTheDocument();
    expect(button("Checking...")).toBeDisabled();
    await act(() => vi.advanceTimersByTimeAsync(700));
    expect(screen.getByText("Checking the download...")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(700));
    expect(screen.getByText("40.0 MB downloaded. Restart to install.")).toBeInTheDocument();
    expect(button("Check for updates")).toBeEnabled();
    const asked = backend.bodiesOf("GET /api/update/state").length;
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(backend.bodiesOf("GET /api/update/state")).toHaveLength(asked);
  });

  it("hides the offer after Later until the next check answers it again", async () => {
    stubFetch({ "GET /api/update/state": { body: state("AVAILABLE") }, "POST /api/update/check": { body: state("AVAILABLE") } });
    show();
    await settle();
    fireEvent.click(button("Later"));
    expect(screen.queryByRole("button", { name: "Update now" })).toBeNull();
    fireEvent.click(button("Check for updates"));
    await settle();
    expect(button("Update now")).toBeEnabled();
  });

  it("shows why a request failed and keeps what it showed", async () => {
    stubFetch({
      "GET /api/update/state": { body: state("AVAILABLE") },
      "POST /api/update/download": { status: 409, body: { error: "Another download is running." } },
    });
    show();
    await settle();
    fireEvent.click(button("Update now"));
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent("Another download is running.");
    expect(button("Update now")).toBeEnabled();
  });

  const startFailed = "Quorvel could not start the install from here. Close Quorvel, open it again, then retry.";
  // [case, prepare-install answer, the shell's install_update, the whole alert text, commands]. The
  // underlying text (the backend's, the shell's) is never shown.
  const restarts: Array<[string, FakeAnswer, (() => unknown) | null, string | null, unknown[]]> = [
    ["nothing ready", { body: { mode: "none" } }, () => null, "There is nothing ready to install yet.", []],
    [
      "handed to the shell",
      { body: { mode: "helper", update_id: "u-7" } },
      () => null,
      null,
      [{ mode: "helper", installer: null, installerSha256: null, updateId: "u-7" }],
    ],
    [
      "the shell refuses",
      { body: { mode: "shell", installer: "/gone" } },
      () => {
        throw "the downloaded installer is missing: /gone";
      },
      startFailed,
      [{ mode: "shell", installer: "/gone", installerSha256: null, updateId: null }],
    ],
    [
      "the shell does not know the install mode",
      { body: { mode: "Helper" } },
      () => {
        throw "unknown install mode: Helper";
      },
      startFailed,
      [{ mode: "Helper", installer: null, installerSha256: null, updateId: null }],
    ],
    ["the backend cannot prepare it", { status: 500, body: { error: "disk full" } }, () => null, startFailed, []],
    ["an answer without a mode", { body: ["helper"] }, () => null, startFailed, []],
  ];
  it.each(restarts)("Restart now: %s", async (_name, prepared, install, message, commands) => {
    const shell = installFakeShell({ install_update: install ?? (() => null) });
    stubFetch({
      "GET /api/update/state": { body: state("READY") },
      "POST /api/update/prepare-install": prepared,
      "GET /api/health": { body: { status: "ok" } },
    });
    show();
    await settle();
    fireEvent.click(button("Restart now"));
    await settle();
    expect(shell.callsOf("install_update")).toEqual(commands);
    if (message === null) expect(screen.queryByRole("alert")).toBeNull();
    else expect(alertText()).toBe(message);
    expect(button("Restart now")).toBeEnabled();
  });

  // The shell stopped the backend before it refused; the page starts it again
  // only when it is really gone, and says that the install did not start
  // whatever the restart gave.
  const refusal = "the update names no checksum for its installer, so it was not run";
  const refusals: Array<[string, FakeAnswer | Error, () => unknown, number]> = [
    ["the backend still answers", { body: { status: "ok" } }, () => ({ ok: true, state: "healthy", detail: "", waited_ms: 10 }), 0],
    ["the backend was stopped and comes back", new TypeError("Failed to fetch"), () => ({ ok: true, state: "healthy", detail: "", waited_ms: 10 }), 1],
    [
      "the backend was stopped and its restart fails",
      new TypeError("Failed to fetch"),
      () => ({ ok: false, state: "child_exited", detail: "the sidecar exited with code 3", waited_ms: 700 }),
      1,
    ],
    [
      "the backend was stopped and the restart is refused",
      new TypeError("Failed to fetch"),
      () => {
        throw "the restart task did not finish: a fault";
      },
      1,
    ],
  ];
  it.each(refusals)("a refused install when %s", async (_name, health, restart, restarts) => {
    const shell = installFakeShell({
      install_update: () => {
        throw refusal;
      },
      restart_backend: restart,
    });
    stubFetch({
      "GET /api/update/state": { body: state("READY") },
      "POST /api/update/prepare-install": { body: { mode: "shell", installer: "/tmp/setup.exe", update_id: "u-8" } },
      "GET /api/health": health,
    });
    show();
    await settle();
    fireEvent.click(button("Restart now"));
    await settle();
    expect(shell.callsOf("restart_backend")).toHaveLength(restarts);
    expect(alertText()).toBe(startFailed);
    expect(button("Restart now")).toBeEnabled();
  });

  it("says in the language shown that the install did not start, and only that", async () => {
    window.localStorage.setItem(LANGUAGE_STORAGE_KEY, "ms");
    installFakeShell({
      install_update: () => {
        throw refusal;
      },
    });
    stubFetch({
      "GET /api/update/state": { body: state("READY") },
      "POST /api/update/prepare-install": { body: { mode: "shell", installer: "/tmp/setup.exe", update_id: "u-9" } },
      "GET /api/health": { body: { status: "ok" } },
    });
    show();
    await settle();
    fireEvent.click(button("Mulakan semula sekarang"));
    await settle();
    expect(alertText()).toBe("Quorvel tidak dapat memulakan pemasangan dari sini. Tutup Quorvel, buka semula, kemudian cuba lagi.");
  });

  // An answer that holds no update state is a read that failed: a poll's is
  // let be, and the next poll follows the download on; an action's says so
  // and leaves the state shown.
  const downloading = state("DOWNLOADING", { current_version: "0.2.2", progress: { downloaded: 10_485_760, total: 41_943_040, percent: 25 } });
  const unreadable: Array<[string, FakeAnswer]> = [
    ["{ok: true}", { body: { ok: true } }],
    ["null", { body: null }],
    ["an empty answer", { text: "" }],
    ["a list", { body: [downloading] }],
    ["a state that is no text", { body: { ...downloading, state: { toString: 1 } } }],
  ];
  it.each(unreadable)("a poll answered with %s keeps the download shown and polls on", async (_name, odd) => {
    const answers: FakeAnswer[] = [{ body: downloading }, odd, { body: state("READY", { current_version: "0.2.2" }) }];
    stubFetch({ "GET /api/update/state": () => answers.shift() ?? { body: state("READY", { current_version: "0.2.2" }) } });
    show();
    await settle();
    await act(() => vi.advanceTimersByTimeAsync(700));
    expect(screen.getByTestId("installed-version")).toHaveTextContent("0.2.2");
    expect(screen.getByText("10.0 MB / 40.0 MB")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(700));
    expect(screen.getByText("40.0 MB downloaded. Restart to install.")).toBeInTheDocument();
  });

  it.each(unreadable)("Check for updates answered with %s says so and keeps the version shown", async (_name, odd) => {
    stubFetch({ "GET /api/update/state": { body: state("NO_UPDATE", { current_version: "0.2.2" }) }, "POST /api/update/check": odd });
    show();
    await settle();
    expect(screen.getByText("Up to date")).toBeInTheDocument();
    fireEvent.click(button("Check for updates"));
    await settle();
    expect(alertText()).toBe("Quorvel's backend sent an unexpected response.");
    expect(screen.getByTestId("installed-version")).toHaveTextContent("0.2.2");
    expect(screen.getByText("Up to date")).toBeInTheDocument();
    expect(screen.getByText("You are running the latest version of Quorvel.")).toBeInTheDocument();
    expect(button("Check for updates")).toBeEnabled();
  });

  it("offers Restart now only inside the desktop app", async () => {
    stubFetch({ "GET /api/update/state": { body: state("READY") } });
    show();
    await settle();
    expect(button("Restart now")).toBeDisabled();
    expect(screen.getByText("Restarting only works in the Quorvel desktop app.")).toBeInTheDocument();
  });

  it("reads an unreachable backend as an unknown version", async () => {
    stubFetch({ "GET /api/update/state": { status: 500, body: { error: "broken" } } });
    show();
    await settle();
    expect(screen.getByTestId("installed-version")).toHaveTextContent("Not loaded");
    expect(screen.getByText("Could not read the installed version. Restart Quorvel and try again.")).toBeInTheDocument();
  });
});
