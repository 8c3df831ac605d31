import { describe, expect, it } from "vitest";
import { createCommands } from "./commands";

// A command whose answer the test hands over when it wants.
function held() {
  let answer!: () => void;
  let refuse!: (error: Error) => void;
  const sent = new Promise<void>((done, fail) => {
    answer = done;
    refuse = fail;
  });
  return { work: () => sent, answer, refuse };
}

describe("commands", () => {
  it.each([
    { case: "a double press on one row", keys: ["open:a", "open:a"], sent: [true, false] },
    { case: "presses on two rows", keys: ["open:a", "open:b"], sent: [true, true] },
    { case: "two commands of one row", keys: ["open:a", "resume:a"], sent: [true, true] },
    { case: "a triple press on a form", keys: ["create-account", "create-account", "create-account"], sent: [true, false, false] },
  ])("$case sends each key's command once while it runs", async ({ keys, sent }) => {
    const commands = createCommands();
    const calls: string[] = [];
    const answers = keys.map(() => held());
    const runs = keys.map((key, at) =>
      commands.run(key, () => {
        calls.push(key);
        return answers[at].work();
      }),
    );
    expect(calls).toEqual(keys.filter((_, at) => sent[at]));
    for (const answer of answers) answer.answer();
    expect(await Promise.all(runs)).toEqual(sent);
  });

  it("keeps each key busy until its own answer, whatever the other keys do", async () => {
    const commands = createCommands();
    const a = held();
    const b = held();
    const runA = commands.run("resume:a", a.work);
    const runB = commands.run("resume:b", b.work);
    expect([commands.isBusy("resume:a"), commands.isBusy("resume:b")]).toEqual([true, true]);
    b.answer();
    await runB;
    expect([commands.isBusy("resume:a"), commands.isBusy("resume:b")]).toEqual([true, false]);
    expect(commands.anyBusy("resume:")).toBe(true);
    expect(await commands.run("resume:a", async () => {})).toBe(false);
    a.answer();
    await runA;
    expect(commands.anyBusy()).toBe(false);
    expect(await commands.run("resume:a", async () => {})).toBe(true);
  });

  it("gives a key back when its command fails, and tells its listeners of every change", async () => {
    const commands = createCommands();
    const seen: number[] = [];
    const stop = commands.subscribe(() => seen.push(commands.version()));
    const a = held();
    const run = commands.run("delete:a", a.work);
    a.refuse(new Error("refused"));
    await expect(run).rejects.toThrow("refused");
    expect(commands.isBusy("delete:a")).toBe(false);
    expect(seen).toEqual([1, 2]);
    stop();
    await commands.run("delete:a", async () => {});
    expect(seen).toEqual([1, 2]);
  });
});
