import { describe, expect, it } from "vitest";
import type { TimeRange } from "../../services/records";
import {
  addMoment,
  clampClipCount,
  clipFormStep,
  countWhileTyping,
  duplicateMoment,
  fitRanges,
  initialClipForm,
  missingListText,
  missingTools,
  moveMoment,
  reachedStop,
  readiness,
  readyToolCount,
  removeMoment,
  shownRanges,
  startRequest,
  type ClipFormStep,
  type ReadinessInput,
  type ToolStatuses,
} from "./homeRules";
import { boundFromSeconds, endSlider, overviewBlocks, startSlider } from "./momentSliders";

const range = (start_time: string, end_time: string): TimeRange => ({ start_time, end_time });
const tools = (missing: string[] = []): ToolStatuses =>
  Object.fromEntries(
    ["ffmpeg", "ffmpeg_remote", "ffprobe", "h264_encoder", "aac_encoder", "deno", "yt_dlp"].map((name) => [
      name,
      { installed: !missing.includes(name) },
    ]),
  );

describe("missing tools and their list text", () => {
  it.each([
    ["all installed", tools(), []],
    ["answer order does not matter", { deno: { installed: false }, ffmpeg_remote: { installed: false } }, ["ffmpeg_remote", "deno"]],
    ["a required tool absent from the answer is not counted", { ffmpeg: { installed: true } }, []],
    ["a tool that is not required is not counted", { whisper: { installed: false }, yt_dlp: { installed: false } }, ["yt_dlp"]],
    ["no answer", null, []],
  ])("%s", (_name, statuses, names) => {
    expect(missingTools(statuses as ToolStatuses | null)).toEqual(names);
  });

  it.each([
    [[], ""],
    [["deno"], "deno"],
    [["ffmpeg_remote", "deno"], "ffmpeg_remote, and deno"],
    [["ffmpeg", "ffprobe", "deno"], "ffmpeg, ffprobe, and deno"],
  ])("%j reads %j", (names, text) => {
    expect(missingListText(names, "and")).toBe(text);
  });

  it.each([
    ["no answer", null, { ready: 0, total: 4 }],
    ["empty answer", {}, { ready: 0, total: 4 }],
    ["two of seven missing", tools(["deno", "ffprobe"]), { ready: 5, total: 7 }],
  ])("the card counts %s", (_name, statuses, count) => {
    expect(readyToolCount(statuses as ToolStatuses | null)).toEqual(count);
  });
});

describe("the readiness line", () => {
  const base: ReadinessInput = {
    address: "https://youtu.be/abc",
    mode: "ai",
    statuses: tools(),
    toolsLoading: false,
    submitting: false,
    clipCount: 2,
    ranges: [range("0:10", "0:20"), range("1:00", "1:30")],
    moments: [range("0:00", "0:05"), range("1:00", "1:30")],
  };
  it.each<[string, Partial<ReadinessInput>, string, boolean, Record<string, unknown>?]>([
    ["empty address", { address: "  " }, "ui.enterAValidYoutubeUrlToContinue", false],
    ["other site", { address: "https://example.com/v" }, "home.pasteVideoSiteLink", false],
    ["tools loading", { toolsLoading: true, statuses: null }, "home.checkingLocalTools", false],
    ["tools failed", { statuses: null }, "home.backendStatusUnavailable", false],
    ["tools missing", { statuses: tools(["deno"]) }, "home.installMissing", false],
    ["missing before an invalid manual list", { mode: "manual", statuses: tools(["deno"]), ranges: [] }, "home.installMissing", false],
    ["manual, one range empty", { mode: "manual", ranges: [range("0:10", "0:20"), range("", "")] }, "home.fillAllRanges", false, { count: 2 }],
    ["manual, end before start", { mode: "manual", ranges: [range("0:10", "0:20"), range("2:00", "1:00")] }, "home.fillAllRanges", false, { count: 2 }],
    ["manual, list shorter than the count", { mode: "manual", clipCount: 3 }, "home.fillAllRanges", false, { count: 3 }],
    ["gaming, a moment open", { mode: "gaming_compilation", moments: [range("0:00", "")] }, "home.fillEveryMoment", false],
    ["gaming, no moment", { mode: "gaming_compilation", moments: [] }, "home.fillEveryMoment", false],
    ["submitting, AI", { submitting: true }, "home.analyzingHighlights", false],
    ["submitting, manual", { mode: "manual", submitting: true }, "home.preparingManualClips", false],
    ["submitting, gaming", { mode: "gaming_compilation", submitting: true }, "home.trimmingMoments", false],
    ["ready, AI", {}, "ui.readyForAiAnalysis", true],
    ["ready, manual", { mode: "manual" }, "home.readyForManualClips", true],
    ["ready, AI ignores the manual list", { ranges: [] }, "ui.readyForAiAnalysis", true],
    ["ready, two moments", { mode: "gaming_compilation" }, "home.readyToMergeMany", true, { count: 2, total: "0:35" }],
    ["ready, one moment", { mode: "gaming_compilation", moments: [range("0:00", "1:02:03")] }, "home.readyToMergeOne", true, { count: 1, total: "1:02:03" }],
  ])("%s", (_name, change, key, ready, values) => {
    const line = readiness({ ...base, ...change });
    expect(line.key).toBe(key);
    expect(line.ready).toBe(ready);
    if (values) expect(line.values).toEqual(values);
  });
});

