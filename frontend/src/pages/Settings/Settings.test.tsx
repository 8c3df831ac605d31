import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../../i18n/I18nProvider";
import { installFakeShell, stubFetch } from "../../test/fakeShell";
import { ConfigProvider } from "../../services/useConfigState";
import { Settings } from "./Settings";

interface Pending {
  body: { config: Record<string, unknown> };
  answer: () => void;
}

// A backend whose config saves wait until the test answers them, so two
// saves can be made to overlap. What a save stored is what later reads give.
function heldBackend(config: Record<string, unknown>) {
  let stored = config;
  const saves: Pending[] = [];
  const calls: string[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string | URL, init: RequestInit = {}) => {
      const url = new URL(String(input), "http://localhost:3000/");
      const method = init.method ?? "GET";
      calls.push(`${method} ${url.pathname}`);
      const reply = (value: unknown) =>
        ({ ok: true, status: 200, headers: new Headers({ "Content-Type": "application/json" }), text: async () => JSON.stringify(value) }) as Response;
      if (method === "GET" && url.pathname === "/api/config") return reply({ config: stored });
      if (method === "POST" && url.pathname === "/api/config") {
        return new Promise<Response>((resolve) => {
          const body = JSON.parse(String(init.body));
          saves.push({
            body,
            answer: () => {
              stored = body.config;
              resolve(reply({ ok: true }));
            },
          });
        });
      }
      if (url.pathname === "/api/diagnostics") return reply({ host: { cpu_cores: 4 } });
      if (method === "GET" && url.pathname === "/api/storage") return reply({ mode: "local" });
      return reply({});
    }),
  );
  return { saves, calls };
}

const settle = () =>
  act(async () => {
    for (let round = 0; round < 20; round += 1) await Promise.resolve();
  });

async function mount(initialTab?: string) {
  render(
    <I18nProvider>
      <ConfigProvider>
        <Settings initialTab={initialTab} />
      </ConfigProvider>
    </I18nProvider>,
  );
  await settle();
}

function saveProfile(name: string) {
  fireEvent.change(screen.getByPlaceholderText("e.g. Main Podcast or Gaming Shorts"), { target: { value: name } });
  fireEvent.click(screen.getByRole("button", { name: "Save current style" }));
}

describe("creator profile saves", { timeout: 30_000 }, () => {
  it("do not overlap: the buttons wait for the save under way, so no new profile is lost", async () => {
    const backend = heldBackend({ caption_template: "bold", creator_profiles: [{ id: "old", name: "Old", settings: {} }] });
    await mount();
    fireEvent.click(screen.getByRole("button", { name: /Creator profiles/ }));

    saveProfile("First");
    await settle();
    expect(backend.saves).toHaveLength(1);
    const list = screen.getAllByTestId("creator-profile")[0];
    for (const button of [
      ...within(list).getAllByRole("button"),
      screen.getByRole("button", { name: "Save current style" }),
    ]) {
      expect(button).toBeDisabled();
    }

    // A second try while the first is unanswered sends nothing.
    saveProfile("Second");
    fireEvent.click(within(list).getByRole("button", { name: /Delete profile Old/ }));
    await settle();
    expect(backend.saves).toHaveLength(1);

    backend.saves[0].answer();
    await settle();
    saveProfile("Second");
    await settle();
    expect(backend.saves).toHaveLength(2);
    backend.saves[1].answer();
    await settle();
    const names = (backend.saves[1].body.config.creator_profiles as Array<{ name: string }>).map((profile) => profile.name);
    expect(names).toEqual(["Old", "First", "Second"]);
    expect(screen.getAllByTestId("creator-profile").map((row) => row.querySelector("strong")?.textContent)).toEqual([
      "Old",
      "First",
      "Second",
    ]);
  });
});

