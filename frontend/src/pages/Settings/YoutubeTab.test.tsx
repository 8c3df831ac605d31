import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../../i18n/I18nProvider";
import { installFakeShell } from "../../test/fakeShell";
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

// A backend answering the accounts calls; every request is kept.
function backend(accounts: unknown[], viewerPath = "/youtube-login?token=tok-1&lang=en") {
  const calls: Array<{ method: string; path: string; body: unknown }> = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string | URL, init: RequestInit = {}) => {
      const url = new URL(String(input), "http://localhost:3000/");
      const method = init.method ?? "GET";
      calls.push({ method, path: url.pathname, body: init.body ? JSON.parse(String(init.body)) : null });
      const reply = (value: unknown) =>
        ({ ok: true, status: 200, headers: new Headers(), text: async () => JSON.stringify(value) }) as Response;
      if (url.pathname === "/api/youtube/studio/accounts") return reply({ accounts, package_version: "0.4.2" });
      if (url.pathname.endsWith("/login")) return reply({ job: { id: "job-9", kind: "youtube_login", status: "queued" }, login_session: { viewer_path: viewerPath } });
      if (url.pathname.startsWith("/api/jobs/")) return reply({ id: "job-9", kind: "youtube_login", status: "cancelled" });
      return reply({ status: "active", detail: "", account_id: "main" });
    }),
  );
  return calls;
}

const settle = () =>
  act(async () => {
    for (let round = 0; round < 20; round += 1) await Promise.resolve();
  });

function renderTab() {
  const setPageStatus = vi.fn();
  const setPageError = vi.fn();
  render(
    <I18nProvider>
      <YoutubeTab setPageStatus={setPageStatus} setPageError={setPageError} />
    </I18nProvider>,
  );
  return { setPageStatus, setPageError };
}

describe("YouTube accounts tab", () => {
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
    expect(setPageStatus).toHaveBeenCalledWith("YouTube account ID is required");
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
  });
});