describe("clip count and the manual list", () => {
  it.each([
    ["3", 3],
    ["12", 10],
    ["10", 10],
    ["", 1],
    ["0", 1],
    ["-4", 1],
    ["2.7", 2],
    ["abc", 1],
  ])("typing %j gives %i", (text, count) => {
    expect(clampClipCount(text)).toBe(count);
  });

  it.each([
    ["", 5, 5],
    ["  ", 7, 7],
    ["3", 5, 3],
    ["13", 5, 10],
    ["0", 5, 1],
  ])("typing %j over a count of %i counts %i until the field is left", (text, current, count) => {
    expect(countWhileTyping(text, current)).toBe(count);
  });

  it("keeps entries at their positions when cut and pads with empty ones when grown", () => {
    const five = [range("1", "2"), range("3", "4"), range("5", "6"), range("7", "8"), range("9", "10")];
    const three = fitRanges(five, 3);
    expect(three).toEqual(five.slice(0, 3));
    expect(fitRanges(three, 5)).toEqual([...five.slice(0, 3), range("", ""), range("", "")]);
    expect(fitRanges(five, 5)).toEqual(five);
  });

  describe("typing the count keeps the typed ranges", () => {
    const filled = [range("0:10", "0:20"), range("1:00", "1:30"), range("2:00", "2:30")];
    const empty = range("", "");
    const type = (text: string): ClipFormStep => ({ kind: "typeCount", text });
    const leave: ClipFormStep = { kind: "leaveCount" };
    const edit = (index: number, start: string): ClipFormStep => ({ kind: "editRange", index, range: range(start, "9:00") });
    // Three ranges filled in the five the page starts with.
    const start = filled.reduce((form, entry, index) => clipFormStep(form, { kind: "editRange", index, range: entry }), initialClipForm());
    it.each<[string, ClipFormStep[], number, string | null, TimeRange[]]>([
      ["1 on the way to 10 hides the rest, 10 brings it back", [type("1"), type("10")], 10, "10", [...filled, ...Array(7).fill(empty)]],
      ["a shrunk count shows its entries only", [type("2")], 2, "2", filled.slice(0, 2)],
      ["an emptied field keeps the count", [type("")], 5, "", [...filled, empty, empty]],
      ["leaving settles the count and the list", [type("2"), leave, type("4")], 4, "4", [...filled.slice(0, 2), empty, empty]],
      ["leaving an emptied field counts 1", [type(""), leave], 1, null, filled.slice(0, 1)],
      ["leaving a count past 10 gives 10", [type("12"), leave], 10, null, [...filled, ...Array(7).fill(empty)]],
      ["an entry edited past the kept list is added", [type("10"), edit(8, "8:00"), type("9")], 9, "9", [...filled, ...Array(5).fill(empty), range("8:00", "9:00")]],
      ["a hidden entry cannot be edited", [type("1"), edit(2, "8:00"), type("3")], 3, "3", filled],
    ])("%s", (_name, steps, count, countText, shown) => {
      const form = steps.reduce(clipFormStep, start);
      expect(form.count).toBe(count);
      expect(form.countText).toBe(countText);
      expect(shownRanges(form)).toEqual(shown);
    });
  });
});

describe("start requests", () => {
  const form = {
    address: "  https://www.youtube.com/watch?v=abc \n",
    clipCount: 3,
    clipDuration: "50-80",
    subtitleLang: "en",
    ranges: [range("00:00:10", "0:20"), range("bad", "")],
    moments: [range("1:00", "1:10"), range("0:05", "0:07")],
  };
  it.each([
    ["ai", { url: "https://www.youtube.com/watch?v=abc", num_clips: 3, subtitle_lang: "en", clip_duration: "50-80" }],
    ["manual", { url: "https://www.youtube.com/watch?v=abc", ranges: form.ranges, subtitle_lang: "en" }],
    ["gaming_compilation", { url: "https://www.youtube.com/watch?v=abc", moments: form.moments, transition_duration_sec: 0.25 }],
  ] as const)("%s sends the trimmed address and exactly its fields", (mode, body) => {
    const request = startRequest({ ...form, mode });
    expect(request.kind).toBe(mode);
    expect(JSON.stringify(request.body)).toBe(JSON.stringify(body));
  });
});

