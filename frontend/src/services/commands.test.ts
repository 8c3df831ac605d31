import { describe, expect, it, vi } from "vitest";
import { MessageError, said } from "../i18n/message";
import { BackendAnswerError, BackendUnreachableError, RequestTimeoutError, UNEXPECTED_RESPONSE_MESSAGE } from "./client";
import { createCommands } from "./commands";
import { aimOf, backendRead, errorLeft, isHeld, isRefusal, leaving, leavingSave, NotSent, onRead, runCommand, whenKnown, type BackendRead } from "./commandRule";
import { forgetLeftErrors, leaveError, leftError } from "./leftErrors";
import { CHECK_AGAIN_MS, checkNow, isChecking } from "./outcomeChecks";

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

// ---- the rule for commands whose answer may be lost ----

// A record of the backend's whose reads the test counts, and can fail.
let records = 0;
function record(value: () => unknown = () => "held") {
  records += 1;
  const reads = { count: 0, fail: false };
  const read = backendRead(`record-${records}`, async () => {
    reads.count += 1;
    if (reads.fail) throw new BackendUnreachableError();
    return value();
  });
  return { read, reads };
}

const turns = async (count = 20) => {
  for (let turn = 0; turn < count; turn += 1) await Promise.resolve();
};

describe("what a command came to", () => {
  // Only the backend's own refusal says nothing was done.
  it.each<[string, "refused" | "unknown", unknown]>([
    ["a refusal (400)", "refused", new BackendAnswerError("Bad request", 400)],
    ["a refusal (404)", "refused", new BackendAnswerError("Account not found", 404)],
    ["a refusal (409)", "refused", new BackendAnswerError("At least one YouTube Studio profile must remain.", 409)],
    ["a server error (500)", "unknown", new BackendAnswerError("HTTP 500", 500)],
    ["a proxy's 502", "unknown", new BackendAnswerError("HTTP 502", 502)],
    ["a 503 once", "unknown", new BackendAnswerError("Service unavailable", 503)],
    ["a cut connection", "unknown", new BackendUnreachableError(new TypeError("Failed to fetch"))],
    ["no answer in time", "unknown", new RequestTimeoutError()],
    ["a 200 the page cannot read", "unknown", new Error(UNEXPECTED_RESPONSE_MESSAGE)],
    ["a 200 without what it must name", "unknown", new MessageError(said("ui.unknownError"))],
  ])(
    "%s is %s",
    async (_name, kind, error) => {
      const { read, reads } = record();
      let sent = 0;
      const { outcome, after } = await runCommand({
        records: [read],
        send: async () => {
          sent += 1;
          throw error;
        },
      });
      expect(outcome).toEqual({ kind, error });
      expect(isRefusal(error)).toBe(kind === "refused");
      // Never sent again, and the record read again whatever came of it.
      expect(sent).toBe(1);
      expect(reads.count).toBe(1);
      expect(after(read)).toMatchObject({ ok: true, value: "held" });
    },
  );

  it.each<[string, boolean]>([
    ["a command that went through", false],
    ["a command whose answer was lost", true],
  ])("%s: its records are read again, every view showing them hears it, and they are held until then", async (_name, lost) => {
    const { read, reads } = record(() => ["after"]);
    const heard: unknown[] = [];
    const stop = onRead(read, (result) => heard.push(result.ok ? result.value : "failed"));
    let answer!: () => void;
    const running = runCommand({
      records: [read],
      send: () =>
        new Promise<string>((done, fail) => {
          answer = () => (lost ? fail(new BackendUnreachableError()) : done("answered"));
        }),
    });
    expect(isHeld(read)).toBe(true);
    answer();
    const { outcome } = await running;
    expect(outcome.kind).toBe(lost ? "unknown" : "done");
    expect(heard).toEqual([["after"]]);
    expect(reads.count).toBe(1);
    expect(isHeld(read)).toBe(false);
    stop();
  });
});

