import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../i18n/I18nProvider";
import { installFakeShell, stubFetch, type FakeAnswer } from "../test/fakeShell";
import { ConfigProvider, useConfigState, type ConfigState } from "./useConfigState";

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
  const backend = stubFetch({
    "GET /api/config": { body: { config } },
    "POST /api/config": () => answers.shift() ?? { body: { ok: true } },
  });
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
    await act(() => store.save({ theme: "light", autosave_enabled: false }, "Saved preferences"));
    expect(toast()).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync((closesAfter ?? 60_000) - 1));
    expect(toast()).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(toast() === null).toBe(closesAfter !== null);
  });

  it("a new save replaces the toast and restarts its timer", async () => {
    vi.useFakeTimers();
    await mountLoaded({}, [{ body: { ok: true } }, { body: { ok: true } }]);
    await act(() => store.save({ a: 1 }, "First"));
    await act(() => vi.advanceTimersByTimeAsync(2_000));
    await act(() => store.save({ a: 2 }, "Second"));
    expect(screen.getByText("Second")).toBeInTheDocument();
    expect(screen.queryByText("First")).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(3_199));
    expect(screen.getByText("Second")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(toast()).toBeNull();
  });

  it("dismissing closes any toast", async () => {
    await mountLoaded({}, [FOLDER_REFUSAL]);
    await act(() => store.save({}, "Saved"));
    fireEvent.click(screen.getByRole("button", { name: "Dismiss alert" }));
    expect(toast()).toBeNull();
  });
});

describe("load and save", () => {
  it("sends the whole object back, members it does not know included", async () => {
    const backend = await mountLoaded({ theme: "light", future_member: { kept: true } });
    expect(store.config).toEqual({ theme: "light", future_member: { kept: true } });
    const payload = { ...store.config, theme: "midnight", added: 1 };
    await act(async () => expect(await store.save(payload, "Saved preferences")).toBe(true));
    expect(backend.bodiesOf("POST /api/config")).toEqual([{ config: payload }]);
    expect(store.config).toBe(payload);
    expect(window.localStorage.getItem("quorvel.theme")).toBe("midnight");
    expect(screen.getByText("Saved preferences")).toBeInTheDocument();
  });

  it("keeps the held object and describes the failure when a save fails", async () => {
    await mountLoaded({ theme: "light" }, [{ status: 500, body: { error: "[Errno 28] No space left on device" } }]);
    const before = store.config;
    await act(async () => expect(await store.save({ theme: "dark" }, "Saved")).toBe(false));
    expect(store.config).toBe(before);
    expect(store.error).toBe("[Errno 28] No space left on device");
    expect(toast()).toHaveTextContent("Save failed: The disk ran out of space. Free up space");
  });

  it("starts from the stored theme and reports a refused load at once", async () => {
    window.localStorage.setItem("quorvel.theme", "sakura");
    stubFetch({ "GET /api/config": { status: 500, body: { error: "Settings file is damaged" } } });
    mount();
    expect(store.config).toEqual({ theme: "sakura" });
    expect(await screen.findByText("Settings file is damaged|-")).toBeInTheDocument();
  });

  it("gives up on an unreachable backend after about a minute", async () => {
    vi.useFakeTimers();
    const { fetch } = stubFetch({ "GET /api/config": new TypeError("Failed to fetch") });
    mount();
    await act(() => vi.advanceTimersByTimeAsync(79 * 750 - 1));
    expect(store.error).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(store.error).toBe("Quorvel's backend is not responding on this PC.");
    expect(fetch).toHaveBeenCalledTimes(80);
    expect(store.config).toEqual({});
  });
});

