export interface Poller {
  // Polls now, or right after the poll that is running.
  now(): void;
  stop(): void;
}

// Polls at once (unless `atOnce` is false) and then every `ms`, one poll at a time: a tick that finds the
// last poll still waiting for its answer lets it be. A large answer takes a
// while to arrive and read, and overlapping polls would pile up behind it.
// Stopping abandons the poll under way: its signal aborts, so an answer
// nobody waits for any more is not read.
export function pollEvery(poll: (signal: AbortSignal) => Promise<void>, ms: number, { atOnce = true } = {}): Poller {
  const stopping = new AbortController();
  let running = false;
  let again = false;
  let stopped = false;
  const run = () => {
    if (stopped) return;
    if (running) {
      again = true;
      return;
    }
    running = true;
    again = false;
    poll(stopping.signal)
      .catch(() => {
        // A poll reports its own failures.
      })
      .finally(() => {
        running = false;
        if (again) run();
      });
  };
  if (atOnce) run();
  const timer = setInterval(() => {
    if (!running) run();
  }, ms);
  return {
    now: run,
    stop: () => {
      stopped = true;
      clearInterval(timer);
      stopping.abort();
    },
  };
}