describe("overlapping saves", { timeout: 30_000 }, () => {
  const chooseDark = async () => {
    const user = userEvent.setup();
    await user.click(screen.getByRole("combobox", { name: "Theme" }));
    await user.click(await screen.findByRole("option", { name: "Dark" }));
  };
  const savePreferences = () => fireEvent.click(screen.getAllByRole("button", { name: "Save preferences" })[0]);
  const openTab = (name: string) => fireEvent.click(screen.getByRole("tab", { name }));
  // Each case: what the first save stores, then a second save started while
  // the first is unanswered; the last body must hold both.
  const cases: Array<[string, () => Promise<void> | void, () => Promise<void> | void, Record<string, unknown>, string]> = [
    [
      "preferences, then a new creator profile",
      async () => {
        await chooseDark();
        savePreferences();
      },
      () => {
        fireEvent.click(screen.getByRole("button", { name: /Creator profiles/ }));
        saveProfile("Main");
      },
      { theme: "dark" },
      "Creator profile saved",
    ],
    [
      "a download folder, then preferences",
      () => {
        openTab("Output");
        fireEvent.change(screen.getByRole("textbox", { name: "Download folder" }), { target: { value: "/home/me/Downloads" } });
        fireEvent.click(screen.getByRole("button", { name: "Save" }));
      },
      () => {
        openTab("General");
        savePreferences();
      },
      { download_dir: "/home/me/Downloads", theme: "system" },
      "Saved preferences",
    ],
    [
      "the highlight finder, then preferences",
      () => {
        openTab("AI Providers");
        fireEvent.click(screen.getByRole("button", { name: /^Highlight Finder/ }));
        fireEvent.click(screen.getByRole("button", { name: "Save Highlight Finder" }));
      },
      async () => {
        openTab("General");
        await chooseDark();
        savePreferences();
      },
      { theme: "dark" },
      "Saved preferences",
    ],
  ];

  it.each(cases)("%s", async (_name, first, second, kept, lastMessage) => {
    const backend = heldBackend({ theme: "system", temperature: 0.4 });
    await mount();
    await first();
    await settle();
    expect(backend.saves).toHaveLength(1);
    await second();
    await settle();
    backend.saves[0].answer();
    await settle();
    expect(backend.saves).toHaveLength(2);
    backend.saves[1].answer();
    await settle();
    expect(backend.saves[1].body.config).toMatchObject({ ...backend.saves[0].body.config, ...kept });
    expect(screen.getByTestId("settings-status")).toHaveTextContent(lastMessage);
    openTab("General");
    expect(screen.getByRole("combobox", { name: "Theme" })).toHaveTextContent(backend.saves[1].body.config.theme === "dark" ? "Dark" : "System");
  });
});

const chooseOption = async (select: string, option: string) => {
  const user = userEvent.setup();
  await user.click(screen.getByRole("combobox", { name: select }));
  await user.click(await screen.findByRole("option", { name: option }));
  await settle();
};

describe("a language choice", { timeout: 30_000 }, () => {
  const choose = chooseOption;
  const unsaved = () => window.localStorage.getItem("quorvel.ui_language.unsaved.v1");

  it("is stored at once with autosave on, without losing a theme being previewed", async () => {
    const backend = heldBackend({ theme: "system", ui_language: "en", kept: 1 });
    await mount();
    await choose("Theme", "Dark");
    await choose("Language", "简体中文");
    expect(await screen.findByRole("tab", { name: "常规" })).toBeInTheDocument();
    expect(backend.saves.map((save) => save.body.config)).toEqual([{ theme: "system", ui_language: "zh-CN", kept: 1 }]);
    expect(unsaved()).toBe("zh-CN");
    backend.saves[0].answer();
    await settle();
    expect(unsaved()).toBeNull();
    expect(screen.getByTestId("settings-status")).toHaveTextContent("已保存的偏好设置");
    expect(screen.getByRole("combobox", { name: "主题" })).toHaveTextContent("深色");
  });

  it("stays marked as newer than the configuration with autosave off", async () => {
    const backend = heldBackend({ theme: "system", ui_language: "en", autosave_enabled: false });
    await mount();
    await choose("Language", "简体中文");
    expect(await screen.findByRole("tab", { name: "常规" })).toBeInTheDocument();
    expect(backend.saves).toHaveLength(0);
    expect(unsaved()).toBe("zh-CN");
    fireEvent.click(screen.getAllByRole("button", { name: "保存偏好设置" })[0]);
    await settle();
    backend.saves[0].answer();
    await settle();
    expect(backend.saves[0].body.config.ui_language).toBe("zh-CN");
    expect(unsaved()).toBeNull();
  });
});

