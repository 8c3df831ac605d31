export interface Poller {
  // Polls now, or, when as many polls as may wait at once are waiting, right
  // after the next one ends.
  now(): void;
  stop(): void;
}

// One poll of a series.
export interface Tick {
  // Aborts when the series stops, and when a later poll's answer has landed:
  // this poll's answer could no longer land, so it is not read.
  readonly signal: AbortSignal;
  // Whether no later poll has landed an answer yet.
  newest(): boolean;
  // Called just before an answer is shown: true when it may land (no later
  // poll has landed one), and every earlier poll still waiting is dropped.
  land(): boolean;
}

// At most this many polls of one series wait for their answers at once. The
// page shares a handful of connections to the backend among all its
// requests, and a poll whose reads hang must not take them all: the polls
// beyond this are skipped until one ends (each read ends within its bound).
// The oldest is not dropped to make room: a backend that is slow rather
// than stuck answers every read after the next poll went out, and dropping
// the oldest then would drop every answer. A poll stops waiting as soon as a
// later one lands, which is what frees the room while the backend answers.
export const POLLS_IN_FLIGHT = 2;

// Polls at once (unless `atOnce` is false) and then every `ms`, whatever an
// earlier poll still waits for: one slow read stops no other. Answers land
// in the order the polls were made, however they arrive: each poll lands
// its answers through its tick, and one that comes after a later poll's is
// dropped. Stopping drops every poll under way.
export function pollEvery(poll: (tick: Tick) => Promise<void>, ms: number, { atOnce = true } = {}): Poller {
  const waiting = new Map<number, AbortController>();
  let made = 0;
  let landed = 0;
  let again = false;
  let stopped = false;

  const drop = (number: number) => {
    waiting.get(number)?.abort();
    waiting.delete(number);
  };
  // A poll asked for while there was no room goes out once there is.
  const roomMade = () => {
    if (!again || waiting.size >= POLLS_IN_FLIGHT) return;
    again = false;
    run();
  };

  const run = () => {
    if (stopped) return;
    if (waiting.size >= POLLS_IN_FLIGHT) {
      again = true;
      return;
    }
    made += 1;
    const mine = made;
    const controller = new AbortController();
    waiting.set(mine, controller);
    const tick: Tick = {
      signal: controller.signal,
      newest: () => !stopped && mine >= landed,
      land: () => {
        if (stopped || mine < landed) return false;
        landed = mine;
        for (const number of [...waiting.keys()]) if (number < mine) drop(number);
        queueMicrotask(roomMade);
        return true;
      },
    };
    new Promise<void>((resolve) => resolve(poll(tick)))
      .catch(() => {
        // A poll reports its own failures.
      })
      .finally(() => {
        // Dropped polls left the count when they were dropped.
        if (waiting.get(mine) !== controller) return;
        waiting.delete(mine);
        roomMade();
      });
  };

  if (atOnce) run();
  const timer = setInterval(() => {
    if (waiting.size < POLLS_IN_FLIGHT) run();
  }, ms);
  return {
    now: run,
    stop: () => {
      stopped = true;
      clearInterval(timer);
      for (const number of [...waiting.keys()]) drop(number);
    },
  };
}
