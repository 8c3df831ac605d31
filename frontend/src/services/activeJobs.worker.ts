// Reads the active-jobs answer away from the page: a long job's answer is
// megabytes of log that would hold up every page once a second. The page
// gets the answer less the log lines it already holds.
import { createLogSender } from "./logHandOver";
import type { ReadRequest, ReadResult } from "./activeJobsReader";

interface Scope {
  onmessage: ((event: MessageEvent<unknown>) => void) | null;
  postMessage(message: ReadResult): void;
}

const scope = self as unknown as Scope;
const sender = createLogSender();

async function read({ seq, url, timeoutMs }: ReadRequest): Promise<ReadResult | null> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    let response: Response;
    try {
      response = await fetch(url, { headers: { "Content-Type": "application/json" }, signal: controller.signal });
    } catch {
      return { seq, ok: false, failure: controller.signal.aborted ? "timeout" : "unreachable" };
    }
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
    // Posted in the same step as it is split: the page joins the parts in
    // the order they arrive, which must be the order they were split in.
    scope.postMessage({ seq, ok: true, ...sender.split(parsed) });
    return null;
  } catch {
    return { seq, ok: false, failure: controller.signal.aborted ? "timeout" : "unreachable" };
  } finally {
    clearTimeout(timer);
  }
}

scope.onmessage = (event) => {
  const message = event.data as Partial<ReadRequest> & { forget?: boolean };
  if (message?.forget === true) {
    sender.forget();
    return;
  }
  if (typeof message?.seq !== "number" || typeof message.url !== "string" || typeof message.timeoutMs !== "number") return;
  void read(message as ReadRequest).then((failed) => {
    if (failed !== null) scope.postMessage(failed);
  });
};

// The page falls back to reading the answers itself when this never comes.
scope.postMessage({ ready: true } as unknown as ReadResult);
