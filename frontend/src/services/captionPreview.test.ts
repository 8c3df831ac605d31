import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_CAPTION_SETTINGS, captionPreviewKey, captionPreviewParams } from "./captionStyle";
import {
  CaptionFrameCache,
  FRAME_DEBOUNCE_MS,
  LAYOUT_DEBOUNCE_MS,
  PREVIEW_REQUEST_TIMEOUT_MS,
  PREVIEW_RETRY_PAUSES_MS,
  captionFrameSize,
  createFrameScheduler,
  createLayoutScheduler,
  frameToDraw,
  isCaptionLayout,
  readCaptionLayout,
  type FrameWish,
  type ShownFrame,
} from "./captionPreview";
import type { CaptionLayout } from "./records";

describe("captionFrameSize", () => {
  it.each<[number, number | undefined, string | null]>([
    [600, 1.25, "424x752"],
    [100, 1, "136x240"],
    [600, undefined, "342x608"],
    [600, 0, "342x608"],
    [600, 2, "676x1200"],
    [760, 1, "432x768"],
    [1200, 2, "1080x1920"],
    [508, 1, "288x512"],
    [0, 1, null],
    [Number.NaN, 1, null],
  ])("%s CSS px at ratio %s gives %s", (height, ratio, expected) => {
    expect(captionFrameSize(height, ratio)).toBe(expected);
  });
});

describe("CaptionFrameCache", () => {
  function recordingCache(limit = 24) {
    const released: string[] = [];
    let made = 0;
    const cache = new CaptionFrameCache(limit, {
      create: () => `blob:${++made}`,
      revoke: (url) => released.push(url),
    });
    return { cache, released };
  }
  const image = new Blob(["x"]);

  it("evicts the least recently stored frame at the 25th and releases its URL", () => {
    const { cache, released } = recordingCache();
    for (let i = 1; i <= 24; i++) cache.store(`k${i}`, image);
    expect(released).toEqual([]);
    cache.store("k25", image);
    expect(released).toEqual(["blob:1"]);
    expect(cache.get("k1")).toBeUndefined();
    expect(cache.keys()).toHaveLength(24);
  });

  it("moves a stored-again key to the most recent place, releasing the URL it replaces", () => {
    const { cache, released } = recordingCache(3);
    cache.store("a", image);
    cache.store("b", image);
    cache.store("c", image);
    expect(cache.store("a", image)).toBe("blob:4");
    expect(released).toEqual(["blob:1"]);
    expect(cache.keys()).toEqual(["b", "c", "a"]);
    cache.store("d", image);
    expect(released).toEqual(["blob:1", "blob:2"]);
    expect(cache.keys()).toEqual(["c", "a", "d"]);
  });

  it("releases every URL when cleared", () => {
    const { cache, released } = recordingCache();
    cache.store("a", image);
    cache.store("b", image);
    cache.clear();
    expect(released).toEqual(["blob:1", "blob:2"]);
    expect(cache.keys()).toEqual([]);
  });
});

const layout = (bump = 100): CaptionLayout => ({ words: ["a", "b"], lines: [[0, 1]], active: 1, bump });

describe("readCaptionLayout", () => {
  // The words of a line are drawn side by side as the caption reads: an
  // Arabic line keeps its right-to-left order only while no word of it is
  // set apart from the next.
  it("keeps right-to-left words as they came, cutting only a long one", () => {
    const read = readCaptionLayout({ words: ["مرحبا", "بكم", "x".repeat(300)], lines: [[0, 1, 2]], active: 0, bump: 100 });
    expect(read?.words).toEqual(["مرحبا", "بكم", `${"x".repeat(200)}…`]);
  });
});

