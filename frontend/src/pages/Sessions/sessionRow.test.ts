import { describe, expect, it } from "vitest";
import type { SessionSummary } from "../../services/records";
import { ODD_VALUES, UNREAD_TRACES } from "../../test/oddValues";
import { sessionRow, sessionRows, statusLine } from "./sessionRow";

describe("the session status line", () => {
  it.each<[Partial<SessionSummary>, string]>([
    [{ status: "rendered", clips_processed: 2, clips_total: 5 }, "rendered · 2/5"],
    [{ status: "rendered", clips_processed: 3, clips_total: 0 }, "rendered · 3"],
    [{ status: "analysed", clips_processed: 0, clips_total: 0 }, "analysed"],
    [{ status: "analysed" }, "analysed"],
    [{ clips_processed: 0, clips_total: 4 }, "unknown · 0/4"],
    [{ status: "", clips_total: 2, clips_processed: 2 }, "unknown · 2/2"],
    [{ status: null }, "unknown"],
    [{ status: "partial", clips_processed: "2" as unknown as number, clips_total: 5 }, "partial · 2/5"],
    [{ status: "partial", clips_processed: -3, clips_total: 5 }, "partial · -/5"],
    [{ status: "partial", clips_processed: 2, clips_total: { n: 5 } as unknown as number }, "partial · 2/-"],
    [{ status: "partial", clips_processed: [2] as unknown as number }, "partial · -"],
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
    ["an object for a title shows the id", { title: {} as unknown as string }, { title: "s-1" }],
    ["an object for a status reads unknown", { status: { state: "x" } as unknown as string }, { statusLine: "unknown" }],
    ["a list for a last job status shows no logs", { last_job_status: ["error"] as unknown as string }, { hasLogs: false }],
  ])("%s", (_name, fields, expected) => {
    expect(sessionRow({ ...base, ...fields })).toMatchObject(expected);
  });
});

describe("the rows of a sessions answer", () => {
  it.each<[string, unknown, string[] | null]>([
    ["a list of sessions", { sessions: [{ id: "a" }, { id: "b", title: "B" }] }, ["a", "B"]],
    ["a null entry is left out", { sessions: [null, { id: "a" }] }, ["a"]],
    ["entries that are not objects are left out", { sessions: ["a", 3, [{ id: "x" }], { id: "b" }] }, ["b"]],
    ["an entry without an id is left out", { sessions: [{ title: "No id" }, { id: {} }, { id: "c" }] }, ["c"]],
    ["a number id is text", { sessions: [{ id: 7 }] }, ["7"]],
    ["an object for the list", { sessions: { a: { id: "a" } } }, null],
    ["no list", {}, null],
    ["no object", null, null],
  ])("%s", (_name, answer, titles) => {
    expect(sessionRows(answer)?.map((row) => row.title) ?? null).toEqual(titles);
  });
});

// Each member of a summary the row reads, tried with each odd value: the row
// never draws a value it did not read, and offers a resume only for a count
// that reads above 0.
describe("a session summary with values of other kinds", () => {
  const summary = { id: "s1", title: "T", status: "partial", clips_processed: 1, clips_total: 2, resumable: true, resumable_clips: 1, last_job_status: "error" };
  const members = ["id", "title", "status", "clips_processed", "clips_total", "resumable", "resumable_clips", "last_job_status"] as const;
  const cases = members.flatMap((member) => ODD_VALUES.map(([name, value]) => [member, name, value] as const));
  it.each(cases)("%s as %s", (member, _name, value) => {
    const rows = sessionRows({ sessions: [{ ...summary, [member]: value }] }) ?? [];
    if (member === "id" && (value === null || typeof value === "object")) {
      expect(rows).toEqual([]);
      return;
    }
    const [row] = rows;
    expect(`${row.title} ${row.statusLine}`).not.toMatch(UNREAD_TRACES);
    if (member === "resumable_clips") expect(row.resumable).toBe(value === 7 || value === "7");
    if (member === "resumable") expect(row.resumable).toBe(false);
  });
});
