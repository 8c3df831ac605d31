import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TranslationKey } from "../../../i18n/en";
import { failureSaid, inWords, said, told, type Message } from "../../../i18n/message";
import type { Highlight, Job, SessionDetail } from "../../../services/records";
import {
  compositeFailure,
  nextFramePosition,
  pickClip,
  previewBody,
  PREVIEW_DEADLINE_MS,
  resultImage,
  jobPathSegment,
  startWithin,
  waitForPreviewJob,
} from "./previewJobs";
import { ODD_VALUES } from "../../../test/oddValues";

// What a failure says, ours named by its key.
const words = (failure: unknown) => inWords((key) => key, failureSaid(failure));
const FALLBACK: TranslationKey = "ui.facecamPreviewFailed";

const clip = (start: string, end: string, title = "Clip", custom_title?: string): Highlight => ({ start_time: start, end_time: end, title, custom_title });

describe("clip pick", () => {
  const list = [clip("0:10", "0:40", "First"), clip("00:01:00,000", "00:01:30,500", "Second", "  Mine  "), clip("abc", "0:50", "Bad"), clip("0:50", "0:50", "Empty")];
  const cases: Array<[string, number[], number | null | undefined, ReturnType<typeof pickClip>]> = [
    [
      "the first selected clip",
      [1, 0],
      undefined,
      { ok: true, index: 0, start: "00:00:10,000", end: "00:00:40,000", label: "First · 00:00:10 - 00:00:40" },
    ],
    [
      "a valid preferred position, trimmed custom title",
      [0],
      1,
      { ok: true, index: 1, start: "00:01:00,000", end: "00:01:30,500", label: "Mine · 00:01:00 - 00:01:30" },
    ],
    ["a preferred position out of range falls back", [1], 9, { ok: true, index: 1, start: "00:01:00,000", end: "00:01:30,500", label: "Mine · 00:01:00 - 00:01:30" }],
    ["a negative preferred position falls back", [1], -1, { ok: true, index: 1, start: "00:01:00,000", end: "00:01:30,500", label: "Mine · 00:01:00 - 00:01:30" }],
    ["nothing selected", [], undefined, { ok: false, message: "ui.facecamPickClipFirst" }],
    ["nothing selected, preferred given", [], 0, { ok: true, index: 0, start: "00:00:10,000", end: "00:00:40,000", label: "First · 00:00:10 - 00:00:40" }],
    ["an unparseable start", [2], undefined, { ok: false, message: "ui.facecamClipRangeInvalid" }],
    ["an end not after the start", [3], undefined, { ok: false, message: "ui.facecamClipRangeInvalid" }],
  ];
  for (const [name, selection, preferred, expected] of cases) {
    it(name, () => expect(pickClip(list, selection, preferred)).toEqual(expected));
  }

  // The clip's times as the backend sent them, each odd value in the start:
  // the pick never throws, reads seconds given as a number or as text, and
  // refuses what does not read.
  it.each(ODD_VALUES)("a start given as %s", (_name, start) => {
    const picked = pickClip([{ start_time: start, end_time: "0:40", title: "T" } as unknown as Highlight], [0]);
    if (start === 7 || start === "7") expect(picked).toMatchObject({ ok: true, start: "00:00:07,000", end: "00:00:40,000" });
    else expect(picked).toEqual({ ok: false, message: "ui.facecamClipRangeInvalid" });
  });

  it("builds the preview body from the pick", () => {
    const session = { url: "https://v/x", session_dir: "/s/abc", highlights: [] } as SessionDetail;
    const picked = pickClip(list, [0]);
    if (!picked.ok) throw new Error("no pick");
    expect(previewBody(session, picked, 0.25)).toEqual({
      url: "https://v/x",
      highlights: [{ start_time: "00:00:10,000", end_time: "00:00:40,000" }],
      session_dir: "/s/abc",
      subtitle_lang: "id",
      position: 0.25,
    });
    expect(previewBody({ ...session, subtitle_lang: "en" }, picked, 0.1).subtitle_lang).toBe("en");
  });
});