describe("a save after a failed load", () => {
  const STORED = { output_dir: "/home/me/Clips", creator_profiles: [{ id: "main", name: "Main", settings: {} }], api_key: "sk-1" };
  const pickLanguage = (current: Record<string, unknown>) => ({ ...current, ui_language: "ms" });

  // How the first load fails; the backend answers normally afterwards.
  const failures: Array<[string, FakeAnswer | Error, number]> = [
    ["answered 503 once", { status: 503, body: { error: "Service Unavailable" } }, 1],
    ["down for longer than the load retries", new TypeError("Failed to fetch"), 80],
  ];

  it.each(failures)("the backend %s: the save reads the stored settings first and keeps them", async (_name, failure, failedLoads) => {
    vi.useFakeTimers();
    let left = failedLoads;
    const backend = stubFetch({
      "GET /api/config": () => (left-- > 0 ? failure : { body: { config: STORED } }),
      "POST /api/config": { body: { ok: true } },
    });
    mount();
    await act(() => vi.advanceTimersByTimeAsync(80 * 750));
    expect(store.error).not.toBeNull();
    expect(store.config).toEqual({});

    await act(async () => expect(await store.save(pickLanguage, "Saved preferences")).toBe(true));
    expect(backend.bodiesOf("POST /api/config")).toEqual([{ config: { ...STORED, ui_language: "ms" } }]);
    expect(store.config).toEqual({ ...STORED, ui_language: "ms" });
    expect(store.error).toBeNull();
  });

  it("refuses the save and says why while the settings still cannot be read", async () => {
    const backend = stubFetch({ "GET /api/config": { status: 503, body: { error: "Service Unavailable" } } });
    mount();
    await flush();
    await act(async () => expect(await store.save(pickLanguage, "Saved preferences")).toBe(false));
    expect(backend.bodiesOf("POST /api/config")).toEqual([]);
    expect(backend.bodiesOf("GET /api/config")).toHaveLength(2);
    expect(toast()).toHaveTextContent(
      "Save failed: Quorvel could not read your saved settings from the backend, so nothing was saved.",
    );
    expect(store.error).toBe("Service Unavailable");
  });

  it("refuses a whole object built before anything was read, and holds the read settings for the next try", async () => {
    let left = 1;
    const backend = stubFetch({
      "GET /api/config": () => (left-- > 0 ? { status: 503, body: { error: "Service Unavailable" } } : { body: { config: STORED } }),
      "POST /api/config": { body: { ok: true } },
    });
    mount();
    await flush();
    await act(async () => expect(await store.save({ ...store.config, ui_language: "ms" }, "Saved preferences")).toBe(false));
    expect(backend.bodiesOf("POST /api/config")).toEqual([]);
    expect(store.config).toEqual(STORED);
    expect(toast()).toHaveTextContent("Save failed: Quorvel has just read your saved settings from the backend. Check them and save again.");
    await act(async () => expect(await store.save({ ...store.config, ui_language: "ms" }, "Saved preferences")).toBe(true));
    expect(backend.bodiesOf("POST /api/config")).toEqual([{ config: { ...STORED, ui_language: "ms" } }]);
  });

  it("a late answer of the first load does not replace what a save stored", async () => {
    vi.useFakeTimers();
    let down = true;
    let held: ((answer: FakeAnswer) => void) | null = null;
    let reads = 0;
    stubFetch({
      "GET /api/config": () => {
        reads += 1;
        if (down) return new TypeError("Failed to fetch");
        // The first load's next try is held until the save is done.
        if (reads === 3) return new Promise<FakeAnswer>((resolve) => (held = resolve));
        return { body: { config: STORED } };
      },
      "POST /api/config": { body: { ok: true } },
    });
    mount();
    await act(() => vi.advanceTimersByTimeAsync(100));
    down = false;
    await act(async () => expect(await store.save(pickLanguage, "Saved")).toBe(true));
    await act(() => vi.advanceTimersByTimeAsync(750));
    expect(held).not.toBeNull();
    await act(async () => held!({ body: { config: STORED } }));
    await flush();
    expect(store.config).toEqual({ ...STORED, ui_language: "ms" });
  });
});

describe("saves in turn", () => {
  it("starts each save from what the one before stored, failed or not, and stays saving until the last", async () => {
    const answers: Array<(answer: FakeAnswer) => void> = [];
    const backend = stubFetch({
      "GET /api/config": { body: { config: { theme: "system", kept: 1 } } },
      "POST /api/config": () => new Promise<FakeAnswer>((resolve) => answers.push(resolve)),
    });
    mount();
    await flush();
    const results: boolean[] = [];
    let all: Promise<unknown> = Promise.resolve();
    act(() => {
      all = Promise.all([
        store.save((current) => ({ ...current, theme: "dark" }), "Saved preferences"),
        store.save((current) => ({ ...current, disk: "full" }), "Saved disk"),
        store.save((current) => ({ ...current, profile: "main" }), "Creator profile saved"),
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
    await act(() => store.save({ output_dir: "/mnt/gone/out", theme: "dark" }, "Saved preferences"));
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
    await act(() => store.save({ output_dir: "/mnt/gone/out", theme: "dark" }, "Saved"));
    fireEvent.click(screen.getByRole("button", { name: "Change folder" }));
    expect(await screen.findByText("Save failed: Output location is not a folder")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Change folder" })).toBeNull();
    expect(store.config).toEqual({ output_dir: "/mnt/gone/out" });
    expect(store.error).toBe("Output location is not a folder");
  });

  it("leaves everything as it was when the dialog is cancelled", async () => {
    installFakeShell({ "dialog/open": () => null, set_download_dir: () => "" });
    const backend = await mountLoaded({ output_dir: "" }, [FOLDER_REFUSAL]);
    await act(() => store.save({ output_dir: "" }, "Saved"));
    fireEvent.click(screen.getByRole("button", { name: "Change folder" }));
    await act(async () => {});
    expect(screen.getByRole("button", { name: "Change folder" })).toBeInTheDocument();
    expect(backend.bodiesOf("POST /api/config")).toHaveLength(1);
  });

  it("has no Change folder button outside the shell", async () => {
    await mountLoaded({}, [FOLDER_REFUSAL]);
    await act(() => store.save({}, "Saved"));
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

    await act(() => store.save({ download_dir: "Downloads" }, "Saved"));
    expect(screen.getByTestId("probe")).toHaveTextContent("-|The download folder must be an absolute path.");

    await act(() => store.save({ download_dir: "   " }, "Saved"));
    expect(screen.getByTestId("probe")).toHaveTextContent("-|-");
    expect(shell.callsOf("set_download_dir").slice(2)).toEqual([{ path: "Downloads" }, { path: null }]);

    await act(() => store.save({ download_dir: "   ", theme: "dark" }, "Saved"));
    expect(shell.callsOf("set_download_dir")).toHaveLength(4);
  });

  it("a configuration without the folder sends nothing after the start", async () => {
    const shell = installFakeShell({ set_download_dir: () => "" });
    await mountLoaded({ theme: "light" });
    expect(shell.callsOf("set_download_dir")).toEqual([{ path: null }]);
  });
});