// The control that sent a command is busy until its answer; the reads after
// it go on without it, and nothing else is sent on its records until they land.
describe("the reads after a command", () => {
  function heldRead() {
    const ends: Array<() => void> = [];
    let reads = 0;
    const read = backendRead(`held-${(records += 1)}`, () => {
      reads += 1;
      return new Promise<string>((done) => ends.push(() => done("after")));
    });
    return { read, land: () => ends.shift()?.(), reads: () => reads };
  }

  it.each<[string, boolean]>([
    ["a command that went through", false],
    ["a command whose answer was lost", true],
  ])("%s: its answer comes before the reads after it land", async (_name, lost) => {
    const { read, land } = heldRead();
    const running = runCommand({ records: [read], send: async () => (lost ? Promise.reject(new RequestTimeoutError()) : "answered") });
    let settled = false;
    void running.then(() => (settled = true));
    expect((await running.answer).outcome.kind).toBe(lost ? "unknown" : "done");
    await turns();
    expect(settled).toBe(false);
    expect(isHeld(read)).toBe(true);
    land();
    expect((await running).after(read)).toMatchObject({ ok: true, value: "after" });
    expect(isHeld(read)).toBe(false);
  });

  it.each<[string, () => Promise<string>, "answer" | "reads"]>([
    ["went through", async () => "answered", "answer"],
    ["was refused", () => Promise.reject(new BackendAnswerError("Not found", 404)), "answer"],
    ["lost its answer", () => Promise.reject(new RequestTimeoutError()), "reads"],
  ])("a command that %s is known at its %s", async (_name, send, when) => {
    const { read, land } = heldRead();
    const known: string[] = [];
    const free = whenKnown(runCommand({ records: [read], send }), ({ outcome, after }) => known.push(`${outcome.kind} ${after(read)?.ok ?? "unread"}`));
    await free;
    expect(known).toEqual(when === "answer" ? [expect.stringMatching(/ unread$/)] : []);
    land();
    await turns();
    expect(known).toEqual([when === "answer" ? expect.stringMatching(/ unread$/) : "unknown true"]);
  });

  it("comes at once for a command that was not sent", async () => {
    const { read, reads } = record();
    reads.fail = true;
    const running = runCommand({ records: [read], readFirst: [read], send: async () => "never" });
    expect((await running.answer).outcome.kind).toBe("unsent");
  });

  it("hold back a command on the record asked for meanwhile until they land; commands on their way together stay side by side", async () => {
    const { read, land, reads } = heldRead();
    const sent: string[] = [];
    const command = (name: string) => runCommand({ records: [read], send: async () => void sent.push(name) });
    const first = command("first");
    const alongside = command("alongside");
    expect(sent).toEqual(["first", "alongside"]);
    await first.answer;
    await alongside.answer;
    // Both answered; their reads are under way. A press now waits for them.
    const later = command("later");
    await turns();
    expect(sent).toEqual(["first", "alongside"]);
    expect(reads()).toBe(2);
    land();
    land();
    await first;
    await alongside;
    await later.answer;
    expect(sent).toEqual(["first", "alongside", "later"]);
    land();
    await later;
  });
});

