// @vitest-environment jsdom
import { describe, expect, expectTypeOf, it, vi } from "vitest";
import { installFakeShell, stubFetch } from "../test/fakeShell";
import {
  isDesktopShell,
  listenDownloadFinished,
  openExternal,
  openFolderDialog,
  restartBackend,
  revealDownload,
  saveStartupLog,
  syncDownloadDir,
  type DownloadFinishedPayload,
} from "./shellBridge";

describe("in a plain browser", () => {
  it("every wrapper takes its browser behaviour", async () => {
    const open = vi.fn();
    vi.stubGlobal("open", open);
    expect(isDesktopShell()).toBe(false);
    expect(await restartBackend()).toEqual({ ok: false, state: "failed", detail: "no desktop shell", waited_ms: 0 });
    expect(await syncDownloadDir("/tmp")).toBeNull();
    expect(await openFolderDialog({ title: "Choose" })).toBeNull();
    expect(await listenDownloadFinished(() => {})).toBeNull();
    await expect(revealDownload("/tmp/a.mp4")).rejects.toThrow("revealing a download needs the desktop app");
    await openExternal("");
    await openExternal("https://example.test/help");
    await expect(openExternal("http://example.test/watch")).rejects.toThrow("not https");
    await expect(openExternal("javascript:alert(1)")).rejects.toThrow("not https");
    expect(open.mock.calls).toEqual([["https://example.test/help", "_blank", "noopener,noreferrer"]]);
  });
});

describe("inside the shell", () => {
  it("sends the page commands with the shell's argument names", async () => {
    const shell = installFakeShell({
      set_download_dir: ({ path }) => path ?? "",
      "dialog/open": () => "/home/me/Videos",
      "shell/open": () => null,
      reveal_download: () => null,
    });
    expect(isDesktopShell()).toBe(true);
    expect(await syncDownloadDir("  /home/me/Downloads  ")).toBe("/home/me/Downloads");
    expect(await syncDownloadDir("   ")).toBe("");
    expect(await openFolderDialog({ defaultPath: "/home/me", title: "Choose output folder" })).toBe("/home/me/Videos");
    await openExternal("https://example.test/help");
    await revealDownload("/home/me/Downloads/clip.mp4");
    await expect(revealDownload("")).rejects.toThrow("revealing a download needs the desktop app");
    expect(shell.invoke.mock.calls).toEqual([
      ["set_download_dir", { path: "/home/me/Downloads" }],
      ["set_download_dir", { path: null }],
      ["dialog/open", { directory: true, multiple: false, defaultPath: "/home/me", title: "Choose output folder" }],
      ["shell/open", { path: "https://example.test/help" }],
      ["reveal_download", { path: "/home/me/Downloads/clip.mp4" }],
    ]);
  });

  it("passes the shell's refusal texts on", async () => {
    installFakeShell({
      set_download_dir: () => {
        throw "The download folder must be an absolute path.";
      },
    });
    await expect(syncDownloadDir("Downloads")).rejects.toThrow("The download folder must be an absolute path.");
    await expect(revealDownload("/x")).rejects.toThrow("Command reveal_download not found");
  });

  it("turns a rejected restart into a failed result carrying the text", async () => {
    installFakeShell({
      restart_backend: () => {
        throw "the restart task did not finish: task panicked";
      },
    });
    expect(await restartBackend()).toEqual({
      ok: false,
      state: "failed",
      detail: "the restart task did not finish: task panicked",
      waited_ms: 0,
    });
  });

  it("hands each download-finished payload to the listener until it ends", async () => {
    const shell = installFakeShell();
    const seen: unknown[] = [];
    const stop = await listenDownloadFinished((payload) => seen.push(payload));
    const payload = { url: "http://127.0.0.1:47391/a.mp4", path: "/d/a.mp4", success: true };
    shell.emit("download-finished", payload);
    stop?.();
    shell.emit("download-finished", payload);
    expect(seen).toEqual([payload]);
  });

  it("types a download without a file as an empty path, never null", () => {
    // The shell sends "" when the web view reports no file; a listener may use
    // the path as text without a null test.
    expectTypeOf<DownloadFinishedPayload>().toEqualTypeOf<{ url: string; path: string; success: boolean }>();
  });
});

describe("saveStartupLog", () => {
  const LOG = "[shell] backend started\n";
  const PAGE = "<!doctype html>\n<html lang=\"en\"><head><title>Quorvel</title></head></html>";

  function clipboard(accepts: boolean) {
    const writeText = vi.fn(async () => {
      if (!accepts) throw new DOMException("denied", "NotAllowedError");
    });
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    return writeText;
  }

  it.each([
    ["the shell saves the report", { saves: true }, { status: "saved", path: "/home/me/Desktop/quorvel-startup-log.txt" }],
    ["the command fails, the log is copied", { log: { text: LOG, contentType: "text/plain; charset=utf-8" } }, { status: "copied" }],
    ["the page itself comes back as HTML", { log: { text: PAGE, contentType: "text/html; charset=utf-8" } }, { status: "failed" }],
    ["the page comes back under a text type", { log: { text: PAGE, contentType: "text/plain" } }, { status: "failed" }],
    ["a JSON answer is not a log", { log: { text: '{"error":"no"}', contentType: "application/json" } }, { status: "failed" }],
    ["a blank log", { log: { text: "  \n", contentType: "text/plain" } }, { status: "failed" }],
    ["no log at that address", { log: { status: 404, text: "Not found", contentType: "text/plain" } }, { status: "failed" }],
    ["the backend is not reachable", { log: new TypeError("Failed to fetch") }, { status: "failed" }],
    ["the clipboard refuses", { log: { text: LOG, contentType: "text/plain" }, refuse: true }, { status: "failed" }],
  ] as const)("%s", async (_name, setup, expected) => {
    installFakeShell(
      "saves" in setup
        ? { scrape_startup_logs: () => "/home/me/Desktop/quorvel-startup-log.txt" }
        : {
            scrape_startup_logs: () => {
              throw "could not write the report";
            },
          },
    );
    const { fetch } = stubFetch({ "GET /api/license/support-log": "log" in setup ? setup.log : { status: 500 } });
    const writeText = clipboard(!("refuse" in setup));
    expect(await saveStartupLog()).toEqual(expected);
    if (expected.status === "copied") expect(writeText).toHaveBeenCalledWith(LOG);
    if ("saves" in setup) expect(fetch).not.toHaveBeenCalled();
  });

  it("asks the page's own origin, not the backend, for the support log", async () => {
    const { fetch } = stubFetch({ "GET /api/license/support-log": { text: LOG, contentType: "text/plain" } });
    clipboard(true);
    expect(await saveStartupLog()).toEqual({ status: "copied" });
    expect(String(fetch.mock.calls[0][0])).toBe(new URL("/api/license/support-log", window.location.href).toString());
  });
});
