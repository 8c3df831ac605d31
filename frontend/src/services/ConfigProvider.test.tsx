import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../i18n/I18nProvider";
import { told } from "../i18n/message";
import { installFakeShell, neverAnswers, storedSettings, stubFetch, type FakeAnswer } from "../test/fakeShell";
import { COMMAND_TIMEOUT_MS } from "./client";
import { useLeftError } from "./leftErrors";
import { CHECK_AGAIN_MS } from "./outcomeChecks";
import { CONFIG_TIMEOUT_MS, ConfigProvider, SETTINGS_SAVE, useConfigState, type ConfigState } from "./useConfigState";
import { ODD_VALUES } from "../test/oddValues";

let store: ConfigState;

function Probe() {
  store = useConfigState();
  return (
    <p data-testid="probe">
      {store.error ?? "-"}|{store.downloadDirError ?? "-"}
    </p>
  );
}

function mount() {
  return render(
    <I18nProvider>
      <ConfigProvider>
        <Probe />
      </ConfigProvider>
    </I18nProvider>,
  );
}

// Lets the pending answers arrive, with real or fake timers.
const flush = () =>
  act(async () => {
    for (let round = 0; round < 10; round += 1) await Promise.resolve();
  });
const toast = () => document.querySelector(".config-save-toast");
const FOLDER_REFUSAL = { status: 400, body: { error: "Cannot write to that folder: /mnt/gone/out" } };

async function mountLoaded(config: Record<string, unknown>, saveAnswers: Array<FakeAnswer> = []) {
  const answers = [...saveAnswers];
  const backend = stubFetch(storedSettings(config, () => answers.shift() ?? { body: { ok: true } }));
  mount();
  await flush();
  return backend;
}

describe("save toast timing", () => {
  const cases: Array<[string, FakeAnswer, number | null]> = [
    ["success closes after 3,200 ms", { body: { ok: true } }, 3_200],
    ["failure closes after 5,200 ms", { status: 500, body: { error: "No space left on device" } }, 5_200],
    ["output-folder refusal stays", FOLDER_REFUSAL, null],
  ];

  it.each(cases)("%s", async (_name, answer, closesAfter) => {
    vi.useFakeTimers();
    await mountLoaded({ theme: "light" }, [answer]);
    await act(() => store.save({ theme: "light", autosave_enabled: false }, told("Saved preferences")));
    expect(toast()).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync((closesAfter ?? 60_000) - 1));
    expect(toast()).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(toast() === null).toBe(closesAfter !== null);
  });

  it("a new save replaces the toast and restarts its timer", async () => {
    vi.useFakeTimers();
    await mountLoaded({}, [{ body: { ok: true } }, { body: { ok: true } }]);
    await act(() => store.save({ a: 1 }, told("First")));
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    await act(() => store.save({ a: 2 }, told("Second")));
    expect(screen.getByText("Second")).toBeInTheDocument();
    expect(screen.queryByText("First")).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(3_199));
    expect(screen.getByText("Second")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(toast()).toBeNull();
  });

  it("dismissing closes any toast", async () => {
    await mountLoaded({}, [FOLDER_REFUSAL]);
    await act(() => store.save({}, told("Saved")));
    fireEvent.click(screen.getByRole("button", { name: "Dismiss alert" }));
    expect(toast()).toBeNull();
  });
});

describe("load and save", () => {
  it("sends the whole object back, members it does not know included", async () => {
    const backend = await mountLoaded({ theme: "light", future_member: { kept: true } });
    expect(store.config).toEqual({ theme: "light", future_member: { kept: true } });
    const payload = { ...store.config, theme: "midnight", added: 1 };
    await act(async () => expect(await store.save(payload, told("Saved preferences"))).toBe(true));
    expect(backend.bodiesOf("POST /api/config")).toEqual([{ config: payload }]);
    expect(store.config).toEqual(payload);
    expect(window.localStorage.getItem("quorvel.theme")).toBe("midnight");
    expect(screen.getByText("Saved preferences")).toBeInTheDocument();
  });

  it("keeps the held object and describes the failure when a save fails", async () => {
    await mountLoaded({ theme: "light" }, [{ status: 500, body: { error: "[Errno 28] No space left on device" } }]);
    const before = store.config;
    await act(async () => expect(await store.save({ theme: "dark" }, told("Saved"))).toBe(false));
    expect(store.config).toEqual(before);
    expect(store.error).toBe("[Errno 28] No space left on device");
    expect(toast()).toHaveTextContent("Save failed: The disk ran out of space. Free up space");
  });

  it("starts from the stored theme and reports a refused load at once", async () => {
    window.localStorage.setItem("quorvel.theme", "sakura");
    stubFetch({ "GET /api/config": { status: 500, body: { error: "Settings file is damaged" } } });
    mount();
    expect(store.config).toEqual({ theme: "sakura" });
    expect(store.read).toEqual({ state: "reading" });
    await flush();
    expect(store.read).toEqual({ state: "failed", reason: "Settings file is damaged" });
  });

  it("gives up on an unreachable backend after about a minute", async () => {
    vi.useFakeTimers();
    const { fetch } = stubFetch({ "GET /api/config": new TypeError("Failed to fetch") });
    mount();
    await act(() => vi.advanceTimersByTimeAsync(79 * 750 - 1));
    expect(store.read).toEqual({ state: "reading" });
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(store.read).toEqual({ state: "failed", reason: "Quorvel's backend is not responding on this PC." });
    expect(fetch).toHaveBeenCalledTimes(80);
    expect(store.config).toEqual({});
  });
});