describe("a command built from a record", () => {
  it("is built from the record read just before it, and sends nothing when it finds nothing to send for", async () => {
    let list = ["a", "b"];
    const { read } = record(() => list);
    const sent: number[] = [];
    const send = (wanted: string) => (fresh: <T>(record: BackendRead<T>) => T) => {
      const at = fresh(read as BackendRead<string[]>).indexOf(wanted);
      if (at < 0) throw new NotSent("gone");
      sent.push(at);
      return Promise.resolve(at);
    };
    list = ["b"];
    expect((await runCommand({ records: [], readFirst: [read], send: send("b") })).outcome).toEqual({ kind: "done", answer: 0 });
    expect((await runCommand({ records: [], readFirst: [read], send: send("a") })).outcome).toEqual({ kind: "unsent", reason: "gone" });
    expect(sent).toEqual([0]);
  });

  // The views showing the list draw it once the command has left, never
  // before: a long list's drawing would hold the command back. A failed read
  // is heard too, also when nothing is sent.
  it.each<[string, boolean, string[]]>([
    ["a read that came", false, ["sent", "heard held"]],
    ["a read that failed", true, ["heard failed"]],
  ])("sends before the views hear %s", async (_name, fails, order) => {
    const { read, reads } = record();
    reads.fail = fails;
    const log: string[] = [];
    const stop = onRead(read, (result) => log.push(`heard ${result.ok ? result.value : "failed"}`));
    await runCommand({
      records: [],
      readFirst: [read],
      send: async () => {
        log.push("sent");
      },
    });
    stop();
    expect(log).toEqual(order);
  });

  it("takes what the answer says a record holds for its read after a command that is done, and reads it when the answer was lost", async () => {
    for (const lost of [false, true]) {
      const { read, reads } = record(() => "read after");
      const heard: unknown[] = [];
      const stop = onRead(read, (result) => heard.push(result.ok ? result.value : "failed"));
      const { after } = await runCommand({
        records: [read],
        send: async () => {
          if (lost) throw new BackendUnreachableError();
          return "answered";
        },
        answerHolds: (answer) => [[read, `${answer} list`]],
      });
      stop();
      const value = lost ? "read after" : "answered list";
      expect(reads.count).toBe(lost ? 1 : 0);
      expect(heard).toEqual([value]);
      expect(after(read)).toMatchObject({ ok: true, value });
    }
  });

  it("is not sent when the record cannot be read first", async () => {
    const { read, reads } = record();
    reads.fail = true;
    let sent = 0;
    const { outcome } = await runCommand({ records: [read], readFirst: [read], send: async () => (sent += 1) });
    expect(outcome.kind).toBe("unsent");
    expect(sent).toBe(0);
  });

  it("waits for every command asked for before it that may change the record, until their reads have landed", async () => {
    const { read, reads } = record();
    const answers: Array<() => void> = [];
    const change = () =>
      runCommand({ records: [read], send: () => new Promise<void>((done) => answers.push(done)) });
    const first = change();
    const second = change();
    // Commands that only change the record go side by side.
    expect(answers).toHaveLength(2);
    let built = false;
    const dependent = runCommand({
      records: [],
      readFirst: [read],
      send: async () => {
        built = true;
      },
    });
    answers[0]();
    await first;
    await turns();
    expect(built).toBe(false);
    answers[1]();
    await second;
    await dependent;
    expect(built).toBe(true);
    // One read after each change, one before the dependent command.
    expect(reads.count).toBe(3);
  });

  it("is not overtaken by a change asked for after it", async () => {
    const { read } = record();
    const order: string[] = [];
    let answer!: () => void;
    const built = runCommand({
      records: [],
      readFirst: [read],
      send: () =>
        new Promise<void>((done) => {
          order.push("built");
          answer = done;
        }),
    });
    const change = runCommand({ records: [read], send: async () => void order.push("change") });
    await turns();
    expect(order).toEqual(["built"]);
    answer();
    await built;
    await change;
    expect(order).toEqual(["built", "change"]);
  });

  it("reads first a record whose last read failed, and is not sent while it still cannot be read", async () => {
    const { read, reads } = record();
    reads.fail = true;
    await runCommand({ records: [read], send: async () => "done" });
    let sent = 0;
    const send = async () => {
      sent += 1;
    };
    expect((await runCommand({ records: [read], send })).outcome.kind).toBe("unsent");
    expect(sent).toBe(0);
    reads.fail = false;
    expect((await runCommand({ records: [read], send })).outcome.kind).toBe("done");
    expect(sent).toBe(1);
  });
});

// ---- a refusal the reads can contradict ----

