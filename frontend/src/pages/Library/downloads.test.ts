// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import {
  thumbnailChanged,
  clipDownloadPath,
  downloadFileName,
  downloadTitle,
  downloadWithFallback,
  thumbnailDownloadPath,
  withCacheBuster,
} from "./downloads";

describe("download file name", () => {
  const long = "a".repeat(200);
  it.each([
    ["plain title", "My clip", ".mp4", "My clip.mp4"],
    ["forbidden characters become single spaces", 'a<b>c:d"e/f\\g|h?i*j', ".mp4", "a b c d e f g h i j.mp4"],
    ["a run of forbidden characters is one space", "a<>:|b", ".jpg", "a b.jpg"],
    ["control characters", "a\u0000\u0001\u001fb", ".mp4", "a b.mp4"],
    ["white space collapses", "  a \t\n  b  ", ".mp4", "a b.mp4"],
    ["trailing dots and spaces go", "title . . ", ".mp4", "title.mp4"],
    ["empty title", "", ".mp4", "clip.mp4"],
    ["only forbidden characters", '<>:"/\\|?*', ".jpg", "clip.jpg"],
    ["only dots", "...", ".mp4", "clip.mp4"],
    ["extension never doubles", "clip.mp4", ".mp4", "clip.mp4"],
    ["extension in any case", "Holiday.MP4", ".mp4", "Holiday.mp4"],
    ["jpeg ending on a thumbnail", "cover.JpEg", ".jpg", "cover.jpg"],
    ["jpg ending on a clip is removed too", "cover.jpg", ".mp4", "cover.mp4"],
    ["only one ending is removed", "a.mp4.mp4", ".mp4", "a.mp4.mp4"],
    ["other endings stay", "notes.txt", ".mp4", "notes.txt.mp4"],
    ["an ending alone leaves nothing", ".mp4", ".mp4", "clip.mp4"],
    ["dots before the ending go", "title. .mp4", ".mp4", "title.mp4"],
    ["cut to 180 before the extension", long, ".mp4", "a".repeat(180) + ".mp4"],
    ["the cut counts UTF-16 code units", "é".repeat(190), ".jpg", "é".repeat(180) + ".jpg"],
    ["a character of two halves at the cut is left out whole", "a".repeat(179) + "😀tail", ".mp4", "a".repeat(179) + ".mp4"],
    ["one of two halves ending just at the cut is kept whole", "a".repeat(178) + "😀tail", ".mp4", "a".repeat(178) + "😀.mp4"],
    ["an ending revealed by the cut goes", "b".repeat(176) + ".mp4xyz", ".mp4", "b".repeat(176) + ".mp4"],
  ])("%s", (_name, title, extension, expected) => {
    expect(downloadFileName(title, extension as ".mp4" | ".jpg")).toBe(expected);
  });
});

describe("download title", () => {
  it.each([
    ["the field wins, trimmed", "  Field  ", "Clip title", 0, "Field"],
    ["a blank field falls back to the clip's title", "   ", " Clip title ", 2, "Clip title"],
    ["no title gives the 1-based position", "", null, 2, "Clip 3"],
    ["an undefined title too", "", undefined, 0, "Clip 1"],
    ["an empty title too", "", "", 1, "Clip 2"],
    ["a title of spaces too", " ", "   ", 0, "Clip 1"],
  ])("%s", (_name, field, clipTitle, position, expected) => {
    expect(downloadTitle(field, { title: clipTitle }, position)).toBe(expected);
  });
});

describe("download paths", () => {
  it.each([
    ["2024-05-01_demo", 0, "Best", "/api/sessions/2024-05-01_demo/clips/0/download?title=Best"],
    ["a b/c", 3, "x&y=z #1", "/api/sessions/a%20b%2Fc/clips/3/download?title=x%26y%3Dz%20%231"],
  ])("clip %s %s", (id, index, title, expected) => {
    expect(clipDownloadPath(id, index, title)).toBe(expected);
    expect(thumbnailDownloadPath(id, index, title)).toBe(expected.replace("/download?", "/thumbnail/download?"));
  });
});