// What the backend holds; every test below must find the members the user
// did not change as they were.
const STORED = {
  theme: "light",
  output_dir: "/home/me/Clips",
  creator_profiles: [{ id: "main", name: "Main", settings: {} }],
  api_key: "sk-1",
  caption_template: "bold",
};
const pickLanguage = (current: Record<string, unknown>) => ({ ...current, ui_language: "ms" });

// The ways a read of the settings fails; none of them is a configuration.
const failedReads: Array<[string, FakeAnswer | typeof neverAnswers]> = [
  ["answers 503", { status: 503, body: { error: "Service Unavailable" } }],
  ["answers 200 without an object", { body: { ok: true } }],
  ["answers a null configuration", { body: { config: null } }],
  ["answers a list for the configuration", { body: { config: [] } }],
  ["answers a page of HTML", { text: "<!doctype html><title>Proxy</title>", contentType: "text/html" }],
  ["never answers", neverAnswers],
];

// Lets the first `failures` reads fail as given; the later ones hold STORED.
function backendFailingReads(failure: FakeAnswer | typeof neverAnswers, failures: number) {
  let left = failures;
  return stubFetch({
    "GET /api/config": (body, init) => {
      if (left-- <= 0) return { body: { config: STORED } };
      return typeof failure === "function" ? failure(body, init) : failure;
    },
    "POST /api/config": { body: { ok: true } },
  });
}

// Until the time limit of a read that never answers has passed.
const pastReadLimit = () => act(() => vi.advanceTimersByTimeAsync(CONFIG_TIMEOUT_MS + 10));

