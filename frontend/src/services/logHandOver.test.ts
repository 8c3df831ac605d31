import { describe, expect, it } from "vitest";
import { createLogReceiver, createLogSender } from "./logHandOver";

const job = (id: unknown, logs: unknown, extra: Record<string, unknown> = {}) => ({ id, kind: "process_clips", status: "running", logs, ...extra });
const lines = (from: number, count: number) => Array.from({ length: count }, (_, i) => `line ${from + i}`);

// Answers in the order the backend sends them; each step names the lines
// that must cross over for each job (by position in the answer).
const steps: Array<{ what: string; answer: unknown; crossing: Array<number | null> }> = [
  { what: "a first answer hands every log over whole", answer: { jobs: [job("a", lines(1, 3)), job("b", lines(1, 2))] }, crossing: [3, 2] },
  { what: "an unchanged answer hands over no line", answer: { jobs: [job("a", lines(1, 3)), job("b", lines(1, 2))] }, crossing: [0, 0] },
  { what: "a grown log hands over only its new lines", answer: { jobs: [job("a", lines(1, 5)), job("b", lines(1, 2))] }, crossing: [2, 0] },
  { what: "jobs that change places keep their logs", answer: { jobs: [job("b", lines(1, 2)), job("a", lines(1, 5))] }, crossing: [0, 0] },
  { what: "a restarted log comes whole", answer: { jobs: [job("b", ["again"]), job("a", lines(1, 5))] }, crossing: [1, 0] },
  { what: "a log whose early line changed comes whole", answer: { jobs: [job("b", ["again"]), job("a", ["line 0", ...lines(2, 5)])] }, crossing: [0, 6] },
  { what: "a shorter log comes whole", answer: { jobs: [job("b", ["again"]), job("a", ["line 0"])] }, crossing: [0, 1] },
  {
    what: "a second job with a taken id comes whole every time",
    answer: { jobs: [job("b", ["again"]), job("b", ["other", "lines"]), job(7, [1, { at: 2 }])] },
    crossing: [0, 2, 2],
  },
  {
    what: "the same again: the taken id still comes whole, a numeric id is kept",
    answer: { jobs: [job("b", ["again"]), job("b", ["other", "lines"]), job(7, [1, { at: 2 }, null])] },
    crossing: [0, 2, 1],
  },
  { what: "a job without an id or a list of lines is left as it is", answer: { jobs: [job(undefined, ["x"]), job("c", "not a list"), "odd", null] }, crossing: [1, null, null, null] },
  { what: "a job that left and comes back comes whole", answer: { jobs: [job("a", ["line 0"])] }, crossing: [1] },
  { what: "an answer without a list passes as it is", answer: { error: "busy" }, crossing: [] },
  { what: "after that, every log comes whole", answer: { jobs: [job("a", ["line 0"])] }, crossing: [1] },
];

describe("handing logs over from the reader to the page", () => {
  it("rebuilds every answer and sends each line once", () => {
    const sender = createLogSender();
    const receiver = createLogReceiver();
    let before: unknown = null;
    for (const step of steps) {
      // The reader's copy of the answer crosses as a structured clone does.
      const handed = structuredClone(sender.split(structuredClone(step.answer)));
      const crossing = step.crossing.map((_, index) => handed.logs.find((part) => part.index === index)?.lines.length ?? null);
      expect(crossing, step.what).toEqual(step.crossing);
      const joined = receiver.join(handed);
      expect(joined, step.what).toEqual(step.answer);
      // An unchanged log is the very list the page held, so nothing redraws it.
      for (const part of handed.logs) {
        if (part.from === 0 || part.lines.length > 0) continue;
        const logsOf = (answer: unknown) =>
          (answer as { jobs: Array<{ id: unknown; logs: unknown }> }).jobs.find((shown) => String(shown.id) === part.key)?.logs;
        expect(logsOf(joined), step.what).toBe(logsOf(before));
      }
      before = joined;
    }
  });

  it("refuses a part that builds on lines the page does not hold", () => {
    const sender = createLogSender();
    sender.split({ jobs: [job("a", lines(1, 3))] });
    // The page never saw that first answer (the two sides lost step).
    const receiver = createLogReceiver();
    expect(receiver.join(sender.split({ jobs: [job("a", lines(1, 4))] }))).toBeNull();
    // Once both forget, the whole log comes again and the page rebuilds it.
    sender.forget();
    receiver.forget();
    expect(receiver.join(sender.split({ jobs: [job("a", lines(1, 4))] }))).toEqual({ jobs: [job("a", lines(1, 4))] });
  });

  it.each([
    ["a part for a job that is not there", { answer: { jobs: [] }, logs: [{ index: 0, key: null, from: 0, lines: [] }] }],
    ["a part whose lines are not a list", { answer: { jobs: [{ id: "a" }] }, logs: [{ index: 0, key: "a", from: 0, lines: "x" }] }],
    ["a part that keeps a negative count", { answer: { jobs: [{ id: "a" }] }, logs: [{ index: 0, key: "a", from: -1, lines: [] }] }],
    ["parts for an answer without jobs", { answer: null, logs: [{ index: 0, key: "a", from: 0, lines: [] }] }],
  ])("refuses %s", (_, handed) => {
    expect(createLogReceiver().join(handed as never)).toBeNull();
  });
});
