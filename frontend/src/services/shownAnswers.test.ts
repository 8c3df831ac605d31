import { afterEach, describe, expect, it, vi } from "vitest";
import { SHOWN_LIST_ITEMS, SHOWN_MESSAGE_CHARS } from "./boundedText";
import { readCaptionLayout, readCaptionPresets } from "./captionPreview";
import { request } from "./client";
import { shownHighlights } from "../pages/Highlights/clipList";
import { shownWords, wordsOfAnswer } from "../pages/Highlights/transcriptWords";
import { finishedPublishMessage } from "../pages/Library/publish";
import { readLastJob } from "../pages/Sessions/sessionRow";
import { readUpdateState } from "../components/update/readUpdateState";
import {
  normaliseLoginSession,
  readClipList,
  readDrawnAnswer,
  readGeminiWebStatus,
  readModelList,
  readStorageStatus,
  readYoutubeAccountsAnswer,
} from "./pageRecords";
import { api } from "./pageApi";
import { readDependencies, readJob, type Highlight } from "./records";

// Every text an answer brings for a page to draw comes out of its reader
// bounded, and every list it brings for drawing comes out bounded too,
// whatever the backend sent (seen: ten megabytes in one field).
const HUGE = "x".repeat(10 * 1024 * 1024);

// The longest text anywhere in a value, and the longest list.
function longest(value: unknown): { text: number; list: number } {
  if (typeof value === "string") return { text: value.length, list: 0 };
  let found = { text: 0, list: Array.isArray(value) ? value.length : 0 };
  if (typeof value === "object" && value !== null) {
    for (const member of Object.values(value)) {
      const inner = longest(member);
      found = { text: Math.max(found.text, inner.text), list: Math.max(found.list, inner.list) };
    }
  }
  return found;
}

afterEach(() => vi.unstubAllGlobals());

