// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { extractYoutubeVideoId, formatPlayerTime, isYoutubeUrl } from "./youtubeIframe";

type Module = typeof import("./youtubeIframe");

// Each case gets a fresh module: the loader keeps one load per document.
async function freshModule(): Promise<Module> {
  vi.resetModules();
  return import("./youtubeIframe");
}

const win = window as unknown as { YT?: unknown; onYouTubeIframeAPIReady?: () => void };

afterEach(() => {
  delete win.YT;
  delete win.onYouTubeIframeAPIReady;
  document.head.querySelectorAll("script").forEach((element) => element.remove());
});

describe("video-site addresses and their video ids", () => {
  it.each([
    ["short link", "https://youtu.be/abc123XYZ_-", true, "abc123XYZ_-"],
    ["short link with time", "youtu.be/abc?t=42", true, "abc"],
    ["watch page", "https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=x", true, "dQw4w9WgXcQ"],
    ["watch page, upper-case scheme and host", "HTTPS://WWW.YOUTUBE.COM/watch?v=Up", true, "Up"],
    ["shorts", "https://youtube.com/shorts/sh0rt?feature=share", true, "sh0rt"],
    ["embed without scheme", "www.youtube.com/embed/emb3d", true, "emb3d"],
    ["plain http", "http://youtube.com/watch?v=plain", true, "plain"],
    ["surrounding blanks", "  https://youtu.be/trim\n", true, "trim"],
    ["watch page without v", "https://www.youtube.com/watch?list=x", true, null],
    ["short link without id", "https://youtu.be/", true, null],
    ["shorts without id", "youtube.com/shorts/", true, null],
    ["domain without slash", "youtube.com", false, null],
    ["other site", "https://vimeo.com/12345", false, null],
    ["look-alike host", "https://notyoutube.com/watch?v=x", false, null],
    ["video site as a path", "https://example.com/youtube.com/watch?v=x", false, null],
    ["subdomain other than www", "https://m.youtube.com/watch?v=x", false, null],
    ["other scheme", "ftp://youtube.com/watch?v=x", false, null],
    ["empty", "", false, null],
    ["blank", "   ", false, null],
  ])("%s", (_name, text, isSite, id) => {
    expect(isYoutubeUrl(text)).toBe(isSite);
    expect(extractYoutubeVideoId(text)).toBe(id);
  });
});

describe("formatPlayerTime", () => {
  it.each([
    [0, "0:00"],
    [-4, "0:00"],
    [9.4, "0:09"],
    [9.5, "0:10"],
    [59.6, "1:00"],
    [754, "12:34"],
    [3599.4, "59:59"],
    [3600, "1:00:00"],
    [3725, "1:02:05"],
    [36000, "10:00:00"],
    [Number.NaN, "0:00"],
  ])("%s s reads %s", (seconds, text) => {
    expect(formatPlayerTime(seconds)).toBe(text);
  });
});

// A fresh copy of the module (and its icon kit) per case takes a while.
describe("loadYoutubeIframeApi", { timeout: 30_000 }, () => {
  const scripts = () =>
    Array.from(document.head.querySelectorAll("script")).filter((s) => s.getAttribute("src") === "https://www.youtube.com/iframe_api");

  it("counts a player class already present as loaded and adds no script", async () => {
    const { loadYoutubeIframeApi } = await freshModule();
    const Player = function Player() {};
    win.YT = { Player };
    await expect(loadYoutubeIframeApi()).resolves.toBe(Player);
    expect(scripts()).toHaveLength(0);
  });

  it("adds the script once, shares the wait and calls an earlier ready callback first", async () => {
    const { loadYoutubeIframeApi } = await freshModule();
    const order: string[] = [];
    win.onYouTubeIframeAPIReady = () => order.push("earlier");
    const first = loadYoutubeIframeApi();
    const second = loadYoutubeIframeApi();
    expect(second).toBe(first);
    expect(scripts()).toHaveLength(1);
    expect(scripts()[0].async).toBe(true);

    let settled = false;
    void first.then(() => {
      settled = true;
      order.push("loaded");
    });
    await Promise.resolve();
    expect(settled).toBe(false);

    const Player = function Player() {};
    win.YT = { Player };
    win.onYouTubeIframeAPIReady?.();
    await expect(first).resolves.toBe(Player);
    expect(order).toEqual(["earlier", "loaded"]);
  });

  it("adds no second script when the page already holds one", async () => {
    const existing = document.createElement("script");
    existing.src = "https://www.youtube.com/iframe_api";
    document.head.appendChild(existing);
    const { loadYoutubeIframeApi } = await freshModule();
    void loadYoutubeIframeApi();
    expect(scripts()).toHaveLength(1);
  });
});
