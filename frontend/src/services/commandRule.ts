import { useCallback, useSyncExternalStore } from "react";
import { changes } from "./changes";
import { BackendAnswerError } from "./client";
import { leaveError, readLanded, type LeftError } from "./leftErrors";
import { askedNow, type AskedAt } from "./libraryCache";
import { readUntilLanded } from "./outcomeChecks";

// A command's answer can be lost after the backend acted on it: the
// connection cut, no answer within its time, a proxy's 5xx, an answer the
// page cannot read. Only the backend's own success or its own refusal (a 4xx
// with its reason) says what happened. So every command names the records it
// may change; they are held from the moment it is asked for, read again when
// it settles (whatever came of it) and handed to every view showing them,
// and no other command is sent on them until those reads have landed. A
// command is never sent again from here: what the backend holds is read and
// shown instead.

// A record of the backend's that a command may change, with the read that
// says what it holds now.
export interface BackendRead<T> {
  readonly name: string;
  readonly read: () => Promise<T>;
}

// Every read of a record, whoever makes it, may show that a command whose
// error is still shown went through (leftErrors.ts).
export function backendRead<T>(name: string, read: () => Promise<T>): BackendRead<T> {
  return {
    name,
    read: async () => {
      const value = await read();
      readLanded(name, value);
      return value;
    },
  };
}

// `asked`: the deletions counted when the read was asked for, so a list that
// lands after a deletion can leave the deleted entry out.
export type ReadResult<T> = { ok: true; value: T; asked: AskedAt } | { ok: false; error: unknown; asked: AskedAt };

export type Outcome<A> =
  | { kind: "done"; answer: A }
  // The backend refused: nothing was done.
  | { kind: "refused"; error: BackendAnswerError }
  // No answer to go by: it may or may not have been carried out.
  | { kind: "unknown"; error: unknown }
  // Nothing went out: the records it is built from could not be read, or
  // they showed there was nothing to send it for (`reason`).
  | { kind: "unsent"; reason: unknown };

// Only the backend's own refusal is an answer that nothing happened. A 5xx
// may come from a proxy in front of a backend that did the work.
export function isRefusal(failure: unknown): failure is BackendAnswerError {
  return failure instanceof BackendAnswerError && failure.status >= 400 && failure.status < 500;
}

// Thrown by a command's `send` that finds nothing to send for.
export class NotSent extends Error {
  constructor(readonly reason: unknown) {
    super("not sent");
    this.name = "NotSent";
  }
}

export interface CommandSpec<A> {
  // What the command may change: read again once it settles.
  records: readonly BackendRead<unknown>[];
  // What it is built from (a clip's place in its list): read just before it
  // is sent, and handed to `send`. The views showing them hear those reads
  // once the command is on its way, so drawing them never holds it back.
  // A failed read of one stops the command: nothing is sent.
  readFirst?: readonly BackendRead<unknown>[];
  // What it reads just before it is sent only to judge, should its answer
  // be lost, what it came to (what a start's work leaves, the jobs running
  // before it). These reads are best effort: one that fails, or is not back
  // within JUDGING_WAIT_MS, never holds the command back; `send` is handed
  // those that landed in time (`looked`).
  judgeFirst?: readonly BackendRead<unknown>[];
  // Its records are read only to judge what it came to, never to build it
  // (a start, an account made from the typed form): one whose last read
  // failed is not read before it either.
  recordsOnlyJudge?: boolean;
  // What must be done before it is sent that needs nothing read (letting go
  // of the files it removes): done while the records are read first. It
  // never fails.
  alongside?: () => Promise<void>;
  send: (fresh: <T>(record: BackendRead<T>) => T, looked: <T>(record: BackendRead<T>) => { value: T } | null) => Promise<A>;
  // What the backend's own answer says some of the records now hold (a
  // deletion answers the list it leaves): once the command is done, those
  // are not read again; their views hear the answer instead.
  answerHolds?: (answer: A) => ReadonlyArray<readonly [BackendRead<unknown>, unknown]>;
  // Called with what the request came to, before the records are read
  // again: a deletion the backend confirmed leaves every view at once.
  answered?: (outcome: Outcome<A>) => void;
  // The error it leaves, kept under the command's name until its next
  // action or a read that shows it went through.
  leaves?: Leaves;
  // Where the backend refuses it when what it asks for is so already (a
  // resume of a session that renders, a deletion of what is gone): what
  // reads of its records show then (a render of the session running, the
  // session gone from the list); each aim's record is one of `records`. A
  // refusal, or a lost answer, counts as through when the read after it
  // shows one; an error it left ends with the first later read that does.
  aims?: readonly ReadAim[];
}

