import { describe, expect, it } from "vitest";
import type { SessionSummary } from "../../services/records";
import { sessionRow, statusLine } from "./sessionRow";

describe("the session status line", () => {
  it.each<[Partial<SessionSummary>, string]>([
    [{ status: "rendered", clips_processed: 2, clips_total: 5 }, "rendered · 2/5"],
    [{ status: "rendered", clips_processed: 3, clips_total: 0 }, "rendered · 3"],
    [{ status: "analysed", clips_processed: 0, clips_total: 0 }, "analysed"],
    [{ status: "analysed" }, "analysed"],
    [{ clips_processed: 0, clips_total: 4 }, "unknown · 0/4"],
    [{ status: "", clips_total: 2, clips_processed: 2 }, "unknown · 2/2"],
    [{ status: null }, "unknown"],
    [{ status: "partial", clips_processed: "2" as unknown as number, clips_total: 5 }, "partial · 0/5"],
  ])("%j reads %s", (summary, expected) => {
    expect(statusLine(summary)).toBe(expected);
  });
});

describe("a session row", () => {
  const base: SessionSummary = { id: "s-1" };
  it.each<[string, Partial<SessionSummary>, Partial<ReturnType<typeof sessionRow>>]>([
    ["a title", { title: "Podcast 12" }, { id: "s-1", title: "Podcast 12" }],
    ["no title shows the id", { title: null }, { title: "s-1" }],
    ["an empty title shows the id", { title: "" }, { title: "s-1" }],
    ["resumable clips left", { resumable: true, resumable_clips: 2 }, { resumable: true }],
    ["resumable without clips left", { resumable: true, resumable_clips: 0 }, { resumable: false }],
    ["clips left but not resumable", { resumable: false, resumable_clips: 2 }, { resumable: false }],
    ["a last job status", { last_job_status: "error" }, { hasLogs: true }],
    ["an empty last job status", { last_job_status: "" }, { hasLogs: false }],
    ["no last job", {}, { hasLogs: false, resumable: false }],
  ])("%s", (_name, fields, expected) => {
    expect(sessionRow({ ...base, ...fields })).toMatchObject(expected);
  });
});