describe("frame stepping", () => {
  it("steps from 0.1 to 0.25, 0.4, 0.55, 0.7 and wraps to 0.05", () => {
    const seen: number[] = [];
    let position = 0.1;
    for (let step = 0; step < 6; step += 1) {
      position = nextFramePosition(position);
      seen.push(position);
    }
    const expected = [0.25, 0.4, 0.55, 0.7, 0.05, 0.2];
    seen.forEach((value, at) => expect(value).toBeCloseTo(expected[at], 12));
    expect(seen[4]).toBe(0.05);
  });

  const edges: Array<[number, number]> = [
    [0.7, 0.85],
    [0.71, 0.05],
    [0.9, 0.05],
    [0, 0.15],
  ];
  for (const [from, to] of edges) it(`${from} -> ${to}`, () => expect(nextFramePosition(from)).toBeCloseTo(to, 12));
});

describe("result image and failure texts", () => {
  const images: Array<[string, unknown, string | null]> = [
    ["a jpeg", { content_type: "image/jpeg", frame: "QUJD" }, "data:image/jpeg;base64,QUJD"],
    ["a png with padding", { content_type: "image/png", frame: "QQ==" }, "data:image/png;base64,QQ=="],
    ["not an image type", { content_type: "text/html", frame: "QUJD" }, null],
    ["a type that would bend the address", { content_type: "image/png;x,y", frame: "QUJD" }, null],
    ["a frame that is not Base64", { content_type: "image/png", frame: "<svg>" }, null],
    ["an empty frame", { content_type: "image/png", frame: "" }, null],
    ["no result", null, null],
  ];
  for (const [name, result, expected] of images) it(name, () => expect(resultImage(result)).toBe(expected));

  const notFound = said("ui.facecamAutoNotFound");
  const failures: Array<[string, Message]> = [
    ["No persistent corner facecam detected", notFound],
    ["PERSISTENT CORNER FACECAM missing", notFound],
    ["ffmpeg exited with 1", told("ffmpeg exited with 1")],
    ["", said("ui.facecamPreviewFailed")],
  ];
  for (const [message, expected] of failures) {
    it(`composite failure "${message}"`, () => expect(compositeFailure(new Error(message), "ui.facecamPreviewFailed")).toEqual(expected));
  }
});