// A record, and whether a value read of it shows a command's aim reached.
export interface ReadAim {
  record: BackendRead<unknown>;
  shows: (value: unknown) => boolean;
}

export const aimOf = <T>(record: BackendRead<T>, shows: (value: T) => boolean): ReadAim => ({
  record: record as BackendRead<unknown>,
  shows: shows as (value: unknown) => boolean,
});

// What reads show of a command whose answer was lost: its own record's test
// and its aims.
function aimsOf(spec: Pick<CommandSpec<unknown>, "leaves" | "aims">): ReadAim[] {
  const { leaves } = spec;
  return [...(leaves?.wentThrough ? [{ record: leaves.record, shows: leaves.wentThrough }] : []), ...(spec.aims ?? [])];
}

// Whether a read made after a command shows one of its aims reached.
export function aimShown(aims: readonly ReadAim[], after: Settled<unknown>["after"]): boolean {
  return aims.some((aim) => {
    const read = after(aim.record);
    if (!read?.ok) return false;
    try {
      return aim.shows(read.value);
    } catch {
      // A value the test cannot read shows nothing.
      return false;
    }
  });
}

// The error a command that did not go through leaves for a view to show,
// ended by the first later read, made by any view, that shows one of its
// aims reached. A view keeps it with `useViewError`.
export function errorLeft(failure: unknown, aims: readonly ReadAim[]): LeftError {
  return { failure, aims: aims.map((aim) => ({ record: aim.record.name, shows: aim.shows })) };
}

export interface Leaves {
  key: string;
  record: BackendRead<unknown>;
  // Whether a value read of `record` shows the command went through; none
  // where no read can show it.
  wentThrough?: (value: unknown) => boolean;
  // The read a view showing the error asks for, where not `record`'s own.
  readAgain?: () => void;
  // A save: an outcome that is unknown is never shown as a failure. While
  // the read after it fails, `record` is read on until one lands
  // (outcomeChecks.ts), holding the command and its records till then.
  readsOn?: boolean;
}

export function leaving<T>(key: string, record: BackendRead<T>, wentThrough?: (value: T) => boolean): Leaves {
  return { key, record, wentThrough: wentThrough as ((value: unknown) => boolean) | undefined };
}

export function leavingSave<T>(key: string, record: BackendRead<T>, wentThrough: (value: T) => boolean): Leaves {
  return { ...leaving(key, record, wentThrough), readsOn: true };
}

export interface Settled<A> {
  outcome: Outcome<A>;
  // The backend answered that it did it, or its answer was lost, or it was
  // refused, and the read after it shows what it asked for (`leaves`).
  through: boolean;
  // False while the reads after it are still to say what it came to: its
  // answer was lost, or it was refused and those reads may show its aim
  // reached all the same (another window did it first).
  judged: boolean;
  // What a record read after the command (or just before it, when nothing
  // was sent); undefined for a record it did not read.
  after: <T>(record: BackendRead<T>) => ReadResult<T> | undefined;
}

type ReadListener = (result: ReadResult<unknown>) => void;
const readListeners = new Map<string, Set<ReadListener>>();

// A view showing a record hears every read made of it here.
export function onRead<T>(record: BackendRead<T> | string, listener: (result: ReadResult<T>) => void): () => void {
  const name = typeof record === "string" ? record : record.name;
  const listeners = readListeners.get(name) ?? new Set<ReadListener>();
  readListeners.set(name, listeners);
  listeners.add(listener as ReadListener);
  return () => {
    listeners.delete(listener as ReadListener);
    if (listeners.size === 0 && readListeners.get(name) === listeners) readListeners.delete(name);
  };
}

// Records whose last read here failed: what the views show of them may not
// be what the backend holds, so a command on one reads it first.
const unread = new Set<string>();

// Reads `record`; the views showing it have not heard of it yet (tell).
async function readRecord<T>(record: BackendRead<T>): Promise<ReadResult<T>> {
  const asked = askedNow();
  try {
    const result: ReadResult<T> = { ok: true, value: await record.read(), asked };
    unread.delete(record.name);
    return result;
  } catch (error) {
    unread.add(record.name);
    return { ok: false, error, asked };
  }
}

