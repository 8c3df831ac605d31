import { describe, expect, it } from "vitest";
import { ODD_VALUES } from "../test/oddValues";
import { idOf } from "./readers";
import {
  captionsAvailable,
  effectiveCaptionOverride,
  formatUpdateSize,
  isYoutubeAccountsResponse,
  jobPercent,
  matchClipProgress,
  readJob,
  sessionIdFromDir,
  startedJobId,
  trustSetting,
  type Highlight,
  type Job,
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

// Every member of a job answer, tried with each odd value: the job still
// reads (or is refused as a whole for want of an id or a status), its listed
// members read as their kind or as missing, and members it does not list stay.
describe("a job answer with values of other kinds", () => {
  const job = {
    id: "j1",
    kind: "process_clips",
    status: "running",
    stage: "render",
    progress: 0.5,
    message: "m",
    elapsed_seconds: 12,
    session_dir: "/s/a",
    detail: { current: 1, total: 2, attempt: 1, attempt_total: 3, queue_position: 0, clips: [{ clip_id: "c", clip_index: 1, title: "t" }] },
    extra: { kept: true },
  };
  const members = ["id", "kind", "status", "stage", "progress", "message", "elapsed_seconds", "session_dir", "detail"] as const;
  const detailMembers = ["current", "total", "attempt", "attempt_total", "queue_position"] as const;
  const cases = [
    ...members.flatMap((member) => ODD_VALUES.map(([name, value]) => [member, name, { ...job, [member]: value }] as const)),
    ...detailMembers.flatMap((member) => ODD_VALUES.map(([name, value]) => [`detail.${member}`, name, { ...job, detail: { ...job.detail, [member]: value } }] as const)),
  ];
  const kindOf = (value: unknown) => (value === undefined ? "missing" : typeof value);
  it.each(cases)("%s as %s", (_member, _name, answer) => {
    const read = readJob(answer);
    if (read === null) {
      expect(idOf(answer.id) === undefined || typeof answer.status !== "string").toBe(true);
      return;
    }
    expect(typeof read.id).toBe("string");
    for (const member of ["kind", "status"] as const) expect(typeof read[member]).toBe("string");
    for (const member of ["stage", "message", "session_dir"] as const) expect(["string", "missing"]).toContain(kindOf(read[member]));
    for (const member of ["progress", "elapsed_seconds"] as const) expect(["number", "missing"]).toContain(kindOf(read[member]));
    for (const member of detailMembers) {
      const count = read.detail?.[member];
      expect(count === undefined || (Number.isInteger(count) && (count as number) >= 0)).toBe(true);
    }
    expect(read.extra).toEqual({ kept: true });
  });

  it.each<[string, Record<string, unknown>, Partial<Job>]>([
    ["an id written as a number", { id: 42 }, { id: "42" }],
    ["progress as numeric text", { progress: "0.5" }, { progress: 0.5 }],
    ["a counter as numeric text", { detail: { current: "3", total: "7" } }, { detail: { current: 3, total: 7 } }],
    ["a negative counter is unknown", { detail: { current: -3, total: 7 } }, { detail: { current: undefined, total: 7 } }],
  ])("%s", (_name, change, expected) => {
    expect(readJob({ id: "j1", status: "running", ...change })).toMatchObject(expected);
  });
});

describe("the id of a started job", () => {
  it.each(ODD_VALUES.map(([name, value], at) => [name, value, ["7", "7", undefined, undefined, undefined, "-3", "not a date", undefined][at]] as const))(
    "an id given as %s",
    (_name, id, read) => {
      expect(startedJobId({ job: { id, status: "queued" } })).toBe(read);
    },
  );

  it.each<[string, unknown]>([
    ["no job", { id: "j1" }],
    ["a job that is text", { job: "j1" }],
    ["a job that is a list", { job: [{ id: "j1" }] }],
    ["no answer", null],
    ["an empty id", { job: { id: "" } }],
  ])("none for %s", (_name, answer) => {
    expect(startedJobId(answer)).toBeUndefined();
  });
});