describe("moment operations", () => {
  const a = range("0:01", "0:02");
  const b = range("0:03", "0:04");
  const c = range("0:05", "0:06");
  const hundred = Array.from({ length: 100 }, () => range("0:01", "0:02"));
  it.each([
    ["duplicate puts the copy right after", duplicateMoment([a, b, c], 1), [a, b, b, c]],
    ["duplicate at 100 does nothing", duplicateMoment(hundred, 0).length, 100],
    ["move up", moveMoment([a, b, c], 2, -1), [a, c, b]],
    ["move down", moveMoment([a, b, c], 0, 1), [b, a, c]],
    ["move the first up does nothing", moveMoment([a, b], 0, -1), [a, b]],
    ["move the last down does nothing", moveMoment([a, b], 1, 1), [a, b]],
    ["remove", removeMoment([a, b, c], 1), [a, c]],
    ["remove the only moment does nothing", removeMoment([a], 0), [a]],
    ["add appends an empty moment", addMoment([a]), [a, range("", "")]],
    ["add at 100 does nothing", addMoment(hundred).length, 100],
  ])("%s", (_name, actual, expected) => {
    expect(actual).toEqual(expected);
  });

  it("a duplicate is a copy, not the same entry", () => {
    const list = duplicateMoment([a], 0);
    expect(list[1]).not.toBe(list[0]);
  });
});

describe("sliders and playhead bounds", () => {
  it.each([
    ["both set", range("0:10", "0:20"), 60, { min: 0, max: 19.9, value: 10 }, { min: 10.1, max: 60, value: 20 }],
    ["end open: the start runs to the duration", range("0:10", ""), 60, { min: 0, max: 59.9, value: 10 }, { min: 10.1, max: 60, value: 60 }],
    ["start open: counts as 0", range("", "0:20"), 60, { min: 0, max: 19.9, value: 0 }, { min: 0.1, max: 60, value: 20 }],
    ["start past the end's limit is held", range("0:30", "0:20"), 60, { min: 0, max: 19.9, value: 19.9 }, { min: 30.1, max: 60, value: 30.1 }],
    ["end at 0 keeps a 0.1 range", range("", "0"), 60, { min: 0, max: 0.1, value: 0 }, { min: 0.1, max: 60, value: 0.1 }],
    ["start near the end of the source", range("59.95", ""), 60, { min: 0, max: 59.9, value: 59.9 }, { min: 60, max: 60, value: 60 }],
    ["end beyond the source is held", range("0:10", "2:00"), 60, { min: 0, max: 119.9, value: 10 }, { min: 10.1, max: 60, value: 60 }],
  ])("%s", (_name, moment, duration, start, end) => {
    const s = startSlider(moment, duration);
    const e = endSlider(moment, duration);
    expect({ min: s.min, max: +s.max.toFixed(6), value: +s.value.toFixed(6) }).toEqual(start);
    expect({ min: +e.min.toFixed(6), max: e.max, value: +e.value.toFixed(6) }).toEqual(end);
  });

  it.each([
    [12.3456, 60, "00:00:12,346"],
    [-3, 60, "00:00:00,000"],
    [75, 60, "00:01:00,000"],
    [75, 0, "00:01:15,000"],
  ])("a bound at %s s of a %s s source is %s", (seconds, duration, text) => {
    expect(boundFromSeconds(seconds, duration)).toBe(text);
  });

  it.each([
    [9.94, 10, false],
    [9.95, 10, true],
    [12, 10, true],
    [12, null, false],
  ])("at %s s with the stop point %s the preview stops: %s", (time, stop, stops) => {
    expect(reachedStop(time, stop)).toBe(stops);
  });

  it("places valid moments on the overview and skips the rest", () => {
    expect(overviewBlocks([range("0:30", "1:00"), range("", ""), range("1:59", "1:59.5"), range("3:00", "3:10")], 120)).toEqual([
      { index: 0, left: 25, width: 25 },
      { index: 2, left: (119 / 120) * 100, width: 0.8 },
      { index: 3, left: 100, width: (10 / 120) * 100 },
    ]);
    expect(overviewBlocks([range("0:30", "1:00")], 0)).toEqual([]);
  });
});