describe("what a page draws from an answer", () => {
  const job = {
    id: "j1",
    kind: "process_clips",
    status: HUGE,
    stage: HUGE,
    message: HUGE,
    error: HUGE,
    notices: [{ code: "n1", message: HUGE }],
    detail: { clips: [{ clip_id: "c1", clip_index: 1, title: HUGE, render_status: HUGE }] },
  };
  const account = { account_id: "main", label: HUGE, status_detail: HUGE, is_default: true, profile_exists: true };
  const preset = {
    font_name: HUGE,
    font_color: HUGE,
    highlight_color: HUGE,
    stroke_color: HUGE,
    background_color: HUGE,
    background_alpha: HUGE,
    text_transform: HUGE,
    preview_line: HUGE,
    preview_emphasis: HUGE,
    caption_line_bar: { color: HUGE },
    [HUGE.slice(0, 1000)]: HUGE,
  };
  const manyWords = Array.from({ length: 50_000 }, (_, index) => `word${index}`);
  const many = (entry: unknown) => Array.from({ length: 20_000 }, () => entry);
  const storage = {
    mode: HUGE,
    reason: HUGE,
    access_key_id_hint: HUGE,
    secret_configured: true,
    managed_by_environment: false,
    maintenance: { note: HUGE },
  };
  const update = {
    state: HUGE,
    current_version: HUGE,
    target_version: HUGE,
    changelog: [HUGE, ...many("a line")],
    download_size: HUGE,
    disk: { ok: false, detail: HUGE },
    superseding: { target_version: HUGE },
    error_code: HUGE,
    reason: HUGE,
    notes: HUGE,
  };
  const highlight = {
    start_time: HUGE,
    end_time: HUGE,
    title: HUGE,
    custom_title: HUGE,
    description: HUGE,
    hook_text: HUGE,
    hook_variants: [{ style: HUGE, text: HUGE }, ...many({ style: "s", text: "t" })],
    selected_hook_variant: HUGE,
    virality_score: HUGE,
    caption_words_override: { start_time: HUGE, end_time: HUGE, words: many({ word: HUGE, start: 0, end: 1 }) },
  } as unknown as Highlight;
  const ended = (result: unknown) => readJob({ id: "p1", kind: "youtube_publish", status: "complete", message: HUGE, result })!;
  // A page's call, answered by a stubbed fetch.
  const answered = (answer: unknown, call: () => Promise<unknown>) => {
    vi.stubGlobal("fetch", vi.fn(async () => new Response(JSON.stringify(answer), { headers: { "Content-Type": "application/json" } })));
    return call();
  };
  const cases: Array<[string, () => unknown, string[]]> = [
    ["a job", () => readJob(job), ["stage", "message", "error", "status", "notices", "detail"]],
    ["a job of 20,000 notices", () => readJob({ ...job, notices: many({ code: "n", message: "m" }) }), ["notices"]],
    [
      "the clips of a session",
      () => ({
        clips: readClipList({
          clips: [{ title: "t", youtube_publish: { verified: true, privacy_status: HUGE }, youtube_publishes: { main: { privacy_status: HUGE } } }, ...many({ title: "t" })],
        }),
      }),
      ["clips"],
    ],
    ["an account's sign-in status", () => answered({ authenticated: false, detail: HUGE, more: { note: HUGE } }, () => api.youtubeStudioStatus("main")), [""]],
    ["a browser opened for cookies", () => answered({ browser: HUGE }, () => api.startCookieLogin()), [""]],
    [
      "the end of a publish",
      () => ({
        warned: finishedPublishMessage(ended({ warning: HUGE })),
        verified: finishedPublishMessage(ended({ privacy_status: HUGE, video_id: HUGE })),
        unconfirmed: finishedPublishMessage(ended({ privacy_status: HUGE })),
      }),
      [""],
    ],
    [
      "the highlights the review page draws",
      () => ({ highlights: shownHighlights([highlight, ...(many({ start_time: "0", end_time: "1", title: "t" }) as Highlight[])]) }),
      ["highlights"],
    ],
    [
      "a transcript of 20,000 words the editor draws",
      () => ({ words: shownWords(wordsOfAnswer([{ word: HUGE, start: 0, end: 1 }, ...many({ word: "w", start: 1, end: 2 })])) }),
      ["words"],
    ],
    ["the YouTube accounts", () => readYoutubeAccountsAnswer({ accounts: [account], deleted_label: HUGE }), ["accounts", "deleted_label"]],
    [
      "many YouTube accounts",
      () => readYoutubeAccountsAnswer({ accounts: Array.from({ length: 20_000 }, (_, index) => ({ ...account, label: "a", account_id: `a${index}` })) }),
      ["accounts"],
    ],
    ["the caption presets", () => readCaptionPresets({ presets: { bold: preset, [HUGE]: preset } }), [""]],
    ["a caption layout of ten-megabyte words", () => readCaptionLayout({ words: [HUGE, HUGE], lines: [[0, 1]], active: 0, bump: 100, anchor: HUGE }), [""]],
    [
      "a caption layout of 50,000 words",
      () => readCaptionLayout({ words: manyWords, lines: manyWords.map((_, index) => [index]), active: 0, bump: 100 }),
      ["words", "lines"],
    ],
    [
      "the Gemini status",
      () => readGeminiWebStatus({ enabled: true, available: false, problem: HUGE, detail: HUGE, cookie_hint: HUGE, default_model: HUGE, model_options: many("m") }),
      [""],
    ],
    ["the cookies' status", () => readDrawnAnswer({ saved: true, cookie_count: 3, browser: HUGE, detail: { note: HUGE, list: many("a") } }), [""]],
    ["a Gemini test", () => readDrawnAnswer({ ok: false, detail: HUGE, models: many("m") }), [""]],
    ["many models", () => ({ models: readModelList({ models: many("m") }) }), ["models"]],
    ["the storage status", () => readStorageStatus(storage), [""]],
    ["a login", () => normaliseLoginSession({ status: HUGE, detail: HUGE, account_id: "main" }), ["status", "detail"]],
    ["an update state", () => readUpdateState(update), [""]],
    ["a session's last job", () => readLastJob({ status: HUGE, error: HUGE, logs: [HUGE, ...many("a line")] }), [""]],
    [
      "the tool check",
      () => readDependencies({ ffmpeg: { installed: true, hint: HUGE, version: HUGE }, [HUGE]: { installed: false, hint: HUGE }, ...Object.fromEntries(many(0).map((_, index) => [`tool${index}`, { installed: true }])) }),
      [""],
    ],
  ];
  it.each(cases)("%s is bounded", async (_name, read, drawn) => {
    const record = (await read()) as Record<string, unknown>;
    expect(record).not.toBeNull();
    for (const member of drawn) {
      const found = longest(member === "" ? record : record[member]);
      expect(found.text, member).toBeLessThanOrEqual(SHOWN_MESSAGE_CHARS + 1);
      expect(found.list, member).toBeLessThanOrEqual(SHOWN_LIST_ITEMS);
    }
  });

  it("what a form takes from a status, and the tool's path, stay whole", () => {
    const status = readStorageStatus({ mode: "r2", account_id: HUGE, bucket: HUGE, public_base_url: HUGE, region: HUGE, endpoint: HUGE, reason: HUGE });
    for (const member of ["account_id", "bucket", "public_base_url", "region", "endpoint"]) expect(status?.[member], member).toBe(HUGE);
    expect(readGeminiWebStatus({ enabled: true, model_options: [HUGE] })?.model_options).toEqual([HUGE]);
    expect(readModelList({ models: [HUGE] })).toEqual([HUGE]);
    expect(readDependencies({ ffmpeg: { installed: true, path: HUGE } })?.ffmpeg.path).toBe(HUGE);
  });

  it("a caption layout keeps few enough words in its lines to draw", () => {
    const words = Array.from({ length: 50_000 }, (_, index) => `w${index}`);
    const layout = readCaptionLayout({ words, lines: [words.map((_, index) => index)], active: 3, bump: 100 });
    const drawn = layout!.lines.flat();
    expect(drawn.length).toBeGreaterThan(0);
    expect(drawn.length).toBeLessThanOrEqual(SHOWN_LIST_ITEMS);
    expect(drawn.slice(0, 3).map((index) => layout!.words[index])).toEqual(["w0", "w1", "w2"]);
  });

  it("a backend's error message is bounded", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response(JSON.stringify({ error: HUGE }), { status: 500, headers: { "Content-Type": "application/json" } })),
    );
    const failure = await request("/api/config").catch((error: Error) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message.length).toBeLessThanOrEqual(SHOWN_MESSAGE_CHARS + 1);
    expect((failure as Error).message.startsWith("xxx")).toBe(true);
  });
});