describe("thumbnail cache-buster", () => {
  it.each([
    ["http://h/t.jpg", 5, "http://h/t.jpg?v=5"],
    ["http://h/t.jpg?size=big", 6, "http://h/t.jpg?size=big&v=6"],
  ])("%s", (url, buster, expected) => {
    expect(withCacheBuster(url, buster)).toBe(expected);
  });
});

describe("a remote copy's address", () => {
  it.each([
    ["https://cdn.example.test/1.mp4", ["https://cdn.example.test/1.mp4"], false],
    ["http://cdn.example.test/1.mp4", [], true],
    ["javascript:alert(1)", [], true],
    ["file:///home/me/1.mp4", [], true],
  ])("%s is fetched: %j, the backend's copy used: %s", async (cdnUrl, fetched, fellBack) => {
    const fetchMock = vi.fn(async () => ({ ok: true, status: 200, blob: async () => new Blob(["clip"]) }) as unknown as Response);
    vi.stubGlobal("fetch", fetchMock);
    vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: () => "blob:clip", revokeObjectURL: () => {} }));
    const onFallback = vi.fn();
    await downloadWithFallback({ cdnUrl, localUrl: "/api/sessions/s/clips/0/download", title: "Clip", extension: ".mp4" }, onFallback);
    expect(fetchMock.mock.calls.map((call) => String((call as unknown[])[0]))).toEqual(fetched);
    expect(onFallback).toHaveBeenCalledTimes(fellBack ? 1 : 0);
  });
});

// A host that stops sending holds no download for good: the backend's copy
// is downloaded once nothing came for a read's bound, however long the copy
// took while it kept coming.
describe("a remote copy that stops coming", () => {
  it.each([
    ["before it answers", true, 0],
    ["in the middle of its body", true, 2],
    ["never, however slowly it comes", false, null],
  ])("stops %s: the backend's copy used: %s", async (_name, fellBack, stopsAfter) => {
    vi.useFakeTimers();
    try {
      const parts = Array.from({ length: 5 }, () => new TextEncoder().encode("clip"));
      let sent = 0;
      const body = new ReadableStream<Uint8Array>({
        async pull(controller) {
          if (stopsAfter !== null && sent >= stopsAfter) return new Promise<void>(() => {});
          await new Promise((tick) => setTimeout(tick, 15_000));
          if (sent === parts.length) return controller.close();
          controller.enqueue(parts[sent++]);
        },
      });
      vi.stubGlobal(
        "fetch",
        vi.fn((_url: string, init?: RequestInit) =>
          stopsAfter === 0
            ? new Promise((_done, fail) => init?.signal?.addEventListener("abort", () => fail(new DOMException("aborted", "AbortError"))))
            : Promise.resolve(new Response(body)),
        ),
      );
      vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: () => "blob:clip", revokeObjectURL: () => {} }));
      const onFallback = vi.fn();
      const done = downloadWithFallback({ cdnUrl: "https://cdn.example.test/1.mp4", localUrl: "/api/local", title: "Clip", extension: ".mp4" }, onFallback);
      await vi.advanceTimersByTimeAsync(120_000);
      await done;
      expect(onFallback).toHaveBeenCalledTimes(fellBack ? 1 : 0);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("a regeneration whose answer was lost, against the clip read after it", () => {
  it.each<[string, { thumbnail_url?: string; thumbnail_ready?: boolean }, { thumbnail_url?: string; thumbnail_ready?: boolean }, boolean]>([
    ["a new address", { thumbnail_url: "/t.jpg", thumbnail_ready: true }, { thumbnail_url: "/t.jpg?generated=2", thumbnail_ready: true }, true],
    ["ready now", { thumbnail_url: "/t.jpg", thumbnail_ready: false }, { thumbnail_url: "/t.jpg", thumbnail_ready: true }, true],
    ["the first thumbnail", {}, { thumbnail_url: "/t.jpg" }, true],
    ["as it was", { thumbnail_url: "/t.jpg", thumbnail_ready: true }, { thumbnail_url: "/t.jpg", thumbnail_ready: true }, false],
  ])("%s: made %s", (_name, before, after, made) => {
    expect(thumbnailChanged(before, after)).toBe(made);
  });
});
