// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { dropKeptJob, keepJob, KEPT_JOBS_KEY, keptJobs } from "./keptJobs";

const publish = (job: string, fields: Record<string, string> = {}) => ({ kind: "publish", job, session: "s1", clip: "folder:clip_01", account: "main", ...fields });
const stored = (value: unknown) => window.localStorage.setItem(KEPT_JOBS_KEY, typeof value === "string" ? value : JSON.stringify(value));

describe("the jobs a page keeps for a reload are read back as anything from outside is", () => {
  beforeEach(() => window.localStorage.clear());

  it.each<[string, unknown, string[]]>([
    ["nothing stored", null, []],
    ["what was kept", { jobs: [publish("job-1"), publish("job-2")] }, ["job-1", "job-2"]],
    ["no JSON", "{jobs:", []],
    ["JSON of another shape", ["job-1"], []],
    ["a list that is no list", { jobs: { 0: publish("job-1") } }, []],
    ["more text than a handful of jobs takes", { jobs: [publish("job-1", { note: "x".repeat(200) })], pad: "x".repeat(9_000) }, []],
    ["an entry that is no object", { jobs: ["job-1", null, publish("job-2")] }, ["job-2"]],
    ["a member that is no text", { jobs: [{ ...publish("job-1"), session: 7 }, publish("job-2")] }, ["job-2"]],
    ["a member too long to be ours", { jobs: [publish("job-1", { session: "s".repeat(257) }), publish("job-2")] }, ["job-2"]],
    ["an entry with too many members", { jobs: [publish("job-1", Object.fromEntries("abcdefgh".split("").map((key) => [key, key]))), publish("job-2")] }, ["job-2"]],
    ["an id that would name another path", { jobs: [publish("../config"), publish("a/b"), publish("j?x=1"), publish(".."), publish("job-2")] }, ["job-2"]],
    ["an entry without a kind or an id", { jobs: [{ job: "job-1" }, { kind: "publish" }, publish("job-2")] }, ["job-2"]],
    ["one job twice", { jobs: [publish("job-1"), publish("job-1", { account: "other" })] }, ["job-1"]],
    ["more jobs than are ever kept", { jobs: Array.from({ length: 12 }, (_, at) => publish(`job-${at}`)) }, Array.from({ length: 8 }, (_, at) => `job-${at}`)],
  ])("%s", (_name, value, jobs) => {
    if (value !== null) stored(value);
    expect(keptJobs("publish").map((entry) => entry.job)).toEqual(jobs);
  });

  it("keeps each job once, the newest when there are too many, drops what it is told to, and leaves nothing behind", () => {
    stored("not json at all");
    for (let at = 0; at < 10; at += 1) keepJob(publish(`job-${at}`));
    keepJob(publish("job-9", { account: "beta" }));
    keepJob(publish("bad/id"));
    const kept = keptJobs("publish");
    expect(kept.map((entry) => entry.job)).toEqual(["job-2", "job-3", "job-4", "job-5", "job-6", "job-7", "job-8", "job-9"]);
    expect(kept[7]).toMatchObject({ account: "beta" });
    expect(keptJobs("account")).toEqual([]);
    for (const entry of kept) dropKeptJob(entry.job);
    expect(window.localStorage.getItem(KEPT_JOBS_KEY)).toBeNull();
  });
});