// Hands what a read of `record` came to to every view showing it.
function tell(record: BackendRead<unknown>, result: ReadResult<unknown>): void {
  for (const listener of [...(readListeners.get(record.name) ?? [])]) listener(result);
}

// Reads `record` and hands what came to every view showing it.
export async function readAgain<T>(record: BackendRead<T>): Promise<ReadResult<T>> {
  const result = await readRecord(record);
  tell(record, result as ReadResult<unknown>);
  return result;
}

// What the backend's answer says `record` holds, taken as a read of it
// asked when the command was.
function heldByAnswer(record: BackendRead<unknown>, value: unknown, asked: AskedAt): ReadResult<unknown> {
  const result: ReadResult<unknown> = { ok: true, value, asked };
  unread.delete(record.name);
  tell(record, result);
  return result;
}

// Commands on a record take turns where it matters: a command built from a
// record (it reads it first) waits for every command asked for before it
// that may change that record, until their reads after them have landed;
// and a command that may change a record waits for the commands asked for
// before it that are built from it, or that are reading it again after their
// answer. Commands that only change a record (two rows' restores) go side by
// side while both are on their way.
interface Turn {
  reads: boolean;
  changes: boolean;
  ended: Promise<void>;
}
const turns = new Map<string, Turn[]>();
const holdChanges = changes();
const holdsMoved = holdChanges.changed;

// `ready` is null when nothing comes before, so a command with nothing to
// wait for or read goes out in the same turn as the press that asked for it.
// `reading` marks the command as reading its records again. A command whose
// records only judge what it came to (a start) waits only to read what it is
// built from: the reads others make again after their answer only judge
// theirs, and never hold back the user's start.
function takeTurn(
  reads: readonly string[],
  changes: readonly string[],
  changesWait = true,
): { ready: Promise<void> | null; reading: () => void; release: () => void } {
  let release!: () => void;
  const ended = new Promise<void>((done) => (release = done));
  const before: Promise<void>[] = [];
  const taken: Array<[string, Turn]> = [];
  for (const name of new Set([...reads, ...changes])) {
    const turn: Turn = { reads: reads.includes(name), changes: changes.includes(name), ended };
    const queue = turns.get(name) ?? [];
    for (const earlier of queue) if ((turn.reads && earlier.changes) || (changesWait && turn.changes && earlier.reads)) before.push(earlier.ended);
    queue.push(turn);
    turns.set(name, queue);
    taken.push([name, turn]);
  }
  holdsMoved();
  let released = false;
  return {
    ready: before.length > 0 ? Promise.all(before).then(() => undefined) : null,
    reading: () => {
      for (const [, turn] of taken) turn.reads = true;
    },
    release: () => {
      if (released) return;
      released = true;
      for (const [name, turn] of taken) {
        const queue = (turns.get(name) ?? []).filter((entry) => entry !== turn);
        if (queue.length > 0) turns.set(name, queue);
        else turns.delete(name);
      }
      release();
      holdsMoved();
    },
  };
}

// Whether a command on the record is on its way or waits for its reads.
export function isHeld(record: BackendRead<unknown> | string): boolean {
  return turns.has(typeof record === "string" ? record : record.name);
}

export const subscribeHolds = holdChanges.subscribe;
export const holdsVersion = holdChanges.version;

// Draws again whenever a record is taken or given back.
export function useHolds(): (record: BackendRead<unknown> | string) => boolean {
  const version = useSyncExternalStore(subscribeHolds, holdsVersion, holdsVersion);
  return useCallback((record: BackendRead<unknown> | string) => isHeld(record), [version]); // eslint-disable-line react-hooks/exhaustive-deps
}

const names = (records: readonly BackendRead<unknown>[]) => [...new Set(records.map((record) => record.name))];

// How long a command waits for a read made only to judge its outcome: the
// user's press is not held for a look that is slow, and a read that lands
// after the command went out could not be compared with what follows it.
export const JUDGING_WAIT_MS = 3_000;

