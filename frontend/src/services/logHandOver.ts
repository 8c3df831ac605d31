import { isRecord, sameData } from "./records";
import { idOf } from "./readers";

// The active-jobs answer repeats every running job's whole log once a second,
// and a long job's log has a hundred thousand lines. The reader behind the
// page (a worker) hands each log over once: after that only the lines the
// backend appended since. The page rebuilds each log from what it holds.

// One job's log in a handed-over answer: keep the first `from` lines of the
// log held under `key` and add `lines`. A job without a usable identity, or
// one whose identity an earlier job of the same answer already took, has a
// `null` key: its whole log comes along and nothing is held for it.
export interface LogPart {
  index: number;
  key: string | null;
  from: number;
  lines: unknown[];
}

export interface HandedOver {
  // The answer as the backend sent it, less the logs of its jobs.
  answer: unknown;
  logs: LogPart[];
}

function logKey(job: Record<string, unknown>, taken: Set<string>): string | null {
  const key = idOf(job.id);
  if (key === undefined || taken.has(key)) return null;
  taken.add(key);
  return key;
}

// What the reader keeps: the log it last handed over for each job.
export function createLogSender() {
  let held = new Map<string, readonly unknown[]>();
  return {
    split(answer: unknown): HandedOver {
      const next = new Map<string, readonly unknown[]>();
      if (!isRecord(answer) || !Array.isArray(answer.jobs)) {
        held = next;
        return { answer, logs: [] };
      }
      const taken = new Set<string>();
      const logs: LogPart[] = [];
      const jobs = answer.jobs.map((job: unknown, index: number) => {
        if (!isRecord(job) || !Array.isArray(job.logs)) return job;
        const { logs: lines, ...rest } = job;
        const key = logKey(job, taken);
        const before = key === null ? undefined : held.get(key);
        const from = before !== undefined && continues(before, lines) ? before.length : 0;
        logs.push({ index, key, from, lines: from === 0 ? lines : lines.slice(from) });
        if (key !== null) next.set(key, lines);
        return rest;
      });
      held = next;
      return { answer: { ...answer, jobs }, logs };
    },
    forget() {
      held = new Map();
    },
  };
}

function continues(before: readonly unknown[], lines: readonly unknown[]): boolean {
  if (before.length === 0 || lines.length < before.length) return false;
  for (let i = 0; i < before.length; i += 1) if (!sameData(before[i], lines[i])) return false;
  return true;
}

// What the page keeps: each job's log as rebuilt from the last answer. An
// unchanged log is handed on as the very same list, so whatever shows it
// draws nothing.
export function createLogReceiver() {
  let held = new Map<string, readonly unknown[]>();
  return {
    // The answer with every job's log in place, or null when a part builds
    // on lines this side does not hold (the two sides lost step).
    join(handed: HandedOver): unknown {
      const { answer, logs } = handed;
      const next = new Map<string, readonly unknown[]>();
      if (!isRecord(answer) || !Array.isArray(answer.jobs)) {
        held = next;
        return logs.length === 0 ? answer : null;
      }
      const jobs: unknown[] = answer.jobs.slice();
      for (const part of logs) {
        const job = jobs[part.index];
        if (!isRecord(job) || !Array.isArray(part.lines) || !Number.isInteger(part.from) || part.from < 0) return null;
        const before = part.key === null ? undefined : held.get(part.key);
        let lines: readonly unknown[];
        if (part.from === 0) lines = part.lines;
        else if (before === undefined || before.length !== part.from) return null;
        else lines = part.lines.length === 0 ? before : before.concat(part.lines);
        if (part.key !== null) next.set(part.key, lines);
        jobs[part.index] = { ...job, logs: lines };
      }
      held = next;
      return { ...answer, jobs };
    },
    forget() {
      held = new Map();
    },
  };
}
