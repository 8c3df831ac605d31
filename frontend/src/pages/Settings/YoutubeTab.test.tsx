import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { YOUTUBE_ACCOUNT_CACHE_KEY } from "../../services/youtubeAccountCache";
import { I18nProvider } from "../../i18n/I18nProvider";
import { failureSaid, told } from "../../i18n/message";
import { leftError } from "../../services/leftErrors";
import { installFakeShell } from "../../test/fakeShell";
import { accountJobRuns } from "./accountJobs";
import type { SettingsTabProps } from "./tabProps";
import { ACCOUNTS_READ, useYoutubeAccounts } from "./useYoutubeAccounts";
import { YoutubeTab } from "./YoutubeTab";

const account = (id: string, fields: Record<string, unknown> = {}) => ({
  account_id: id,
  label: id === "main" ? "Main channel" : id,
  is_default: id === "main",
  trust_channel_defaults: null,
  effective_trust_channel_defaults: false,
  profile_exists: true,
  ...fields,
});

interface BackendOptions {
  viewerPath?: string;
  jobStatus?: string;
  packageVersion?: string;
  // The accounts answer waits for this when given.
  accountsGate?: () => Promise<void>;
  accountsAnswer?: unknown;
  // Reads of the list after this many answer 500; so do the status reads.
  accountsReadsAnswered?: number;
  statusFails?: boolean;
}

// A backend answering the accounts calls; every request is kept.
function backend(accounts: unknown[], options: BackendOptions = {}) {
  const { viewerPath = "/youtube-login?token=tok-1&lang=en", jobStatus = "cancelled", packageVersion = "0.4.2" } = options;
  const calls: Array<{ method: string; path: string; body: unknown }> = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string | URL, init: RequestInit = {}) => {
      const url = new URL(String(input), "http://localhost:3000/");
      const method = init.method ?? "GET";
      calls.push({ method, path: url.pathname, body: init.body ? JSON.parse(String(init.body)) : null });
      const reply = (value: unknown, status = 200) =>
        ({ ok: status === 200, status, headers: new Headers(), text: async () => JSON.stringify(value) }) as Response;
      const locked = () => reply({ error: "Chrome profile is locked by another process" }, 500);
      if (url.pathname === "/api/youtube/studio/accounts" && method === "GET" && options.accountsReadsAnswered !== undefined) {
        if (calls.filter((call) => call.method === "GET" && call.path === url.pathname).length > options.accountsReadsAnswered) return locked();
      }
      if (url.pathname === "/api/youtube/studio/status" && options.statusFails) return locked();
      if (url.pathname.endsWith("/cookies")) return reply({ job: { id: "job-9", kind: "youtube_cookies", status: "queued" } });
      if (url.pathname === "/api/youtube/studio/accounts") {
        await options.accountsGate?.();
        return reply("accountsAnswer" in options ? options.accountsAnswer : { accounts, package_version: packageVersion });
      }
      if (url.pathname.endsWith("/login")) return reply({ job: { id: "job-9", kind: "youtube_login", status: "queued" }, login_session: { viewer_path: viewerPath } });
      if (url.pathname === "/api/jobs/active") return reply({ jobs: [] });
      if (url.pathname.startsWith("/api/jobs/")) return reply({ id: "job-9", kind: "youtube_login", status: jobStatus });
      if (url.pathname === "/api/youtube/studio/status") return reply({ authenticated: true, detail: "" });
      return reply({ status: "active", detail: "", account_id: "main" });
    }),
  );
  return calls;
}

const settle = () =>
  act(async () => {
    for (let round = 0; round < 20; round += 1) await Promise.resolve();
  });

// The tab as the Settings page shows it, holding its state the same way.
function ShownTab(props: SettingsTabProps) {
  return <YoutubeTab youtube={useYoutubeAccounts("youtube", props)} />;
}

function renderTab() {
  const setPageStatus = vi.fn();
  const setPageError = vi.fn();
  render(
    <I18nProvider>
      <ShownTab setPageStatus={setPageStatus} setPageError={setPageError} />
    </I18nProvider>,
  );
  return { setPageStatus, setPageError };
}

// A gate the accounts answer waits behind, opened by the test.
function gate() {
  let open = () => {};
  let closed = new Promise<void>((done) => (open = done));
  return {
    wait: () => closed,
    open: () => {
      open();
      closed = new Promise<void>((done) => (open = done));
    },
  };
}
const refresh = () => screen.getAllByRole("button").find((button) => /Refresh/.test(button.textContent ?? ""))!;