// A message the page keeps on screen follows a later change of language:
// each is kept as what it says, not as the words of the language it was said in.
describe("a message kept on screen", { timeout: 30_000 }, () => {
  const choose = chooseOption;
  const cases: Array<[string, () => Promise<void>, string, string, string]> = [
    [
      "the storage test's result",
      async () => {
        fireEvent.click(screen.getByRole("tab", { name: "Storage" }));
        await settle();
        fireEvent.click(screen.getByRole("button", { name: /^Cloud storage/ }));
        fireEvent.click(screen.getByRole("button", { name: "Test storage" }));
        await settle();
      },
      "R2 bucket, public delivery, and browser CORS are ready.",
      "存储",
      "R2 存储桶、公开分发和浏览器 CORS 均已就绪。",
    ],
    [
      "the page status",
      async () => {
        fireEvent.click(screen.getByRole("tab", { name: "AI Providers" }));
        fireEvent.click(screen.getByRole("button", { name: /^Highlight Finder/ }));
        fireEvent.click(screen.getAllByRole("button", { name: "Fetch" })[0]);
        await settle();
      },
      "Please enter Base URL and API key first",
      "AI 服务商",
      "请先输入 Base URL 和 API 密钥",
    ],
  ];
  it.each(cases)("%s", async (_name, say, english, tabAfter, chinese) => {
    heldBackend({ ui_language: "en", autosave_enabled: false });
    await mount();
    await say();
    expect(screen.getByText(english)).toBeInTheDocument();
    fireEvent.click(screen.getByRole("tab", { name: "General" }));
    await choose("Language", "简体中文");
    fireEvent.click(await screen.findByRole("tab", { name: tabAfter }));
    await settle();
    expect(screen.getByText(chinese)).toBeInTheDocument();
    expect(screen.queryByText(english)).toBeNull();
  });
});

describe("the diagnostics poll", { timeout: 30_000 }, () => {
  it("runs every 10 s only while the Runtime tab is current", async () => {
    vi.useFakeTimers();
    const backend = heldBackend({});
    await mount("runtime");
    const reports = () => backend.calls.filter((call) => call === "GET /api/diagnostics").length;
    expect(reports()).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(reports()).toBe(2);

    fireEvent.click(screen.getByRole("tab", { name: "General" }));
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(reports()).toBe(2);

    fireEvent.click(screen.getByRole("tab", { name: "Runtime" }));
    await settle();
    expect(reports()).toBe(3);
    expect(screen.getByText("-% · 4 cores")).toBeInTheDocument();
    // The tools are read once per page visit, not per tab visit.
    expect(backend.calls.filter((call) => call === "GET /api/dependencies")).toHaveLength(1);
  });

  // A large report on a busy machine can take longer than the interval: the
  // next read goes out meanwhile, only the newest answer lands, and leaving
  // the tab drops the reads under way.
  it("reads the report every 10 s while a read is held, lands the newest answer, and drops the reads under way when the tab is left", async () => {
    vi.useFakeTimers();
    const reads: Array<{ signal: AbortSignal; answer: () => void }> = [];
    const backend = stubFetch({
      "GET /api/config": { body: { config: {} } },
      "GET /api/diagnostics": (_body, init) =>
        new Promise((resolve, reject) => {
          const signal = init.signal!;
          const cores = reads.length + 1;
          signal.addEventListener("abort", () => reject(new DOMException("The operation was aborted.", "AbortError")));
          reads.push({ signal, answer: () => resolve({ body: { host: { cpu_cores: cores } } }) });
        }),
    });
    await mount("runtime");
    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect(reads).toHaveLength(2);
    // The later read answers first: the earlier one is dropped, its answer unread.
    await act(async () => reads[1].answer());
    expect(screen.getByText("-% · 2 cores")).toBeInTheDocument();
    expect(reads[0].signal.aborted).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(reads).toHaveLength(3);

    fireEvent.click(screen.getByRole("tab", { name: "General" }));
    expect(reads[2].signal.aborted).toBe(true);
    fireEvent.click(screen.getByRole("tab", { name: "Runtime" }));
    await settle();
    expect(backend.bodiesOf("GET /api/diagnostics")).toHaveLength(4);
    // The dropped reads are no failure.
    expect(screen.queryByText(/aborted/i)).toBeNull();
    expect(screen.getByText("-% · 2 cores")).toBeInTheDocument();
  });

  it("names local-only storage in the interface language", async () => {
    window.localStorage.setItem("quorvel.ui_language.v1", "ms");
    heldBackend({});
    await mount("runtime");
    expect(await screen.findByText("Setempat sahaja · 0 pending delete")).toBeInTheDocument();
  });
});