describe("isCaptionLayout", () => {
  it.each<[string, unknown, boolean]>([
    ["a whole layout", layout(), true],
    ["null", null, false],
    ["words missing", { lines: [[0]], active: 0, bump: 100 }, false],
    ["lines not of indexes", { words: ["a"], lines: [["0"]], active: 0, bump: 100 }, false],
    ["bump as text", { words: ["a"], lines: [[0]], active: 0, bump: "100" }, false],
  ])("%s", (_name, answer, expected) => {
    expect(isCaptionLayout(answer)).toBe(expected);
  });
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("caption preview scheduling", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const params = captionPreviewParams(DEFAULT_CAPTION_SETTINGS);

  it("makes one layout request for two changes within 150 ms, and drops an earlier answer arriving late", async () => {
    const answers: ReturnType<typeof deferred<unknown>>[] = [];
    const fetchLayout = vi.fn(() => {
      const answer = deferred<unknown>();
      answers.push(answer);
      return answer.promise;
    });
    const applied: CaptionLayout[] = [];
    const scheduler = createLayoutScheduler((l) => applied.push(l), fetchLayout);

    scheduler.schedule("blazer", { ...params, scale: 105 });
    vi.advanceTimersByTime(100);
    scheduler.schedule("blazer", { ...params, scale: 110 });
    vi.advanceTimersByTime(149);
    expect(fetchLayout).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(fetchLayout).toHaveBeenCalledTimes(1);
    expect(fetchLayout.mock.calls[0].slice(0, 2)).toMatchObject(["blazer", { scale: 110 }]);

    scheduler.schedule("blazer", { ...params, scale: 120 });
    vi.advanceTimersByTime(150);
    expect(fetchLayout).toHaveBeenCalledTimes(2);
    answers[1].resolve(layout(107));
    answers[0].resolve(layout(104));
    await vi.runAllTimersAsync();
    expect(applied.map((l) => l.bump)).toEqual([107]);
    scheduler.dispose();
  });

  it("keeps the last layout when a request fails or answers nonsense", async () => {
    const results: unknown[] = [layout(105), new Error("down"), { words: "x" }];
    const fetchLayout = vi.fn(async () => {
      const next = results.shift();
      if (next instanceof Error) throw next;
      return next;
    });
    const applied: CaptionLayout[] = [];
    const scheduler = createLayoutScheduler((l) => applied.push(l), fetchLayout);
    for (let i = 0; i < 3; i++) {
      scheduler.schedule("blazer", params);
      await vi.advanceTimersByTimeAsync(150);
    }
    expect(fetchLayout).toHaveBeenCalledTimes(3);
    expect(applied.map((l) => l.bump)).toEqual([105]);
    scheduler.dispose();
  });

  it("gives up on a request that hangs, and abandons one in flight when the page goes away", async () => {
    const signals: AbortSignal[] = [];
    const hang = (_t: string, _p: unknown, signal: AbortSignal) => {
      signals.push(signal);
      return new Promise<never>(() => {});
    };
    const scheduler = createLayoutScheduler(() => {}, hang);
    scheduler.schedule("blazer", params);
    await vi.advanceTimersByTimeAsync(150);
    expect(signals[0].aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(PREVIEW_REQUEST_TIMEOUT_MS);
    expect(signals[0].aborted).toBe(true);

    scheduler.schedule("blazer", params);
    await vi.advanceTimersByTimeAsync(150);
    scheduler.dispose();
    expect(signals[1].aborted).toBe(true);
  });

  function frameRig() {
    const released: string[] = [];
    let made = 0;
    const cache = new CaptionFrameCache(24, { create: () => `blob:${++made}`, revoke: (url) => released.push(url) });
    const shown: ShownFrame[] = [];
    const fetchFrame = vi.fn(async (_url: string) => new Blob(["png"]));
    const scheduler = createFrameScheduler(cache, (frame) => shown.push(frame), fetchFrame);
    const wish: FrameWish = { template: "blazer", params, size: "424x752", layoutVersion: 1, dragging: false, visible: true };
    return { cache, shown, fetchFrame, scheduler, wish, released };
  }

  it("cancels the frame wait when the document goes to the background and reschedules on return", async () => {
    const { shown, fetchFrame, scheduler, wish } = frameRig();
    scheduler.update(wish);
    await vi.advanceTimersByTimeAsync(300);
    scheduler.update({ ...wish, visible: false });
    await vi.advanceTimersByTimeAsync(1000);
    expect(fetchFrame).not.toHaveBeenCalled();

    scheduler.update(wish);
    await vi.advanceTimersByTimeAsync(449);
    expect(fetchFrame).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(fetchFrame).toHaveBeenCalledTimes(1);
    expect(fetchFrame.mock.calls[0][0]).toMatch(/\/api\/caption-preset-frame\/blazer\?position=bottom&.*&size=424x752$/);
    expect(shown).toEqual([{ key: captionPreviewKey("blazer", params, "424x752"), url: "blob:1" }]);
    scheduler.dispose();
  });

  it("shows a cached frame at once, asks for none while dragging or before a layout, and drops a superseded one", async () => {
    const { shown, fetchFrame, scheduler, wish, cache } = frameRig();
    scheduler.update({ ...wish, layoutVersion: 0 });
    scheduler.update({ ...wish, dragging: true });
    scheduler.update({ ...wish, size: null });
    await vi.advanceTimersByTimeAsync(2000);
    expect(fetchFrame).not.toHaveBeenCalled();

    const key = captionPreviewKey("blazer", params, "424x752");
    cache.store(key, new Blob(["old"]));
    scheduler.update(wish);
    expect(shown).toEqual([{ key, url: "blob:1" }]);

    // A frame whose answer comes after a newer frame was scheduled is not kept.
    const slow = deferred<Blob>();
    fetchFrame.mockImplementationOnce(() => slow.promise);
    scheduler.update({ ...wish, template: "marker" });
    await vi.advanceTimersByTimeAsync(450);
    expect(fetchFrame).toHaveBeenCalledTimes(1);
    scheduler.update({ ...wish, template: "twitch" });
    slow.resolve(new Blob(["late"]));
    await vi.advanceTimersByTimeAsync(0);
    expect(cache.keys()).toEqual([key]);
    await vi.advanceTimersByTimeAsync(450);
    expect(shown.at(-1)?.key).toBe(captionPreviewKey("twitch", params, "424x752"));
    scheduler.dispose();
  });

  it("draws a burned frame only over the settings it was burned for, and nothing when the new one fails", async () => {
    const { shown, fetchFrame, scheduler, wish } = frameRig();
    const drawn = (w: FrameWish) => frameToDraw(shown.at(-1) ?? null, captionPreviewKey(w.template, w.params, w.size!));
    scheduler.update(wish);
    await vi.advanceTimersByTimeAsync(450);
    expect(drawn(wish)).toBe("blob:1");

    // Another colour: the old frame goes at once, long before a new one could come.
    const recoloured = { ...wish, params: { ...params, font_color: "#ff5c68" } };
    scheduler.update(recoloured);
    expect(drawn(recoloured)).toBeNull();
    fetchFrame.mockRejectedValueOnce(new Error("HTTP 500"));
    await vi.advanceTimersByTimeAsync(450);
    expect(fetchFrame).toHaveBeenCalledTimes(2);
    expect(drawn(recoloured)).toBeNull();

    // Back to the first colour: its frame comes from the cache and is drawn again.
    scheduler.update(wish);
    expect(drawn(wish)).toBe("blob:1");
    scheduler.dispose();
  });

  // Both preview requests, each with a fetch that the case answers by hand.
  type Rig = { start: () => void; landed: () => number; dispose: () => void; debounce: number };
  type Answer = { signal: AbortSignal; answer: ReturnType<typeof deferred<unknown>> };
  const schedulers: Array<[string, (asked: Answer[]) => Rig & { wish?: FrameWish; update?: (w: FrameWish) => void }]> = [
    [
      "layout",
      (asked) => {
        const applied: CaptionLayout[] = [];
        const scheduler = createLayoutScheduler(
          (l) => applied.push(l),
          (_t, _p, signal) => {
            const answer = deferred<unknown>();
            asked.push({ signal, answer });
            return answer.promise;
          },
        );
        return { start: () => scheduler.schedule("blazer", params), landed: () => applied.length, dispose: scheduler.dispose, debounce: LAYOUT_DEBOUNCE_MS };
      },
    ],
    [
      "frame",
      (asked) => {
        const shown: ShownFrame[] = [];
        const cache = new CaptionFrameCache(24, { create: () => "blob:1", revoke: () => {} });
        const scheduler = createFrameScheduler(cache, (f) => shown.push(f), (_url, signal) => {
          const answer = deferred<unknown>();
          asked.push({ signal, answer });
          return answer.promise as Promise<Blob>;
        });
        const wish: FrameWish = { template: "blazer", params, size: "424x752", layoutVersion: 1, dragging: false, visible: true };
        return {
          start: () => scheduler.update(wish),
          landed: () => shown.length,
          dispose: scheduler.dispose,
          debounce: FRAME_DEBOUNCE_MS,
          wish,
          update: scheduler.update,
        };
      },
    ],
  ];
  // How a request can come to nothing: the fetch honours the abort of a
  // request that outlasts its bound, or ignores it; or an error answer.
  const failures: Array<[string, (request: Answer) => Promise<void>]> = [
    [
      "no answer within the request's bound",
      async ({ signal, answer }) => {
        signal.addEventListener("abort", () => answer.reject(new DOMException("aborted", "AbortError")));
        await vi.advanceTimersByTimeAsync(PREVIEW_REQUEST_TIMEOUT_MS);
      },
    ],
    [
      "no answer and a fetch that ignores the abort",
      async () => {
        await vi.advanceTimersByTimeAsync(PREVIEW_REQUEST_TIMEOUT_MS);
      },
    ],
    [
      "an error answer",
      async ({ answer }) => {
        answer.reject(new Error("HTTP 500"));
        await vi.advanceTimersByTimeAsync(0);
      },
    ],
  ];
  const goodAnswer = (name: string) => (name === "layout" ? layout(105) : new Blob(["png"]));

  describe.each(schedulers)("a %s request that comes to nothing is asked again", (name, rig) => {
    it.each(failures)("after %s, and its answer lands", async (_failure, fail) => {
      const asked: Answer[] = [];
      const r = rig(asked);
      r.start();
      await vi.advanceTimersByTimeAsync(r.debounce);
      expect(asked).toHaveLength(1);
      await fail(asked[0]);
      expect(asked).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(PREVIEW_RETRY_PAUSES_MS[0]);
      expect(asked).toHaveLength(2);
      asked[1].answer.resolve(goodAnswer(name));
      await vi.advanceTimersByTimeAsync(0);
      expect(r.landed()).toBe(1);
      r.dispose();
    });

    it.each(failures)("after %s, a bounded number of times", async (_failure, fail) => {
      const asked: Answer[] = [];
      const r = rig(asked);
      r.start();
      await vi.advanceTimersByTimeAsync(r.debounce);
      for (const pause of PREVIEW_RETRY_PAUSES_MS) {
        await fail(asked.at(-1)!);
        await vi.advanceTimersByTimeAsync(pause);
      }
      expect(asked).toHaveLength(PREVIEW_RETRY_PAUSES_MS.length + 1);
      await fail(asked.at(-1)!);
      await vi.advanceTimersByTimeAsync(10 * 60_000);
      expect(asked).toHaveLength(PREVIEW_RETRY_PAUSES_MS.length + 1);
      expect(r.landed()).toBe(0);
      r.dispose();
    });

    it("but not once something newer was asked for, nor after the page went away", async () => {
      const asked: Answer[] = [];
      const r = rig(asked);
      r.start();
      await vi.advanceTimersByTimeAsync(r.debounce);
      r.start();
      asked[0].answer.reject(new Error("HTTP 500"));
      await vi.advanceTimersByTimeAsync(r.debounce);
      expect(asked).toHaveLength(2);
      await vi.advanceTimersByTimeAsync(PREVIEW_RETRY_PAUSES_MS[0]);
      expect(asked).toHaveLength(2);

      asked[1].answer.reject(new Error("HTTP 500"));
      r.dispose();
      await vi.advanceTimersByTimeAsync(10 * 60_000);
      expect(asked).toHaveLength(2);
    });
  });

  it.each<[string, Partial<FrameWish>]>([
    ["a drag starts", { dragging: true }],
    ["the document goes to the background", { visible: false }],
  ])("a failed frame request is not asked again once %s", async (_case, change) => {
    const asked: Answer[] = [];
    const r = schedulers[1][1](asked);
    r.start();
    await vi.advanceTimersByTimeAsync(FRAME_DEBOUNCE_MS);
    r.update!({ ...r.wish!, ...change });
    asked[0].answer.reject(new Error("HTTP 500"));
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(asked).toHaveLength(1);
    r.dispose();
  });

  it.each([
    ["nothing shown yet", null, "k1", null],
    ["the frame size not known yet", { key: "k1", url: "blob:1" }, null, null],
    ["the frame of the current settings", { key: "k1", url: "blob:1" }, "k1", "blob:1"],
    ["a frame of other settings", { key: "k1", url: "blob:1" }, "k2", null],
  ])("frameToDraw with %s", (_case, frame, key, expected) => {
    expect(frameToDraw(frame, key)).toBe(expected);
  });
});