describe("YouTube accounts tab", () => {
  // A job a test started is followed past it: its reads must end before
  // the next test's backend could answer them.
  afterEach(async () => {
    await vi.waitFor(() => expect(["main", "second", "gamma"].filter(accountJobRuns)).toEqual([]), { timeout: 30_000 });
    vi.useRealTimers();
  });

  it("protects the last account and sends nothing for a blank account id", async () => {
    const calls = backend([account("main")]);
    const { setPageStatus } = renderTab();
    await settle();
    const remove = within(screen.getByTestId("youtube-account-main")).getByRole("button", { name: "Delete profile" });
    expect(remove).toBeDisabled();
    expect(remove).toHaveAttribute("title", "At least one YouTube Studio profile must remain.");
    expect(screen.getByRole("button", { name: "Use saved cookies.txt" })).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: "Add & login manually" }));
    await settle();
    expect(setPageStatus).toHaveBeenCalledWith({ key: "settings.youtubeAccountIdRequired" });
    expect(calls.filter((call) => call.method === "POST")).toEqual([]);
  });

  it("inside the shell offers Verify with the token as written and posts the finish for it", async () => {
    installFakeShell();
    const calls = backend([account("main"), account("second")]);
    renderTab();
    await settle();
    const row = screen.getByTestId("youtube-account-second");
    fireEvent.click(within(row).getByRole("button", { name: "Login manually" }));
    await settle();
    expect(row).toHaveTextContent("Chrome opened. Sign in to Google there, then press Verify login.");
    fireEvent.click(within(row).getByRole("button", { name: "Verify login" }));
    await settle();
    expect(calls.map((call) => `${call.method} ${call.path}`)).toContain(
      "POST /api/youtube/studio/login-sessions/tok-1%26lang%3Den/finish",
    );
    expect(within(row).queryByRole("button", { name: "Verify login" })).toBeNull();
    // The login job is followed until it ends; it is known, so a new login may replace it meanwhile.
    expect(within(row).getByRole("button", { name: "Login manually" })).toBeEnabled();
    await vi.waitFor(() => expect(row).toHaveTextContent("cancelled"), { timeout: 30_000 });
    expect(within(row).getByRole("button", { name: "Login manually" })).toBeEnabled();
  });


  // The reads a login or an import makes only to judge what came of it (the
  // list read after the account was made, the account's sign-in) fail: the
  // import goes out all the same, once, and so does a login.
  it("sends a cookie import and a login while the list and the sign-in cannot be read", async () => {
    const calls = backend([account("main"), account("second")], { accountsReadsAnswered: 1, statusFails: true });
    renderTab();
    await settle();
    fireEvent.change(screen.getByPlaceholderText("main"), { target: { value: "gamma" } });
    fireEvent.click(screen.getByRole("button", { name: "Use saved cookies.txt" }));
    await vi.waitFor(() => expect(calls.filter((call) => call.method === "POST" && call.path.endsWith("/cookies"))).toHaveLength(1), { timeout: 30_000 });
    fireEvent.click(within(screen.getByTestId("youtube-account-second")).getByRole("button", { name: "Login manually" }));
    await vi.waitFor(() => expect(calls.filter((call) => call.method === "POST" && call.path.endsWith("/login"))).toHaveLength(1), { timeout: 30_000 });
    await settle();
    expect(calls.filter((call) => call.method === "POST" && /\/(cookies|login)$/.test(call.path))).toHaveLength(2);
  });

  it("shows Refreshing... for a reload asked over listed accounts, but not for the quiet reload on arrival", async () => {
    window.localStorage.setItem(YOUTUBE_ACCOUNT_CACHE_KEY, JSON.stringify({ accounts: [account("main")] }));
    const accountsGate = gate();
    backend([account("main")], { accountsGate: accountsGate.wait });
    renderTab();
    await settle();
    expect(screen.getByTestId("youtube-account-main")).toBeInTheDocument();
    expect(refresh()).toHaveTextContent(/^Refresh$/);
    accountsGate.open();
    await settle();
    fireEvent.click(refresh());
    await settle();
    expect(refresh()).toHaveTextContent("Refreshing...");
    expect(refresh()).toBeDisabled();
    accountsGate.open();
    await settle();
    expect(refresh()).toHaveTextContent(/^Refresh$/);
  });

  it("shows the reload after a finished login job as loading", async () => {
    vi.useFakeTimers();
    const accountsGate = gate();
    backend([account("main"), account("second")], { accountsGate: accountsGate.wait, jobStatus: "complete" });
    renderTab();
    accountsGate.open();
    await settle();
    fireEvent.click(within(screen.getByTestId("youtube-account-second")).getByRole("button", { name: "Login manually" }));
    await settle();
    // The accounts read again after the login command, quietly.
    accountsGate.open();
    await settle();
    expect(refresh()).toHaveTextContent(/^Refresh$/);
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    await settle();
    expect(refresh()).toHaveTextContent("Refreshing...");
    accountsGate.open();
    await settle();
    expect(refresh()).toHaveTextContent(/^Refresh$/);
  });

  it.each([
    ["shown as the backend writes it", "v1.2", "studio-uploader v1.2."],
    ["without a leading v too", "1.2", "studio-uploader 1.2."],
    ["the default while empty", "", "studio-uploader v0.2.0."],
  ])("package version: %s", async (_name, packageVersion, expected) => {
    backend([account("main")], { packageVersion });
    renderTab();
    await settle();
    expect(screen.getByText(/Persistent Chrome profiles powered by/)).toHaveTextContent(expected);
  });
});

