// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { translate } from "../../i18n/translations";
import type { Job, JobClipProgress, SessionClip } from "../../services/records";
import {
  canResume,
  clipRowLook,
  counterText,
  currentStageIndex,
  formatElapsed,
  messageText,
  previewFor,
  queuePillText,
  sessionIdOf,
  stageStates,
  stagesFor,
  wantsSessionClips,
  workflowLabel,
} from "./jobView";

const t = (key: string, values?: Record<string, string | number>) => translate("en", key, values);
const job = (fields: Partial<Job>): Job => ({ id: "job-1", kind: "find_highlights", status: "running", ...fields });
const row = (fields: Partial<JobClipProgress>): JobClipProgress => ({ clip_id: "c1", clip_index: 1, ...fields });

describe("stage states by kind, stage and status", () => {
  const cases: Array<[string, Job | null, string[]]> = [
    ["no job yet: the first default stage is active", null, ["active", "waiting", "waiting"]],
    ["running analysis", job({ stage: "analysis" }), ["done", "done", "active"]],
    ["an unknown stage marks the first stage", job({ stage: "warming" }), ["active", "waiting", "waiting"]],
    ["no stage at all", job({ stage: null }), ["active", "waiting", "waiting"]],
    ["stage complete marks every stage done", job({ stage: "complete", status: "running" }), ["done", "done", "done"]],
    ["status complete marks every stage done", job({ stage: "prepare", status: "complete" }), ["done", "done", "done"]],
    ["failed at the second stage", job({ stage: "subtitle", status: "error" }), ["done", "waiting", "waiting"]],
    ["cancelled at the first stage", job({ stage: "prepare", status: "cancelled" }), ["waiting", "waiting", "waiting"]],
    ["manual second stage", job({ kind: "manual_highlights", stage: "subtitle" }), ["done", "active"]],
    ["manual ignores the analysis stage", job({ kind: "manual_highlights", stage: "analysis" }), ["active", "waiting"]],
    ["gaming merge", job({ kind: "gaming_compilation", stage: "merge" }), ["done", "done", "done", "active"]],
    ["gaming download queued", job({ kind: "gaming_compilation", stage: "download", status: "queued" }), ["done", "active", "waiting", "waiting"]],
    ["a render's captions stage", job({ kind: "process_clips", stage: "subtitle" }), ["done", "active", "waiting"]],
    ["a render while it renders", job({ kind: "process_clips", stage: "render" }), ["done", "done", "active"]],
  ];
  it.each(cases)("%s", (_name, given, expected) => {
    expect(stageStates(given)).toEqual(expected);
  });

  it("names the stages of each kind", () => {
    expect(stagesFor("gaming_compilation").map((stage) => stage.label)).toEqual([
      "Prepare compilation",
      "Download selected moments",
      "Precise trim + fade",
      "Merge compilation",
    ]);
    expect(stagesFor("manual_highlights").map((stage) => stage.label)).toEqual(["Validate timestamps", "Optional subtitle scan"]);
    expect(stagesFor("process_clips").map((stage) => stage.label)).toEqual(["Prepare source", "Subtitle extraction", "Render clips"]);
    expect(stagesFor("something_new").map((stage) => stage.key)).toEqual(["prepare", "subtitle", "analysis"]);
    expect(currentStageIndex(job({ kind: "gaming_compilation", stage: "complete" }))).toBe(4);
  });
});

describe("elapsed time", () => {
  it.each([
    [undefined, "0:00"],
    [null, "0:00"],
    [0, "0:00"],
    [9.99, "0:09"],
    [125.7, "2:05"],
    [3700, "61:40"],
    [-5, "0:00"],
    [Number.NaN, "0:00"],
    ["90", "0:00"],
  ])("%s seconds read %s", (seconds, expected) => {
    expect(formatElapsed(seconds)).toBe(expected);
  });
});

describe("counters", () => {
  it.each([
    [2, 5, "2/5"],
    [0, 5, "n/a"],
    [undefined, 5, "n/a"],
    [3, 0, "n/a"],
    [3, null, "n/a"],
  ])("%s of %s reads %s", (value, total, expected) => {
    expect(counterText(value, total)).toBe(expected);
  });
});