describe("the YouTube tab", { timeout: 30_000 }, () => {
  it("keeps a pending login, its status texts and the typed form across a tab switch, and the followed job still reports", async () => {
    vi.useFakeTimers();
    installFakeShell();
    const account = (id: string) => ({ account_id: id, label: id, is_default: id === "main", trust_channel_defaults: null, profile_exists: true });
    let job = { id: "job-9", kind: "youtube_login", status: "running", message: "Starting Chrome" };
    const backend = stubFetch({
      "GET /api/config": { body: { config: {} } },
      "GET /api/youtube/studio/accounts": { body: { accounts: [account("main"), account("second")], package_version: "1.0" } },
      "POST /api/youtube/studio/accounts/second/login": {
        body: { job: { ...job }, login_session: { viewer_path: "/youtube-login?token=tok-2" } },
      },
      "GET /api/jobs/job-9": () => ({ body: job }),
      "GET /api/jobs/active": { body: { jobs: [] } },
      "GET /api/youtube/studio/status": { body: { authenticated: false, detail: "" } },
    });
    await mount("youtube");
    const row = () => screen.getByTestId("youtube-account-second");
    const accountId = () => screen.getByRole("textbox", { name: /^Account ID/ });
    fireEvent.change(accountId(), { target: { value: "third" } });
    fireEvent.click(within(row()).getByRole("button", { name: "Login manually" }));
    await settle();
    expect(row()).toHaveTextContent("Chrome opened. Sign in to Google there, then press Verify login.");

    fireEvent.click(screen.getByRole("tab", { name: "General" }));
    job = { ...job, message: "Waiting for the Google sign-in" };
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    fireEvent.click(screen.getByRole("tab", { name: "YouTube" }));
    await settle();

    expect(accountId()).toHaveValue("third");
    expect(row()).toHaveTextContent("Waiting for the Google sign-in");
    fireEvent.click(within(row()).getByRole("button", { name: "Verify login" }));
    await settle();
    expect(backend.bodiesOf("POST /api/youtube/studio/login-sessions/tok-2/finish")).toEqual([{}]);
  });
});

