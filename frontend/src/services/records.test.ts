import { describe, expect, it } from "vitest";
import {
  captionsAvailable,
  effectiveCaptionOverride,
  formatUpdateSize,
  isYoutubeAccountsResponse,
  jobPercent,
  matchClipProgress,
  sessionIdFromDir,
  trustSetting,
  type Highlight,
  type SessionClip,
  type SessionSummary,
} from "./records";

describe("records", () => {
  it.each([
    ["/data/sessions/abc", "abc"],
    ["C:\\Users\\me\\sessions\\abc\\", "abc"],
    ["C:\\Users\\me/sessions/abc//", "abc"],
    ["abc", "abc"],
  ])("session id of %s", (dir, id) => {
    expect(sessionIdFromDir(dir)).toBe(id);
  });

  it.each([
    [undefined, 0],
    [null, 0],
    [0.456, 46],
    [1.7, 100],
    [-0.2, 0],
  ])("percent of progress %s", (progress, percent) => {
    expect(jobPercent({ progress })).toBe(percent);
  });

  it("matches a clip by folder, then by the output's parent folder", () => {
    const clips = [
      { index: 1, video_url: "/a", clip_folder: "clip_01" },
      { index: 2, video_url: "/b", clip_folder: "clip_02" },
    ] as SessionClip[];
    const base = { clip_id: "x", clip_index: 1 };
    expect(matchClipProgress({ ...base, clip_folder: "clip_02" }, clips)?.index).toBe(2);
    expect(matchClipProgress({ ...base, output_path: "out/clip_01/final.mp4" }, clips)?.index).toBe(1);
    expect(matchClipProgress({ ...base, output_path: "final.mp4" }, clips)).toBeUndefined();
  });

  it("reads the optional members with their defaults", () => {
    expect(captionsAvailable({})).toBe(true);
    expect(captionsAvailable({ caption_available: false })).toBe(false);
    expect([null, true, false].map(trustSetting)).toEqual(["inherit", "on", "off"]);
  });

  it("drops a caption override whose bounds differ from the highlight's", () => {
    const words = [{ word: "hi", start: 1, end: 1.5 }];
    const highlight: Highlight = {
      start_time: "00:00:01,000",
      end_time: "00:00:05,000",
      title: "t",
      caption_words_override: { start_time: "00:00:01,000", end_time: "00:00:05,000", words },
    };
    expect(effectiveCaptionOverride(highlight)).not.toBeNull();
    expect(effectiveCaptionOverride({ ...highlight, end_time: "00:00:06,000" })).toBeNull();
  });

  it.each([
    [{ accounts: [] }, true],
    [{ accounts: {} }, false],
    [[], false],
    [null, false],
    ["x", false],
  ])("stored accounts value %j counts: %s", (value, counts) => {
    expect(isYoutubeAccountsResponse(value)).toBe(counts);
  });

  it("keeps members it does not know through a round trip", () => {
    const text = '{"id":"s1","title":"T","future_member":{"kept":true}}';
    const summary = JSON.parse(text) as SessionSummary;
    expect(JSON.parse(JSON.stringify(summary))).toEqual(JSON.parse(text));
  });
});

describe("formatUpdateSize", () => {
  it.each<[number | null | undefined, string]>([
    [null, ""],
    [undefined, ""],
    [Number.NaN, ""],
    [0, "0.0 MB"],
    [5 * 1024 * 1024, "5.0 MB"],
    [1024 ** 3 - 1, "1024.0 MB"],
    [1024 ** 3, "1.00 GB"],
    [2.5 * 1024 ** 3, "2.50 GB"],
  ])("%s bytes read %j", (bytes, text) => {
    expect(formatUpdateSize(bytes)).toBe(text);
  });
});
