// A load that carries its own state, in the form React reads: what has
// arrived renders at once instead of suspending for a frame.
export type TrackedLoad<T> = Promise<T> & { status: "pending" | "fulfilled" | "rejected"; value?: T; reason?: unknown };

// `onRejected` lets the caller forget a failed load, so the next use asks again.
export function trackedLoad<T>(started: Promise<T>, onRejected: () => void): TrackedLoad<T> {
  const load = started as TrackedLoad<T>;
  load.status = "pending";
  load.then(
    (value) => {
      load.status = "fulfilled";
      load.value = value;
    },
    (reason: unknown) => {
      load.status = "rejected";
      load.reason = reason;
      onRejected();
    },
  );
  return load;
}