describe("the download folder", { timeout: 30_000 }, () => {
  // The shell's own rule: an absolute folder or nothing.
  const shellRefusingRelative = () =>
    installFakeShell({
      set_download_dir: ({ path }) => {
        if (typeof path === "string" && !path.startsWith("/")) throw "The download folder must be an absolute path.";
        return path ?? "";
      },
    });
  const typeAndSave = async (text: string) => {
    fireEvent.change(screen.getByRole("textbox", { name: /^Download folder/ }), { target: { value: text } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await settle();
  };
  const toast = () => document.querySelector(".config-save-toast");

  it("a folder the shell refuses is not stored and shows only the refusal; an accepted one only the toast", async () => {
    const shell = shellRefusingRelative();
    const backend = stubFetch({
      "GET /api/config": { body: { config: { download_dir: "/home/me/Old", kept: 1 } } },
      "POST /api/config": { body: { ok: true } },
      "GET /api/output-folder": { body: { current: "/home/me/out", default: "/home/me/out", exists: true, writable: true } },
      "GET /api/cookies": { body: { saved: false, cookie_count: 0, signed_in: false } },
    });
    await mount("output");
    await typeAndSave("relative");
    expect(backend.bodiesOf("POST /api/config")).toEqual([]);
    expect(toast()).toBeNull();
    expect(screen.getAllByText("The download folder must be an absolute path.")).toHaveLength(1);
    expect(screen.getByRole("textbox", { name: /^Download folder/ })).toHaveValue("relative");

    await typeAndSave("/home/me/Downloads");
    expect(backend.bodiesOf("POST /api/config")).toEqual([{ config: { download_dir: "/home/me/Downloads", kept: 1 } }]);
    expect(toast()).toHaveTextContent("Download folder saved");
    expect(screen.queryByText("The download folder must be an absolute path.")).toBeNull();
    expect(shell.callsOf("set_download_dir").at(-1)).toEqual({ path: "/home/me/Downloads" });
  });

  it("a folder the backend does not store is taken back from the shell", async () => {
    const shell = shellRefusingRelative();
    stubFetch({
      "GET /api/config": { body: { config: { download_dir: "/home/me/Old" } } },
      "POST /api/config": { status: 500, body: { error: "Settings file is read-only" } },
      "GET /api/output-folder": { body: { current: "/home/me/out", default: "/home/me/out", exists: true, writable: true } },
      "GET /api/cookies": { body: { saved: false, cookie_count: 0, signed_in: false } },
    });
    await mount("output");
    await typeAndSave("/home/me/Downloads");
    expect(toast()).toHaveTextContent("Save failed: Settings file is read-only");
    expect(shell.callsOf("set_download_dir").slice(-2)).toEqual([{ path: "/home/me/Downloads" }, { path: "/home/me/Old" }]);
  });
});

describe("what was typed or picked and not saved", { timeout: 60_000 }, () => {
  const STORED = {
    theme: "system",
    gpu_acceleration: { enabled: false, device: "cuda:0" },
    download_dir: "/home/me/Old",
    ai_providers: { highlight_finder: { base_url: "https://gw.example/v1", api_key: "k-1", model: "my-model" } },
    kept: 1,
  };
  const STORAGE = { mode: "r2", account_id: "acc-old", bucket: "b", public_base_url: "https://m.example", region: "weur", retention_days: 30, secret_configured: true };
  const openTab = (name: string) => fireEvent.click(screen.getByRole("tab", { name }));
  const user = () => userEvent.setup();
  const choose = async (select: string, option: string) => {
    await user().click(screen.getByRole("combobox", { name: select }));
    await user().click(await screen.findByRole("option", { name: option }));
  };
  let releaseModels: () => void = () => {};
  let releaseStatus: () => void = () => {};

  function backend({ heldModels = false, storageReads = [] as Array<"now" | "held"> } = {}) {
    let statusReads = 0;
    return stubFetch({
      "GET /api/config": { body: { config: STORED } },
      "POST /api/config": { body: { ok: true } },
      "GET /api/output-folder": { body: { current: "/home/me/out", default: "/home/me/out", exists: true, writable: true } },
      "GET /api/cookies": { body: { saved: false, cookie_count: 0, signed_in: false } },
      "POST /api/cookies/login": { body: { browser: "Chromium" } },
      "GET /api/gemini-web/status": { body: { enabled: false, available: true, detail: "", has_cookie: false, cookie_hint: "", model_options: [] } },
      "POST /api/ai/models": () =>
        heldModels
          ? new Promise((resolve) => (releaseModels = () => resolve({ body: { models: ["m-a", "m-b"] } })))
          : { body: { models: ["m-a", "m-b"] } },
      "GET /api/storage": () =>
        storageReads[statusReads++] === "held"
          ? new Promise((resolve) => (releaseStatus = () => resolve({ body: STORAGE })))
          : { body: STORAGE },
      "POST /api/storage": { body: STORAGE },
    });
  }

  const fetchHighlightModels = async () => {
    openTab("AI Providers");
    fireEvent.click(screen.getByRole("button", { name: /^Highlight Finder/ }));
    fireEvent.click(screen.getAllByRole("button", { name: "Fetch" })[0]);
    await settle();
  };
  // The first fetched model replaced the stored one, shows, and is what a save sends.
  const fetchedModelIsSaved = async () => {
    openTab("AI Providers");
    expect(screen.getByRole("combobox", { name: "Model" })).toHaveTextContent("m-a");
    fireEvent.click(screen.getByRole("button", { name: "Save Highlight Finder" }));
    await settle();
    expect(backendBodies("POST /api/config")[0].config).toMatchObject({ model: "m-a", ai_providers: { highlight_finder: { model: "m-a" } } });
  };

  // Each case: the backend, what the user does before going to `away` and
  // back, and what must then show and be what a save sends.
  const cases: Array<[string, Parameters<typeof backend>[0], () => Promise<void>, string, () => Promise<void>]> = [
    [
      "General: a previewed theme and a switched-on GPU",
      {},
      async () => {
        await choose("Theme", "Mint Fresh");
        fireEvent.click(screen.getByRole("switch", { name: "GPU acceleration" }));
      },
      "AI Providers",
      async () => {
        expect(screen.getByRole("combobox", { name: "Theme" })).toHaveTextContent("Mint Fresh");
        expect(document.documentElement).toHaveClass("theme-mint");
        expect(screen.getByRole("switch", { name: "GPU acceleration" })).toHaveAttribute("aria-checked", "true");
        fireEvent.click(screen.getAllByRole("button", { name: "Save preferences" })[0]);
        await settle();
        const [body] = backendBodies("POST /api/config");
        expect(body.config).toMatchObject({ ...STORED, theme: "mint", gpu_acceleration: { enabled: true, device: "cuda:0" } });
      },
    ],
    [
      "Output: a typed download folder and a sign-in under way",
      {},
      async () => {
        openTab("Output");
        await settle();
        fireEvent.change(screen.getByRole("textbox", { name: /^Download folder/ }), { target: { value: "/home/me/New" } });
        fireEvent.click(screen.getByRole("button", { name: "Sign in to YouTube" }));
        await settle();
      },
      "General",
      async () => {
        openTab("Output");
        await settle();
        expect(screen.getByRole("textbox", { name: /^Download folder/ })).toHaveValue("/home/me/New");
        expect(screen.getByRole("button", { name: "Save cookies from browser" })).toBeInTheDocument();
        fireEvent.click(screen.getByRole("button", { name: "Save" }));
        await settle();
        expect(backendBodies("POST /api/config")).toEqual([{ config: { ...STORED, download_dir: "/home/me/New" } }]);
      },
    ],
    [
      "AI Providers: a fetched model list whose first model replaced the stored one",
      {},
      fetchHighlightModels,
      "General",
      fetchedModelIsSaved,
    ],
    [
      "AI Providers: a Fetch answer that lands after the switch",
      { heldModels: true },
      async () => {
        await fetchHighlightModels();
        openTab("General");
        await act(async () => releaseModels());
        await settle();
      },
      "Runtime",
      fetchedModelIsSaved,
    ],
    [
      "Storage: a typed account and key, and a status read that lands after the typing",
      { storageReads: ["now", "held"] },
      async () => {
        openTab("Storage");
        await settle();
        fireEvent.click(screen.getByRole("button", { name: /^Cloud storage/ }));
        fireEvent.change(screen.getByRole("textbox", { name: "Account ID" }), { target: { value: "acc-new" } });
        fireEvent.change(screen.getByRole("textbox", { name: /^Access Key ID/ }), { target: { value: "AKID-NEW" } });
      },
      "General",
      async () => {
        openTab("Storage");
        await act(async () => releaseStatus());
        await settle();
        expect(screen.getByRole("textbox", { name: "Account ID" })).toHaveValue("acc-new");
        expect(screen.getByRole("textbox", { name: /^Access Key ID/ })).toHaveValue("AKID-NEW");
        fireEvent.click(screen.getByRole("button", { name: "Save & use R2" }));
        await settle();
        expect(backendBodies("POST /api/storage")).toEqual([
          expect.objectContaining({ account_id: "acc-new", access_key_id: "AKID-NEW", region: "weur", retention_days: 30, public_base_url: "https://m.example" }),
        ]);
      },
    ],
  ];

  let backendBodies: (key: string) => Array<{ config: Record<string, unknown> } & Record<string, unknown>> = () => [];

  it.each(cases)("%s survives a tab switch, and what shows is what is saved", async (_name, given, before, away, after) => {
    vi.stubGlobal("matchMedia", () => ({ matches: false }));
    installFakeShell({ set_download_dir: ({ path }) => path ?? "" });
    const fake = backend(given);
    backendBodies = (key) => fake.bodiesOf(key);
    await mount();
    await before();
    openTab(away);
    await settle();
    if (away !== "General") openTab("General");
    await settle();
    await after();
  });

  // A model list belongs to the address and key it was asked for: one that
  // lands after the user changed the key is not offered.
  it.each([
    ["Highlight Finder", "API key", "Model"],
    ["Hook TTS", "TTS API key", "TTS model"],
  ])("%s: models fetched for a key changed since are not offered", async (card, keyField, modelField) => {
    vi.stubGlobal("matchMedia", () => ({ matches: false }));
    installFakeShell();
    backend({ heldModels: true });
    await mount();
    openTab("AI Providers");
    fireEvent.click(screen.getByRole("button", { name: new RegExp(`^${card}`) }));
    const key = () => screen.getByLabelText(new RegExp(`^${keyField}`));
    if (card === "Hook TTS") {
      fireEvent.change(screen.getByRole("textbox", { name: /^TTS Base URL/ }), { target: { value: "https://tts.example/v1" } });
      fireEvent.change(key(), { target: { value: "sk-asked" } });
    }
    fireEvent.click(screen.getByRole("button", { name: "Fetch" }));
    await settle();
    fireEvent.change(key(), { target: { value: "sk-changed" } });
    await act(async () => releaseModels());
    await settle();
    expect(screen.queryByRole("combobox", { name: modelField })).toBeNull();
    expect(screen.queryByText(/^Found \d+ models?/)).toBeNull();
    expect(key()).toHaveValue("sk-changed");
  });
});

// A stored text beyond anything typed into a field (seen: ten megabytes) is
// drawn as its start; a save that leaves the field alone sends it back whole,
// and one after an edit sends what the user saw and changed.
describe("a stored text beyond any field's length", { timeout: 60_000 }, () => {
  const LONG = `long${"x".repeat(200_000)}`;
  const forms: Array<[string, () => void, string, string, (sent: (key: string) => Array<Record<string, unknown>>) => unknown]> = [
    [
      "Storage: the bucket",
      () => {
        fireEvent.click(screen.getByRole("tab", { name: "Storage" }));
      },
      "Bucket",
      "Save & use R2",
      (sent) => sent("POST /api/storage")[0]?.bucket,
    ],
    [
      "AI Providers: the Highlight Finder's address",
      () => {
        fireEvent.click(screen.getByRole("tab", { name: "AI Providers" }));
        fireEvent.click(screen.getByRole("button", { name: /^Highlight Finder/ }));
      },
      "Base URL",
      "Save Highlight Finder",
      (sent) => (sent("POST /api/config")[0]?.config as { ai_providers?: { highlight_finder?: { base_url?: unknown } } })?.ai_providers?.highlight_finder?.base_url,
    ],
  ];

  it.each(forms.flatMap(([name, ...form]) => [[name, "left alone", ...form] as const, [name, "edited", ...form] as const]))(
    "%s, %s",
    async (_name, how, open, label, save, sentValue) => {
      vi.stubGlobal("matchMedia", () => ({ matches: false }));
      const storage = { mode: "r2", account_id: "acc", bucket: LONG, public_base_url: "", region: "auto", secret_configured: true };
      const fake = stubFetch({
        "GET /api/config": { body: { config: { ai_providers: { highlight_finder: { base_url: LONG, api_key: "k", model: "m" } } } } },
        "POST /api/config": { body: { ok: true } },
        "GET /api/output-folder": { body: { current: "/out", default: "/out", exists: true, writable: true } },
        "GET /api/storage": { body: storage },
        "POST /api/storage": { body: storage },
      });
      await mount();
      open();
      await settle();
      if (label === "Bucket") fireEvent.click(screen.getByRole("button", { name: /^Cloud storage/ }));
      const field = screen.getByRole("textbox", { name: new RegExp(`^${label}`) }) as HTMLInputElement;
      const shown = field.value;
      expect(shown.length).toBeLessThan(5_000);
      expect(shown.startsWith("longxxx")).toBe(true);
      if (how === "edited") fireEvent.change(field, { target: { value: `${shown}!` } });
      fireEvent.click(screen.getByRole("button", { name: save }));
      await settle();
      expect(sentValue((key) => fake.bodiesOf(key))).toBe(how === "edited" ? `${shown}!` : LONG);
    },
  );
});

describe("what a select shows is what Save stores", { timeout: 60_000 }, () => {
  const STORED = {
    theme: "neon",
    face_tracking_mode: "dlib",
    ui_language: "en",
    autosave_enabled: true,
    allow_translated_captions: false,
    smart_pacing: { enabled: false, gap: 0.4 },
    gpu_acceleration: { enabled: false, device: "cuda:1" },
    kept: { deep: [1] },
  };
  const user = () => userEvent.setup();

  it("a stored value that no option holds shows as itself, and Save keeps it", async () => {
    vi.stubGlobal("matchMedia", () => ({ matches: false }));
    const fake = stubFetch({ "GET /api/config": { body: { config: STORED } }, "POST /api/config": { body: { ok: true } } });
    await mount();
    expect(screen.getByRole("combobox", { name: "Theme" })).toHaveTextContent("neon (not in this list)");
    expect(screen.getByRole("combobox", { name: "Face tracking" })).toHaveTextContent("dlib (not in this list)");
    fireEvent.click(screen.getByRole("switch", { name: "GPU acceleration" }));
    fireEvent.click(screen.getAllByRole("button", { name: "Save preferences" })[0]);
    await settle();
    expect(fake.bodiesOf("POST /api/config")).toEqual([{ config: { ...STORED, gpu_acceleration: { enabled: true, device: "cuda:1" } } }]);
  });

  it("a theme chosen and not saved stays on screen after leaving Settings, and shows and saves on the way back", async () => {
    vi.stubGlobal("matchMedia", () => ({ matches: false }));
    const fake = stubFetch({ "GET /api/config": { body: { config: { ...STORED, theme: "light" } } }, "POST /api/config": { body: { ok: true } } });
    const view = (shown: boolean) => (
      <I18nProvider>
        <ConfigProvider>{shown ? <Settings /> : <p>elsewhere</p>}</ConfigProvider>
      </I18nProvider>
    );
    const { rerender } = render(view(true));
    await settle();
    await user().click(screen.getByRole("combobox", { name: "Theme" }));
    await user().click(await screen.findByRole("option", { name: "Midnight Blue" }));
    rerender(view(false));
    await settle();
    expect(document.documentElement).toHaveClass("theme-midnight");
    rerender(view(true));
    await settle();
    expect(screen.getByRole("combobox", { name: "Theme" })).toHaveTextContent("Midnight Blue");
    fireEvent.click(screen.getAllByRole("button", { name: "Save preferences" })[0]);
    await settle();
    expect(fake.bodiesOf("POST /api/config")).toEqual([{ config: { ...STORED, theme: "midnight" } }]);
  });
});