describe("a configuration that could not be read", () => {
  it.each(failedReads)("the backend %s: the read fails with a reason, and Retry reads what it stores", async (_name, failure) => {
    vi.useFakeTimers();
    const backend = backendFailingReads(failure, 1);
    mount();
    await pastReadLimit();
    expect(store.read.state).toBe("failed");
    expect(store.read.state === "failed" && store.read.reason).not.toBe("");
    expect(store.config).not.toHaveProperty("output_dir");

    act(() => store.retryRead());
    expect(store.read).toEqual({ state: "reading" });
    await flush();
    expect(store.read).toEqual({ state: "read" });
    expect(store.config).toEqual(STORED);
    expect(backend.bodiesOf("POST /api/config")).toEqual([]);
  });

  it.each(failedReads)("the backend %s once: a save reads first and changes only what it was asked to", async (_name, failure) => {
    vi.useFakeTimers();
    const backend = backendFailingReads(failure, 1);
    mount();
    await pastReadLimit();
    let saved: boolean | undefined;
    await act(async () => {
      saved = await store.save(pickLanguage, told("Saved preferences"));
    });
    expect(saved).toBe(true);
    expect(backend.bodiesOf("POST /api/config")).toEqual([{ config: { ...STORED, ui_language: "ms" } }]);
    expect(store.read).toEqual({ state: "read" });
  });

  it.each(failedReads)("the backend %s twice: the save is refused with a message and nothing is sent", async (_name, failure) => {
    vi.useFakeTimers();
    const backend = backendFailingReads(failure, 2);
    mount();
    await pastReadLimit();
    let saved: boolean | undefined;
    act(() => {
      void store.save(pickLanguage, told("Saved preferences")).then((ok) => (saved = ok));
    });
    // Up to the read's time limit, and no further: the toast is looked at
    // as the save ends, not after it has closed by itself.
    for (let waited = 0; saved === undefined && waited <= CONFIG_TIMEOUT_MS; waited += 500) await act(() => vi.advanceTimersByTimeAsync(500));
    expect(saved).toBe(false);
    expect(store.saving).toBe(false);
    expect(backend.bodiesOf("POST /api/config")).toEqual([]);
    expect(toast()).toHaveTextContent("Save failed: Quorvel could not read your saved settings from the backend, so nothing was saved.");
    expect(store.read.state).toBe("failed");
  });

  it("refuses a whole object built before anything was read, and holds the read settings for the next try", async () => {
    const backend = backendFailingReads({ status: 503, body: { error: "Service Unavailable" } }, 1);
    mount();
    await flush();
    await act(async () => expect(await store.save({ ...store.config, ui_language: "ms" }, told("Saved preferences"))).toBe(false));
    expect(backend.bodiesOf("POST /api/config")).toEqual([]);
    expect(store.config).toEqual(STORED);
    expect(toast()).toHaveTextContent("Save failed: Quorvel has just read your saved settings from the backend. Check them and save again.");
    await act(async () => expect(await store.save({ ...store.config, ui_language: "ms" }, told("Saved preferences"))).toBe(true));
    expect(backend.bodiesOf("POST /api/config")).toEqual([{ config: { ...STORED, ui_language: "ms" } }]);
  });

  it("a late answer of the first load does not replace what a save stored", async () => {
    let held: ((answer: FakeAnswer) => void) | null = null;
    let reads = 0;
    stubFetch({
      "GET /api/config": () => {
        reads += 1;
        // The first load is held until the save is done.
        if (reads === 1) return new Promise<FakeAnswer>((resolve) => (held = resolve));
        return { body: { config: reads === 2 ? STORED : { ...STORED, ui_language: "ms" } } };
      },
      "POST /api/config": { body: { ok: true } },
    });
    mount();
    await act(async () => expect(await store.save(pickLanguage, told("Saved"))).toBe(true));
    expect(held).not.toBeNull();
    await act(async () => held!({ body: { config: { ...STORED, api_key: "old" } } }));
    await flush();
    expect(store.config).toEqual({ ...STORED, ui_language: "ms" });
  });
});

describe("a save that gets no answer", () => {
  it("ends after its time limit, says so, sends nothing queued behind it, and reads again before the next save", async () => {
    vi.useFakeTimers();
    let posts = 0;
    const backend = stubFetch({
      "GET /api/config": { body: { config: STORED } },
      "POST /api/config": (body, init) => (++posts === 1 ? neverAnswers(body, init) : { body: { ok: true } }),
    });
    mount();
    await flush();
    const results: boolean[] = [];
    act(() => {
      void store.save((current) => ({ ...current, theme: "dark" }), told("Saved preferences")).then((ok) => results.push(ok));
      void store.save((current) => ({ ...current, caption_template: "clean" }), told("Saved captions")).then((ok) => results.push(ok));
    });
    await flush();
    expect(store.saving).toBe(true);
    // A save is a command, bounded as every command is.
    await act(() => vi.advanceTimersByTimeAsync(COMMAND_TIMEOUT_MS - 10));
    expect(store.saving).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(20));
    expect(results).toEqual([false, false]);
    expect(store.saving).toBe(false);
    expect(toast()).toHaveTextContent("Save failed: Not sent: an earlier save did not finish in time.");
    // Long after: the queued save was never sent.
    await act(() => vi.advanceTimersByTimeAsync(10 * COMMAND_TIMEOUT_MS));
    expect(backend.bodiesOf("POST /api/config")).toHaveLength(1);

    const readsBefore = backend.bodiesOf("GET /api/config").length;
    await act(async () => expect(await store.save(pickLanguage, told("Saved preferences"))).toBe(true));
    // Read just before it is sent, and again after it.
    expect(backend.bodiesOf("GET /api/config")).toHaveLength(readsBefore + 2);
    expect(backend.bodiesOf("POST /api/config").at(-1)).toEqual({ config: { ...STORED, ui_language: "ms" } });
  });
});

// A view that shows the settings' save error.
function ErrorView() {
  const failure = useLeftError(SETTINGS_SAVE);
  return <p data-testid="left">{failure === null ? "none" : "shown"}</p>;
}