describe("facts of the status card", () => {
  it.each([
    ["gaming_compilation", "Manual gaming compilation"],
    ["process_clips", "Clip rendering"],
    ["manual_highlights", "Manual clip setup"],
    ["find_highlights", "Highlight discovery"],
    [undefined, "Highlight discovery"],
  ])("the workflow of %s is %s", (kind, expected) => {
    expect(workflowLabel(kind, t)).toBe(expected);
  });

  it.each<[Partial<Job> | null, string]>([
    [{ status: "error", message: "x" }, "Job failed:"],
    [{ status: "cancelled" }, "Job cancelled."],
    [{ status: "complete" }, "Finished."],
    [{ status: "running", message: "Rendering clip 2" }, "Rendering clip 2"],
    [{ status: "running", message: "" }, "Loading job status"],
    [null, "Loading job status"],
  ])("the message of %j is %s", (fields, expected) => {
    expect(messageText(fields ? job(fields) : null, t)).toBe(expected);
  });

  it.each<[Partial<Job>, number, string]>([
    [{ status: "queued", detail: { queue_position: 3 } }, 2, "#2 · Queued (#3)"],
    [{ status: "queued", detail: { queue_position: 0 }, progress: 0 }, 2, "#2 · 0%"],
    [{ status: "running", detail: { queue_position: 3 }, progress: 0.426 }, 1, "#1 · 43%"],
  ])("queue pill of %j at %s", (fields, position, expected) => {
    expect(queuePillText(job(fields), position, t)).toBe(expected);
  });
});

describe("session of a job", () => {
  it.each<[Partial<Job>, string | null]>([
    [{ result: { session_dir: "/data/sessions/s-1" }, session_dir: "/data/sessions/other" }, "s-1"],
    [{ session_dir: "C:\\Users\\me\\sessions\\s-2\\" }, "s-2"],
    [{ result: { session_dir: "" }, session_dir: "out/s-3" }, "s-3"],
    [{ session_dir: "/" }, null],
    [{}, null],
  ])("%j has session %s", (fields, expected) => {
    expect(sessionIdOf(job(fields))).toBe(expected);
  });
});

describe("resume and previews of a render", () => {
  const render = (fields: Partial<Job>) => job({ kind: "process_clips", session_dir: "/s/abc", ...fields });
  const done = row({ render_status: "completed" });
  const pending = row({ clip_id: "c2", clip_index: 2, render_status: "pending" });
  const cases: Array<[string, Job, boolean]> = [
    ["cancelled with unfinished clips", render({ status: "cancelled", detail: { clips: [done, pending] } }), true],
    ["cancelled with every clip done", render({ status: "cancelled", detail: { clips: [done] } }), false],
    ["cancelled without clip rows", render({ status: "cancelled" }), true],
    ["failed with unfinished clips", render({ status: "error", detail: { clips: [pending] } }), true],
    ["still running", render({ status: "running", detail: { clips: [pending] } }), false],
    ["without a session", render({ status: "cancelled", session_dir: null }), false],
    ["a cancelled compilation", render({ kind: "gaming_compilation", status: "cancelled" }), false],
  ];
  it.each(cases)("resume offered: %s", (_name, given, expected) => {
    expect(canResume(given)).toBe(expected);
  });

  it.each<[string, Job, boolean]>([
    ["a running render with a finished clip", render({ detail: { clips: [done, pending] } }), true],
    ["a running render without finished clips", render({ detail: { clips: [pending] } }), false],
    ["a complete render", render({ status: "complete" }), true],
    ["a complete compilation", render({ kind: "gaming_compilation", status: "complete" }), false],
    ["a render without a session", render({ status: "complete", session_dir: null }), false],
  ])("session clips wanted: %s", (_name, given, expected) => {
    expect(wantsSessionClips(given)).toBe(expected);
  });

  const clips: SessionClip[] = [
    { index: 0, video_url: "/media/clip_01.mp4", clip_folder: "clip_01" },
    { index: 1, video_url: "/media/clip_02.mp4", video_fallback_url: "/media/clip_02.webm", clip_folder: "clip_02" },
  ];
  const resolve = (path: string) => `http://backend${path}`;
  it.each<[string, JobClipProgress, ReturnType<typeof previewFor>]>([
    ["by clip folder", row({ title: "Hook", render_status: "completed", clip_folder: "clip_01" }), { title: "Hook", src: "http://backend/media/clip_01.mp4", fallback: null }],
    [
      "by the folder of the output file",
      row({ clip_index: 2, title: "", render_status: "completed", output_path: "out/clip_02/final.mp4" }),
      { title: "Clip 2", src: "http://backend/media/clip_02.mp4", fallback: "http://backend/media/clip_02.webm" },
    ],
    ["an unknown folder", row({ render_status: "completed", clip_folder: "clip_09" }), null],
    ["a row still rendering", row({ render_status: "running", clip_folder: "clip_01" }), null],
  ])("preview %s", (_name, given, expected) => {
    expect(previewFor(given, clips, resolve)).toEqual(expected);
  });

  it.each([
    ["completed", "Done", "Done"],
    ["running", "Rendering", "Active"],
    ["failed", "Failed", "Failed"],
    ["cancelled", "Cancelled", "Stopped"],
    [undefined, "Waiting", "Next"],
  ])("a %s clip row reads %s with badge %s", (status, word, badge) => {
    expect(clipRowLook(status, "Next")).toMatchObject({ word, badge, status: status ?? "pending" });
  });
});