describe("YouTube accounts tab: no accounts shown", () => {
  const failed = "The YouTube Studio accounts could not be loaded. Your saved accounts are not affected; try again.";
  const empty = "No YouTube Studio accounts found yet.";
  it.each([
    ["an empty list came back", { accountsAnswer: { accounts: [] } }, empty],
    ["the answer was no list", { accountsAnswer: { accounts: {} } }, failed],
    ["the backend was not reached", { unreachable: true }, failed],
  ])("%s", async (_name, { accountsAnswer, unreachable }: { accountsAnswer?: unknown; unreachable?: boolean }, expected) => {
    backend([], accountsAnswer === undefined ? {} : { accountsAnswer });
    if (unreachable) vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("Failed to fetch"))));
    renderTab();
    await settle();
    const section = screen.getByRole("heading", { name: "Saved profiles" }).closest(".settings-section") as HTMLElement;
    expect(within(section).getByText(expected)).toBeInTheDocument();
    if (expected === failed) expect(within(section).queryByText(empty)).toBeNull();
  });
});

describe("YouTube accounts tab with a bad accounts answer", () => {
  it.each([
    ["a null entry", { accounts: [null, account("main")] }, ["main"]],
    ["a label that is an object", { accounts: [account("main", { label: { text: "Main" } })] }, ["main"]],
    ["an id that is no id", { accounts: [account("main"), { ...account("x"), account_id: { id: 7 } }] }, ["main"]],
    ["an id written as a number", { accounts: [account("main"), { ...account("x"), label: "7", account_id: 7 }] }, ["main", "7"]],
    ["accounts as an object", { accounts: {} }, []],
    ["accounts as a number", { accounts: 5 }, []],
    ["no object at all", [account("main")], []],
  ])("%s: the tab still renders and nothing unchecked is stored", async (_name, accountsAnswer, rows) => {
    backend([], { accountsAnswer });
    renderTab();
    await settle();
    expect(screen.getByRole("heading", { name: "Saved profiles" })).toBeInTheDocument();
    expect(screen.queryAllByTestId(/^youtube-account-/).map((row) => row.dataset.testid)).toEqual(rows.map((id) => `youtube-account-${id}`));
    for (const id of rows) expect(within(screen.getByTestId(`youtube-account-${id}`)).getByText(id === "main" ? /Main|main/ : id, { selector: "strong" })).toBeInTheDocument();
    const stored = window.localStorage.getItem(YOUTUBE_ACCOUNT_CACHE_KEY);
    if (rows.length === 0) {
      expect(stored).toBeNull();
      // Said above the tabs until a read of the list succeeds.
      expect(failureSaid(leftError(ACCOUNTS_READ)?.failure)).toEqual(told("Quorvel's backend sent an unexpected response."));
    } else {
      const kept = JSON.parse(stored ?? "null") as { accounts: Array<Record<string, unknown>> };
      expect(kept.accounts.map((entry) => [entry.account_id, typeof entry.label])).toEqual(rows.map((id) => [id, "string"]));
    }
  });

  it.each([
    ["a null entry", { accounts: [null] }],
    ["accounts as an object", { accounts: {} }],
    ["a label that is an object", { accounts: [account("main", { label: {} })] }],
    ["not JSON", "{accounts"],
  ])("a stored copy with %s does not blank the tab at the next start", async (_name, storedValue) => {
    window.localStorage.setItem(YOUTUBE_ACCOUNT_CACHE_KEY, typeof storedValue === "string" ? storedValue : JSON.stringify(storedValue));
    const accountsGate = gate();
    backend([account("main")], { accountsGate: accountsGate.wait });
    renderTab();
    await settle();
    expect(screen.getByRole("heading", { name: "Saved profiles" })).toBeInTheDocument();
    accountsGate.open();
    await settle();
    expect(screen.getByTestId("youtube-account-main")).toHaveTextContent("Main channel");
  });
});