describe("a save whose answer was lost and whose read after it failed", () => {
  // The save's answer is lost (after the backend stored it, or not); `reads`
  // says how the reads of the settings after that answer until one holds.
  function lostSave(reads: Array<"fails">, stores: boolean) {
    let stored: unknown = STORED;
    let lost = false;
    return stubFetch({
      "GET /api/config": () => (lost && reads.shift() === "fails" ? { status: 503, body: { error: "Service Unavailable" } } : { body: { config: stored } }),
      "POST /api/config": (body) => {
        if (stores) stored = (body as { config: unknown }).config;
        lost = true;
        return { status: 503, body: { error: "Service Unavailable" } };
      },
    });
  }

  function mountWithError() {
    return render(
      <I18nProvider>
        <ConfigProvider>
          <Probe />
          <ErrorView />
        </ConfigProvider>
      </I18nProvider>,
    );
  }

  it.each([
    ["stored, the next read shows it", ["fails"], true, "timer"],
    ["stored, reads fail a while, then one shows it", ["fails", "fails", "fails"], true, "timer"],
    ["stored, the user asks to check now", ["fails"], true, "press"],
    ["not stored, the read that lands shows it", ["fails"], false, "timer"],
  ] as const)("%s", async (_name, reads, stores, asked) => {
    vi.useFakeTimers();
    const backend = lostSave([...reads], stores);
    mountWithError();
    await flush();
    let result: boolean | null = null;
    act(() => {
      void store.save(pickLanguage, told("Saved preferences")).then((ok) => (result = ok));
    });
    // While it is unknown nothing says it failed: the toast says it is being
    // checked, and the save holds.
    for (let read = 0; read < reads.length; read += 1) {
      if (read > 0) await act(() => vi.advanceTimersByTimeAsync(CHECK_AGAIN_MS));
      await flush();
      expect(toast()).toHaveTextContent("Checking whether the backend stored it");
      expect(toast()).not.toHaveTextContent("Save failed");
      expect(screen.getByTestId("left")).toHaveTextContent("none");
      expect(store.saving).toBe(true);
      expect(result).toBeNull();
    }
    if (asked === "press") fireEvent.click(screen.getByRole("button", { name: "Check now" }));
    else await act(() => vi.advanceTimersByTimeAsync(CHECK_AGAIN_MS));
    await flush();
    expect(result).toBe(stores);
    expect(store.saving).toBe(false);
    expect(backend.bodiesOf("POST /api/config")).toHaveLength(1);
    if (stores) {
      expect(toast()).toHaveTextContent("Saved preferences");
      expect(screen.getByTestId("left")).toHaveTextContent("none");
      expect(store.config).toEqual({ ...STORED, ui_language: "ms" });
    } else {
      expect(toast()).toHaveTextContent("Save failed");
      expect(store.error).toBe("Service Unavailable");
      expect(store.config).toEqual(STORED);
    }
  });
});

describe("saves in turn", () => {
  it("starts each save from what the one before stored, failed or not, and stays saving until the last", async () => {
    const answers: Array<(answer: FakeAnswer) => void> = [];
    const backend = stubFetch(storedSettings({ theme: "system", kept: 1 }, () => new Promise<FakeAnswer>((resolve) => answers.push(resolve))));
    mount();
    await flush();
    const results: boolean[] = [];
    let all: Promise<unknown> = Promise.resolve();
    act(() => {
      all = Promise.all([
        store.save((current) => ({ ...current, theme: "dark" }), told("Saved preferences")),
        store.save((current) => ({ ...current, disk: "full" }), told("Saved disk")),
        store.save((current) => ({ ...current, profile: "main" }), told("Creator profile saved")),
      ]).then((done) => results.push(...done));
    });
    await flush();
    expect(answers).toHaveLength(1);
    expect(store.saving).toBe(true);
    answers[0]({ body: { ok: true } });
    await flush();
    answers[1]({ status: 500, body: { error: "No space left on device" } });
    await flush();
    expect(store.saving).toBe(true);
    answers[2]({ body: { ok: true } });
    await act(() => all);
    expect(results).toEqual([true, false, true]);
    expect(backend.bodiesOf("POST /api/config").map((body) => body.config)).toEqual([
      { theme: "dark", kept: 1 },
      { theme: "dark", kept: 1, disk: "full" },
      { theme: "dark", kept: 1, profile: "main" },
    ]);
    expect(store.config).toEqual({ theme: "dark", kept: 1, profile: "main" });
    expect(store.saving).toBe(false);
    expect(toast()).toHaveTextContent("Creator profile saved");
  });
});