// Reads `records` best effort, beside whatever else goes on; `close` ends the
// wait (at JUDGING_WAIT_MS at the latest) and keeps only what landed before.
function lookAt(records: readonly BackendRead<unknown>[]): { landed: Promise<void>; close: () => (<T>(record: BackendRead<T>) => { value: T } | null) } {
  const seen = new Map<string, { value: unknown }>();
  let open = true;
  const reads = records.map(async (record) => {
    try {
      const value = await record.read();
      if (open) seen.set(record.name, { value });
    } catch {
      // Not read: a lost answer is judged without it.
    }
  });
  let timer: ReturnType<typeof setTimeout> | undefined;
  const landed = records.length === 0 ? Promise.resolve() : Promise.race([Promise.all(reads).then(() => undefined), new Promise<void>((done) => (timer = setTimeout(done, JUDGING_WAIT_MS)))]);
  return {
    landed: landed.finally(() => clearTimeout(timer)),
    close: () => {
      open = false;
      const kept = new Map(seen);
      return <T,>(record: BackendRead<T>) => (kept.get(record.name) as { value: T } | undefined) ?? null;
    },
  };
}

// A command under way: it settles once the reads after it have landed, and
// `answer` comes as soon as its own answer does (or nothing was sent), with
// `after` giving what was read before it. The control that sent it is busy
// until `answer`: the reads after it go on without it, holding its records,
// so nothing else is sent on them until they land; what they show reaches
// every view through `onRead`.
//
// The error it leaves (`leaves`) is kept: a new press of the command ends
// what the last one left, and so does a read that shows the backend holds
// what it asked for, for a lost answer or a command not sent; a refusal
// ends so where the command names what reads show when what it asks for is
// so already (`aims`), and else stands until the next press.
export interface RunningCommand<A> extends Promise<Settled<A>> {
  readonly answer: Promise<Settled<A>>;
}

export function runCommand<A>(spec: CommandSpec<A>): RunningCommand<A> {
  const { leaves } = spec;
  if (leaves) leaveError(leaves.key, null);
  // What reads can show of what came of it: anything it may have done, for
  // an answer that was lost or a command not sent; for a refusal, only that
  // what it asks for is so already.
  const aimsAfter = (outcome: Outcome<A>): ReadAim[] => (outcome.kind === "refused" ? [...(spec.aims ?? [])] : aimsOf(spec as CommandSpec<unknown>));
  let answer!: (answered: Settled<A>) => void;
  const answered = new Promise<Settled<A>>((resolve) => (answer = resolve));
  // What the answer says is known at once; a lost one waits for the reads,
  // and so does a refusal whose aim a read can show reached.
  const readsTell = (outcome: Outcome<A>) => outcome.kind === "unknown" || (outcome.kind === "refused" && aimsAfter(outcome).length > 0);
  const onAnswer = (outcome: Outcome<A>, after: Settled<A>["after"]) => {
    const settled = { outcome, through: outcome.kind === "done", judged: !readsTell(outcome), after };
    if (settled.judged) leaveFrom(leaves, aimsAfter(outcome), settled);
    answer(settled);
  };
  const settled = sendAndReadAgain(spec, onAnswer).then(({ outcome, after }) => {
    const through = outcome.kind === "done" || (readsTell(outcome) && aimShown(aimsAfter(outcome), after as Settled<unknown>["after"]));
    const result = { outcome, through, judged: true, after };
    if (readsTell(outcome) || outcome.kind === "unsent") leaveFrom(leaves, aimsAfter(outcome), result);
    return result;
  });
  // Whatever ends the command ends the wait for its answer too.
  settled.then(answer, (failure: unknown) =>
    answer({ outcome: { kind: "unknown", error: failure }, through: false, judged: true, after: () => undefined }),
  );
  return Object.assign(settled, { answer: answered });
}

function leaveFrom<A>(leaves: Leaves | undefined, aims: readonly ReadAim[], { outcome, through }: Settled<A>): void {
  const failure = through ? null : outcomeFailure(outcome);
  // A command that found nothing to do (NotSent(null)) leaves no error.
  if (!leaves || failure == null) return;
  const open = aims.length > 0;
  leaveError(leaves.key, {
    ...errorLeft(failure, aims),
    ...(open ? { readAgain: leaves.readAgain ?? (() => void readAgain(leaves.record)) } : {}),
  });
}

// Hands what a command came to to `known`: at its answer when that says
// (it went through, was refused where no read can tell otherwise, or was not
// sent), else once the reads after it show what it came to. Resolves at the
// answer: the control that sent it is free from then on.
export async function whenKnown<A>(command: RunningCommand<A>, known: (settled: Settled<A>) => unknown): Promise<void> {
  const answered = await command.answer;
  if (answered.judged) {
    await known(answered);
    return;
  }
  void command.then(known);
}