describe("an error a command left, a refusal too, goes once a read shows what it asked for", () => {
  // A record the test sets; "so" is what the command asks for (a session
  // rendering, an account gone).
  function holding(initial: string) {
    const state = { value: initial };
    const read = backendRead(`aim-${(records += 1)}`, async () => state.value);
    return { read, state };
  }
  const KEY = "test-command";
  const isSo = (value: unknown) => value === "so";

  // `aims`: the command names what reads show when what it asks for is so
  // already. `after`: the record read after it; `later`: a later read, by
  // any view; `left`: the error it leaves after each.
  it.each<[string, { error: Error; aims: boolean; after: string; later: string; through: boolean; left: [boolean, boolean] }]>([
    ["refused, and the read after it shows it so (another window did it first)", { error: new BackendAnswerError("This session is already rendering.", 409), aims: true, after: "so", later: "so", through: true, left: [false, false] }],
    ["refused as gone, and the read after it shows it gone", { error: new BackendAnswerError("Session not found", 404), aims: true, after: "so", later: "so", through: true, left: [false, false] }],
    ["refused, and a later read shows it so", { error: new BackendAnswerError("This session is already rendering.", 409), aims: true, after: "not yet", later: "so", through: false, left: [true, false] }],
    ["refused, and no read shows it so", { error: new BackendAnswerError("This session is already rendering.", 409), aims: true, after: "not yet", later: "not yet", through: false, left: [true, true] }],
    ["refused where no read can say otherwise (a form the backend rejects)", { error: new BackendAnswerError("Output location is not a folder", 400), aims: false, after: "so", later: "so", through: false, left: [true, true] }],
    ["lost, and the read after it shows it done", { error: new RequestTimeoutError(), aims: false, after: "so", later: "so", through: true, left: [false, false] }],
    ["lost, and a later read shows it done", { error: new RequestTimeoutError(), aims: false, after: "not yet", later: "so", through: false, left: [true, false] }],
  ])("%s", async (_name, { error, aims, after, later, through, left }) => {
    const { read, state } = holding(after);
    forgetLeftErrors();
    const running = runCommand({
      records: [read],
      leaves: leaving(KEY, read, isSo),
      ...(aims ? { aims: [aimOf(read, isSo)] } : {}),
      send: async () => {
        throw error;
      },
    });
    const answered = await running.answer;
    // What the answer says is known at once; a refusal the reads may
    // contradict waits for them, as a lost answer does.
    expect(answered.judged).toBe(!(aims || !(error instanceof BackendAnswerError)));
    const settled = await running;
    expect(settled.through).toBe(through);
    expect(leftError(KEY) !== null).toBe(left[0]);
    state.value = later;
    await read.read();
    expect(leftError(KEY) !== null).toBe(left[1]);
  });

  // A view keeps its own error beside what a command asked for: the first
  // read of any of those records that shows it so, whoever makes it, ends it.
  it("ends a view's error with the first read of any of its records that shows its aim", async () => {
    const jobs = holding("idle");
    const list = holding("resumable");
    forgetLeftErrors();
    leaveError("view:resume", errorLeft("This session is already rendering.", [aimOf(jobs.read, isSo), aimOf(list.read, (value) => value === "rendering")]));
    await jobs.read.read();
    await list.read.read();
    expect(leftError("view:resume")?.failure).toBe("This session is already rendering.");
    list.state.value = "rendering";
    await list.read.read();
    expect(leftError("view:resume")).toBeNull();
  });
});

// A save whose answer was lost and whose read after it failed: nothing says
// it failed, so it reads on (every CHECK_AGAIN_MS, or at once when asked)
// until a read lands, holding its record and its control; a command that is
// no save leaves its error at once, for a later read to end.
describe("a save whose answer was lost and whose read after it failed", () => {
  it.each<[string, boolean, "timer" | "asked"]>([
    ["a command leaves its error at once", false, "timer"],
    ["a save reads on, on its timer", true, "timer"],
    ["a save reads on, at the user's word", true, "asked"],
  ])("%s", async (_name, save, how) => {
    vi.useFakeTimers();
    const { read, reads } = record(() => "stored");
    reads.fail = true;
    const key = `save-${records}`;
    const leaves = save ? leavingSave(key, read, (value) => value === "stored") : leaving(key, read, (value) => value === "stored");
    const running = runCommand({ records: [read], send: () => Promise.reject(new BackendAnswerError("Service unavailable", 503)), leaves });
    let settled = false;
    void running.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(reads.count).toBe(1);
    if (!save) {
      expect(settled).toBe(true);
      expect(leftError(key)?.failure).toBeInstanceOf(BackendAnswerError);
      expect(isChecking(key)).toBe(false);
      return;
    }
    expect(settled).toBe(false);
    expect(isChecking(key)).toBe(true);
    expect(isHeld(read)).toBe(true);
    expect(leftError(key)).toBeNull();
    // Still failing: it reads again and goes on.
    await vi.advanceTimersByTimeAsync(CHECK_AGAIN_MS);
    expect(reads.count).toBe(2);
    expect(settled).toBe(false);
    reads.fail = false;
    if (how === "asked") checkNow(key);
    else await vi.advanceTimersByTimeAsync(CHECK_AGAIN_MS);
    await vi.advanceTimersByTimeAsync(0);
    expect(reads.count).toBe(3);
    const { through, after } = await running;
    expect(through).toBe(true);
    expect(after(read)).toMatchObject({ ok: true, value: "stored" });
    expect(isChecking(key)).toBe(false);
    expect(isHeld(read)).toBe(false);
    expect(leftError(key)).toBeNull();
  });
});