describe("preview job wait", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const job = (status: string, extra: Partial<Job> = {}): Job => ({ id: "j1", kind: "preview", status, ...extra });

  function run(answers: Array<Job | Error | null>, signal?: AbortSignal) {
    const fetchJob = vi.fn(async () => {
      const next = answers.length > 1 ? answers.shift()! : answers[0];
      if (next instanceof Error) throw next;
      return next;
    });
    const progress: number[] = [];
    const outcome: { value?: unknown; error?: string } = {};
    const promise = waitForPreviewJob({ jobId: "j1", fetchJob, onProgress: (p) => progress.push(p), fallback: FALLBACK, signal }).then(
      (value) => (outcome.value = value),
      (error: unknown) => (outcome.error = words(error)),
    );
    return { fetchJob, progress, outcome, promise };
  }

  it("polls every second, the first time after one second, and yields the result", async () => {
    const { fetchJob, progress, outcome } = run([job("queued"), job("running", { progress: 0.42 }), job("complete", { result: { frame: "x" } })]);
    await vi.advanceTimersByTimeAsync(999);
    expect(fetchJob).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(fetchJob).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2000);
    expect(outcome.value).toEqual({ frame: "x" });
    expect(progress).toEqual([42, 100]);
    await vi.advanceTimersByTimeAsync(5000);
    expect(fetchJob).toHaveBeenCalledTimes(3);
  });

  const endings: Array<[string, Job | Error, string]> = [
    ["an error with its text", job("error", { error: "decoder broke" }), "decoder broke"],
    ["an error without text", job("error", { error: "" }), FALLBACK],
    ["a cancelled job", job("cancelled"), FALLBACK],
    ["a failed fetch", new Error("Quorvel's backend is not responding on this PC."), "Quorvel's backend is not responding on this PC."],
  ];
  for (const [name, answer, message] of endings) {
    it(`fails on ${name}`, async () => {
      const { fetchJob, outcome } = run([answer]);
      await vi.advanceTimersByTimeAsync(1000);
      expect(outcome.error).toBe(message);
      await vi.advanceTimersByTimeAsync(3000);
      expect(fetchJob).toHaveBeenCalledTimes(1);
    });
  }

  it("limits progress to 0-100 and ignores a progress that is not a number", async () => {
    const { progress } = run([job("running", { progress: 1.7 }), job("running", { progress: -1 }), job("running", { progress: "0.5" as unknown as number }), job("running")]);
    await vi.advanceTimersByTimeAsync(4000);
    expect(progress).toEqual([100, 0]);
  });

  it("gives up at the deadline with the fallback text, without cancelling", async () => {
    const { fetchJob, outcome } = run([job("running", { progress: 0.1 })]);
    await vi.advanceTimersByTimeAsync(PREVIEW_DEADLINE_MS - 1000);
    expect(outcome.error).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1000);
    expect(outcome.error).toBe(FALLBACK);
    const calls = fetchJob.mock.calls.length;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(fetchJob.mock.calls.length).toBe(calls);
    expect(PREVIEW_DEADLINE_MS).toBe(300_000);
  });

  it("keeps polling past an answer that is not a job", async () => {
    const { outcome } = run([null, job("complete", { result: { ok: 1 } })]);
    await vi.advanceTimersByTimeAsync(2000);
    expect(outcome.value).toEqual({ ok: 1 });
  });

  it("lets the first of overlapping answers decide", async () => {
    let release: (value: Job) => void = () => {};
    const slow = new Promise<Job>((resolve) => (release = resolve));
    const answers = [slow, Promise.resolve(job("complete", { result: { n: 2 } }))];
    const fetchJob = vi.fn(() => answers.shift() ?? Promise.resolve(job("running")));
    const seen: unknown[] = [];
    void waitForPreviewJob({ jobId: "j1", fetchJob, onProgress: () => {}, fallback: FALLBACK }).then((value) => seen.push(value));
    await vi.advanceTimersByTimeAsync(2000);
    release(job("complete", { result: { n: 1 } }));
    await vi.advanceTimersByTimeAsync(0);
    expect(seen).toEqual([{ n: 2 }]);
  });

  it("stops its timer when the page goes away", async () => {
    const controller = new AbortController();
    const { fetchJob, outcome } = run([job("running")], controller.signal);
    await vi.advanceTimersByTimeAsync(1000);
    controller.abort();
    await vi.advanceTimersByTimeAsync(5000);
    expect(fetchJob).toHaveBeenCalledTimes(1);
    expect(outcome.error).toBe("aborted");
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("starting a preview job", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("gives up on a request that never answers at the same deadline", async () => {
    const outcome: { error?: string } = {};
    void startWithin(new Promise<never>(() => {}), FALLBACK).catch((error: unknown) => (outcome.error = words(error)));
    await vi.advanceTimersByTimeAsync(PREVIEW_DEADLINE_MS - 1);
    expect(outcome.error).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome.error).toBe(FALLBACK);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("passes an answer or a failure through and frees its timer", async () => {
    await expect(startWithin(Promise.resolve(7), FALLBACK)).resolves.toBe(7);
    await expect(startWithin(Promise.reject(new Error("HTTP 500")), FALLBACK)).rejects.toThrow("HTTP 500");
    expect(vi.getTimerCount()).toBe(0);
  });

  it("stops waiting when the page goes away", async () => {
    const controller = new AbortController();
    const pending = startWithin(new Promise<never>(() => {}), FALLBACK, controller.signal);
    controller.abort();
    await expect(pending).rejects.toThrow("aborted");
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("job ids from the backend's answer", () => {
  const cases: Array<[unknown, string | null]> = [
    ["job-7", "job-7"],
    ["3f2b9c1e-8d4a-4c1b-9f00-aa11bb22cc33", "3f2b9c1e-8d4a-4c1b-9f00-aa11bb22cc33"],
    ["a/b?c", "a%2Fb%3Fc"],
    ["..", null],
    [".", null],
    ["", null],
    [42, "42"],
    [Number.NaN, null],
    [{ id: "x" }, null],
    [undefined, null],
  ];
  for (const [id, expected] of cases) it(`${JSON.stringify(id)} -> ${expected}`, () => expect(jobPathSegment(id)).toBe(expected));
});