describe("output folder recovery", () => {
  it("chooses a folder, saves it, then replays the refused save with it", async () => {
    const shell = installFakeShell({ "dialog/open": () => "/home/me/Clips", set_download_dir: () => "" });
    const backend = await mountLoaded({ output_dir: "/mnt/gone/out", theme: "light" }, [FOLDER_REFUSAL]);
    await act(() => store.save({ output_dir: "/mnt/gone/out", theme: "dark" }, told("Saved preferences")));
    expect(toast()).toHaveTextContent(
      "Save failed: Quorvel cannot write to the output folder /mnt/gone/out. Change it to a folder Quorvel can write to.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Change folder" }));
    expect(await screen.findByText("Saved preferences")).toBeInTheDocument();
    expect(shell.callsOf("dialog/open")).toEqual([
      { directory: true, multiple: false, defaultPath: "/mnt/gone/out", title: "Choose output folder" },
    ]);
    expect(backend.bodiesOf("POST /api/config")).toEqual([
      { config: { output_dir: "/mnt/gone/out", theme: "dark" } },
      { config: { output_dir: "/home/me/Clips", theme: "light" } },
      { config: { output_dir: "/home/me/Clips", theme: "dark" } },
    ]);
    expect(store.config).toEqual({ output_dir: "/home/me/Clips", theme: "dark" });
  });

  it("reports a refused folder change as an ordinary failure", async () => {
    installFakeShell({ "dialog/open": () => "/media/readonly", set_download_dir: () => "" });
    await mountLoaded({ output_dir: "/mnt/gone/out" }, [
      FOLDER_REFUSAL,
      { status: 400, body: { error: "Output location is not a folder" } },
    ]);
    await act(() => store.save({ output_dir: "/mnt/gone/out", theme: "dark" }, told("Saved")));
    fireEvent.click(screen.getByRole("button", { name: "Change folder" }));
    expect(await screen.findByText("Save failed: Output location is not a folder")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Change folder" })).toBeNull();
    expect(store.config).toEqual({ output_dir: "/mnt/gone/out" });
    expect(store.error).toBe("Output location is not a folder");
  });

  it("leaves everything as it was when the dialog is cancelled", async () => {
    installFakeShell({ "dialog/open": () => null, set_download_dir: () => "" });
    const backend = await mountLoaded({ output_dir: "" }, [FOLDER_REFUSAL]);
    await act(() => store.save({ output_dir: "" }, told("Saved")));
    fireEvent.click(screen.getByRole("button", { name: "Change folder" }));
    await act(async () => {});
    expect(screen.getByRole("button", { name: "Change folder" })).toBeInTheDocument();
    expect(backend.bodiesOf("POST /api/config")).toHaveLength(1);
  });

  it("has no Change folder button outside the shell", async () => {
    await mountLoaded({}, [FOLDER_REFUSAL]);
    await act(() => store.save({}, told("Saved")));
    expect(toast()).not.toBeNull();
    expect(screen.queryByRole("button", { name: "Change folder" })).toBeNull();
  });
});

describe("download folder hand-over", () => {
  it("clears at start, sets the loaded folder, follows changes and reports refusals", async () => {
    const shell = installFakeShell({
      set_download_dir: ({ path }) => {
        if (typeof path === "string" && !path.startsWith("/")) throw "The download folder must be an absolute path.";
        return path ?? "";
      },
    });
    await mountLoaded({ download_dir: "  /home/me/Downloads " });
    expect(shell.callsOf("set_download_dir")).toEqual([{ path: null }, { path: "/home/me/Downloads" }]);
    expect(screen.getByTestId("probe")).toHaveTextContent("-|-");

    await act(() => store.save({ download_dir: "Downloads" }, told("Saved")));
    expect(screen.getByTestId("probe")).toHaveTextContent("-|The download folder must be an absolute path.");

    await act(() => store.save({ download_dir: "   " }, told("Saved")));
    expect(screen.getByTestId("probe")).toHaveTextContent("-|-");
    expect(shell.callsOf("set_download_dir").slice(2)).toEqual([{ path: "Downloads" }, { path: null }]);

    await act(() => store.save({ download_dir: "   ", theme: "dark" }, told("Saved")));
    expect(shell.callsOf("set_download_dir")).toHaveLength(4);
  });

  // A folder that does not read as text is none: the shell is told to use
  // the system folder, and nothing throws.
  it.each(ODD_VALUES)("a folder given as %s is handed over as text or as none", async (_name, folder) => {
    const shell = installFakeShell({ set_download_dir: () => "" });
    await mountLoaded({ download_dir: folder });
    expect(shell.callsOf("set_download_dir").at(-1)).toEqual({ path: typeof folder === "string" ? folder : null });
    expect(store.config.download_dir).toEqual(folder);
  });

  it("a configuration without the folder sends nothing after the start", async () => {
    const shell = installFakeShell({ set_download_dir: () => "" });
    await mountLoaded({ theme: "light" });
    expect(shell.callsOf("set_download_dir")).toEqual([{ path: null }]);
  });
});