// What a command came to, as soon as it is known: its answer when that says,
// else what the reads after it show (a save's, once one has landed; a
// refusal's whose aim a read can show reached). The control of a save waits
// for this.
export async function outcomeKnown<A>(command: RunningCommand<A>): Promise<Settled<A>> {
  const answered = await command.answer;
  return answered.judged ? answered : command;
}

async function sendAndReadAgain<A>(
  spec: CommandSpec<A>,
  answer: (outcome: Outcome<A>, after: Settled<A>["after"]) => void,
): Promise<Omit<Settled<A>, "through" | "judged">> {
  const first = spec.readFirst ?? [];
  const all = [...new Map([...first, ...spec.records].map((record) => [record.name, record])).values()];
  const readsFirst = new Set(names(first));
  // A record whose last read failed is read first too, unless it only
  // judges what the command came to.
  const failedBefore = (name: string) => !spec.recordsOnlyJudge && unread.has(name);
  const turn = takeTurn(names(all).filter((name) => readsFirst.has(name) || failedBefore(name)), names(spec.records), !spec.recordsOnlyJudge);
  const read = new Map<string, ReadResult<unknown>>();
  const after = <T>(record: BackendRead<T>) => read.get(record.name) as ReadResult<T> | undefined;
  // The reads made first, told to their views once the command is on its
  // way (or once it is known that nothing is sent).
  const firstReads: Array<[BackendRead<unknown>, ReadResult<unknown>]> = [];
  const tellFirstReads = () => {
    for (const [record, result] of firstReads.splice(0)) tell(record, result);
  };
  try {
    if (turn.ready) await turn.ready;
    const beside = spec.alongside?.();
    const looks = lookAt((spec.judgeFirst ?? []).filter((record) => !readsFirst.has(record.name)));
    // Built from what the backend holds now, and never on a record whose
    // last read failed.
    for (const record of all) {
      if (!readsFirst.has(record.name) && !failedBefore(record.name)) continue;
      const result = await readRecord(record);
      read.set(record.name, result);
      firstReads.push([record, result]);
      if (!result.ok) {
        if (beside) await beside;
        return { outcome: { kind: "unsent", reason: result.error }, after };
      }
    }
    // Awaited only when there is something to wait for: a command with
    // nothing to wait for or read goes out in the turn of the press.
    if (beside) await beside;
    if (spec.judgeFirst?.length) await looks.landed;
    const looked = looks.close();
    const fresh = <T>(record: BackendRead<T>): T => {
      const result = read.get(record.name);
      if (!result?.ok) throw new Error(`${record.name} was not read before the command`);
      return result.value as T;
    };
    const asked = askedNow();
    let outcome: Outcome<A>;
    try {
      let sending: Promise<A>;
      try {
        sending = spec.send(fresh, looked);
      } catch (failure) {
        sending = Promise.reject(failure);
      }
      tellFirstReads();
      outcome = { kind: "done", answer: await sending };
    } catch (failure) {
      if (failure instanceof NotSent) return { outcome: { kind: "unsent", reason: failure.reason }, after };
      outcome = isRefusal(failure) ? { kind: "refused", error: failure } : { kind: "unknown", error: failure };
    }
    spec.answered?.(outcome);
    turn.reading();
    answer(outcome, after);
    const held = new Map(outcome.kind === "done" ? (spec.answerHolds?.(outcome.answer) ?? []).map(([record, value]) => [record.name, value]) : []);
    const results = await Promise.all(
      spec.records.map((record) => (held.has(record.name) ? heldByAnswer(record, held.get(record.name), asked) : readAgain(record))),
    );
    spec.records.forEach((record, at) => read.set(record.name, results[at]));
    const { leaves } = spec;
    const failed = leaves?.readsOn && outcome.kind === "unknown" ? read.get(leaves.record.name) : undefined;
    if (leaves && failed && !failed.ok) read.set(leaves.record.name, await readUntilLanded(leaves.key, () => readAgain(leaves.record), failed));
    return { outcome, after };
  } finally {
    tellFirstReads();
    turn.release();
  }
}

// The failure a command's outcome leaves to show; none when it went through.
export function outcomeFailure(outcome: Outcome<unknown>): unknown {
  if (outcome.kind === "done") return null;
  return outcome.kind === "unsent" ? outcome.reason : outcome.error;
}
