// Reads job answers away from the page: a long job's answer is megabytes of
// log that would hold up every page once a second. The page gets each answer
// less the log lines it already holds. An answer a page only draws comes
// with its texts bounded, so the page never reads the whole of it.
import { boundedCopy, SHOWN_MESSAGE_CHARS } from "./boundedText";
import { BACKEND_FETCH } from "./fetchMode";
import { createLogSender } from "./logHandOver";
import type { AnyChannel, Channel, ReadRequest, ReadResult } from "./jobReader";

interface Scope {
  onmessage: ((event: MessageEvent<unknown>) => void) | null;
  postMessage(message: ReadResult | { ready: true }): void;
}

const scope = self as unknown as Scope;
// The active list and the one job followed on its own each keep the logs
// they handed over.
const senders: Record<Channel, ReturnType<typeof createLogSender>> = { list: createLogSender(), job: createLogSender() };

function handOver(channel: Channel, parsed: unknown) {
  if (channel === "list") return senders.list.split(parsed);
  const { answer, logs } = senders.job.split({ jobs: [parsed] });
  return { answer: (answer as { jobs: unknown[] }).jobs[0], logs };
}

// Reads under way, each stopped when the page drops it: the page no longer
// waits for it, so its answer is not read.
const reading = new Map<number, { controller: AbortController; dropped: boolean }>();

async function read({ seq, url, timeoutMs, channel }: ReadRequest): Promise<ReadResult | null> {
  const controller = new AbortController();
  const entry = { controller, dropped: false };
  reading.set(seq, entry);
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    // A connection that fails before the answer or in the middle of its body
    // is the same failure.
    const response = await fetch(url, { headers: { "Content-Type": "application/json" }, signal: controller.signal, ...BACKEND_FETCH });
    const text = await response.text();
    let parsed: unknown = null;
    try {
      parsed = text === "" ? null : JSON.parse(text);
    } catch {
      return { seq, ok: false, failure: response.ok ? "unexpected" : "status", status: response.status };
    }
    if (!response.ok) {
      const error = parsed !== null && typeof parsed === "object" ? (parsed as { error?: unknown }).error : undefined;
      return { seq, ok: false, failure: "status", status: response.status, error: typeof error === "string" ? error : undefined };
    }
    if (channel === "drawn") {
      scope.postMessage({ seq, ok: true, channel, answer: boundedCopy(parsed, SHOWN_MESSAGE_CHARS) });
      return null;
    }
    // Posted in the same step as it is split: the page joins the parts in
    // the order they arrive, which must be the order they were split in.
    scope.postMessage({ seq, ok: true, channel, ...handOver(channel, parsed) });
    return null;
  } catch {
    if (entry.dropped) return null;
    return { seq, ok: false, failure: controller.signal.aborted ? "timeout" : "unreachable" };
  } finally {
    clearTimeout(timer);
    reading.delete(seq);
  }
}

scope.onmessage = (event) => {
  const message = event.data as Partial<ReadRequest> & { forget?: unknown; drop?: unknown };
  if (message?.forget === "list" || message?.forget === "job") {
    senders[message.forget].forget();
    return;
  }
  if (typeof message?.drop === "number") {
    const dropped = reading.get(message.drop);
    if (dropped) {
      dropped.dropped = true;
      dropped.controller.abort();
    }
    return;
  }
  if (typeof message?.seq !== "number" || typeof message.url !== "string" || typeof message.timeoutMs !== "number") return;
  if (!(["list", "job", "drawn"] satisfies AnyChannel[]).includes(message.channel as AnyChannel)) return;
  void read(message as ReadRequest).then((failed) => {
    if (failed !== null) scope.postMessage(failed);
  });
};

// The page falls back to reading the answers itself when this never comes.
scope.postMessage({ ready: true });
