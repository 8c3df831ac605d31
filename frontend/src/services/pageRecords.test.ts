import { describe, expect, it } from "vitest";
import {
  normaliseHighlight,
  normaliseLoginSession,
  normaliseSessionDetail,
  readClipList,
  readGeminiWebStatus,
  readLoginSession,
  readSessionList,
  readStorageStatus,
  readStudioStatus,
  readYoutubeAccountsAnswer,
} from "./pageRecords";
import { readCaptionLayout } from "./captionPreview";
import { ODD_VALUES } from "../test/oddValues";

describe("normalisers of backend records", () => {
  it.each<[string, unknown, unknown]>([
    ["not a record", [1], null],
    ["null", null, null],
    [
      "wrong member types",
      { start_time: 5, end_time: "00:00:02,000", title: null, custom_title: {}, hook_text: "h", virality_score: "90", is_manual: "yes", hook_variants: {}, extra: { kept: true } },
      { start_time: "00:00:05,000", end_time: "00:00:02,000", title: "", hook_text: "h", virality_score: 90, extra: { kept: true } },
    ],
    [
      "times and numbers that do not read",
      { start_time: {}, end_time: -4, title: "t", duration_seconds: "long", selected_hook_variant: -1, virality_score: [9] },
      { start_time: "", end_time: "", title: "t" },
    ],
    [
      "lists with stray entries",
      { start_time: "1", end_time: "2", title: "t", hook_variants: [null, { style: "bold", text: "x" }, { style: 1, text: "y" }], caption_words_override: { start_time: "1", end_time: "2", words: [{ word: "a", start: 1, end: 1.2 }, "b"] } },
      { start_time: "1", end_time: "2", title: "t", hook_variants: [{ style: "bold", text: "x" }], caption_words_override: { start_time: "1", end_time: "2", words: [{ word: "a", start: 1, end: 1.2 }, "b"] } },
    ],
  ])("a highlight: %s", (_what, value, expected) => {
    expect(normaliseHighlight(value)).toEqual(expected);
  });

  it.each<[string, unknown, unknown]>([
    ["a list of one null", { url: "u", session_dir: "d", highlights: [null] }, { url: "u", session_dir: "d", highlights: [] }],
    ["a record for the list", { url: "u", session_dir: "d", highlights: {}, caption_available: "no" }, { url: "u", session_dir: "d", highlights: [] }],
    ["texts of other types", { url: 1, session_dir: [], highlights: [], subtitle_lang: {}, last_job: "done" }, { url: "", session_dir: "", highlights: [] }],
  ])("a session: %s", (_what, value, expected) => {
    expect(normaliseSessionDetail(value)).toEqual(expected);
  });

  it.each<[string, unknown, unknown]>([
    ["a record for the detail", { status: "active", detail: {}, account_id: "main" }, { status: "active", detail: "", account_id: "main" }],
    ["nothing", undefined, null],
  ])("a login session: %s", (_what, value, expected) => {
    expect(normaliseLoginSession(value)).toEqual(expected);
  });
});

describe("reading the shared lists", () => {
  const account = { account_id: "main", label: "Main", is_default: true, trust_channel_defaults: null, effective_trust_channel_defaults: true, profile_exists: true };

  it.each([
    ["a good answer stays as it came", { sessions: [{ id: "s1", title: "T", clips_processed: 2, extra: { kept: 1 } }] }, [{ id: "s1", title: "T", clips_processed: 2, extra: { kept: 1 } }]],
    ["null and non-object entries are left out", { sessions: [null, 3, "s", [], { id: "s1" }] }, [{ id: "s1" }]],
    ["objects where text is shown read as missing", { sessions: [{ id: "s1", title: {}, status: [], created_at: 5, thumbnail_url: {} }] }, [{ id: "s1" }]],
    ["a number id is text", { sessions: [{ id: 7 }] }, [{ id: "7" }]],
    ["no id: the folder's name", { sessions: [{ session_dir: "/data/sessions/abc/" }] }, [{ id: "abc", session_dir: "/data/sessions/abc/" }]],
    ["no identity at all is left out", { sessions: [{ title: "T" }, { id: {} }] }, []],
    ["counts and flags of the wrong type", { sessions: [{ id: "s", clips_processed: -2, clips_total: "5", preview_available: "yes" }] }, [{ id: "s", clips_total: 5 }]],
    ["sessions as an object", { sessions: {} }, null],
    ["sessions as a number", { sessions: 5 }, null],
    ["no sessions member", {}, null],
    ["no object", null, null],
  ])("sessions: %s", (_name, answer, expected) => {
    expect(readSessionList(answer)).toEqual(expected);
  });

  it.each([
    ["a good clip stays as it came", { clips: [{ index: 1, title: "A", video_url: "/a.mp4", youtube_publishes: { main: { verified: true, watch_url: "w" } } }] }, [{ index: 1, title: "A", video_url: "/a.mp4", youtube_publishes: { main: { verified: true, watch_url: "w" } } }]],
    ["a null entry keeps its place, so positions stay the backend's", { clips: [null, { index: 2, video_url: "/b.mp4" }] }, [{ index: 1, video_url: "" }, { index: 2, video_url: "/b.mp4" }]],
    ["objects where text is shown read as missing", { clips: [{ index: 1, title: {}, video_url: [], start_time: {} }] }, [{ index: 1, video_url: "" }]],
    ["a publish record of the wrong shape", { clips: [{ index: 1, video_url: "/a", youtube_publish: "yes", youtube_publishes: { main: null, b: { verified: "true", privacy_status: {} } } }] }, [{ index: 1, video_url: "/a", youtube_publishes: { b: { verified: false } } }]],
    ["clips as an object", { clips: {} }, null],
    ["clips as a number", { clips: 5 }, null],
  ])("clips: %s", (_name, answer, expected) => {
    expect(readClipList(answer)).toEqual(expected);
  });

  it.each([
    ["a good answer stays as it came", { accounts: [account], package_version: "v1.2", extra: 1 }, { accounts: [account], package_version: "v1.2", extra: 1 }],
    ["a null entry is left out", { accounts: [null, account] }, { accounts: [account] }],
    ["a label that is an object reads as the id", { accounts: [{ ...account, label: { text: "x" } }] }, { accounts: [{ ...account, label: "main" }] }],
    ["an entry without an id is left out", { accounts: [{ ...account, account_id: {} }, { ...account, account_id: "  " }, { ...account, account_id: null }] }, { accounts: [] }],
    ["an id written as a number is its text", { accounts: [{ ...account, account_id: 5, label: "Five" }] }, { accounts: [{ ...account, account_id: "5", label: "Five" }] }],
    ["flags of the wrong type", { accounts: [{ ...account, is_default: "yes", trust_channel_defaults: "on", authenticated: "no", status_detail: {} }] }, { accounts: [{ ...account, is_default: false }] }],
    ["a version that is not text", { accounts: [], package_version: 2 }, { accounts: [] }],
    ["accounts as an object", { accounts: {} }, null],
    ["accounts as a number", { accounts: 5 }, null],
    ["a list, not an object", [account], null],
  ])("accounts: %s", (_name, answer, expected) => {
    expect(readYoutubeAccountsAnswer(answer)).toEqual(expected);
  });
});

// Every member each reader lists, tried with each odd value: no throw, the
// member reads as its kind or as missing, and the record keeps what it does
// not list.
describe("the shared records with values of other kinds", () => {
  const kindOf = (value: unknown) => (value === undefined || value === null ? "missing" : Array.isArray(value) ? "array" : typeof value);
  const sweep = <R,>(record: Record<string, unknown>, kinds: Record<string, string[]>, read: (value: Record<string, unknown>) => R) =>
    Object.keys(kinds).flatMap((member) => ODD_VALUES.map(([name, value]) => [member, name, { ...record, [member]: value }, kinds, read] as const));

  const summary = { id: "s1", session_dir: "/d/s1", title: "T", clips_processed: 1, clips_total: 2, resumable: true, resumable_clips: 1, extra: 1 };
  const clip = { index: 1, title: "A", video_url: "/a.mp4", start_time: "00:00:01,000", thumbnail_ready: true, extra: 1 };
  const account = { account_id: "main", label: "Main", is_default: true, trust_channel_defaults: null, effective_trust_channel_defaults: true, profile_exists: true, extra: 1 };
  const highlight = { start_time: "1", end_time: "2", title: "t", custom_title: "c", duration_seconds: 1, virality_score: 5, selected_hook_variant: 0, is_manual: false, extra: 1 };
  const gemini = { enabled: true, available: true, problem: "p", detail: "d", has_cookie: true, cookie_hint: "h", model_options: ["m"], default_model: "m", extra: 1 };
  const layout = { words: ["a"], lines: [[0]], active: 0, bump: 100, fit_scale: 1, custom_position_x: 50, margin_v_percent: 20, edge_margin_percent: 4, x_bounds: [17, 83], anchor: "bottom", extra: 1 };
  const text = ["string", "missing"];
  const count = ["number", "missing"];
  const flag = ["boolean", "missing"];
  const cases = [
    ...sweep(summary, { id: ["string"], title: text, clips_processed: count, clips_total: count, resumable: flag, resumable_clips: count }, (value) =>
      readSessionList({ sessions: [value] })?.[0],
    ),
    ...sweep(clip, { index: ["number"], title: text, video_url: ["string"], start_time: text, thumbnail_ready: flag }, (value) => readClipList({ clips: [value] })?.[0]),
    ...sweep(account, { account_id: ["string"], label: ["string"], is_default: ["boolean"], trust_channel_defaults: ["boolean", "missing"] }, (value) =>
      readYoutubeAccountsAnswer({ accounts: [value] })?.accounts[0],
    ),
    ...sweep(
      highlight,
      { start_time: ["string"], end_time: ["string"], title: ["string"], custom_title: text, duration_seconds: count, virality_score: count, selected_hook_variant: count, is_manual: flag },
      normaliseHighlight,
    ),
    ...sweep(
      gemini,
      { enabled: ["boolean"], available: flag, problem: text, detail: ["string"], has_cookie: ["boolean"], cookie_hint: ["string"], model_options: ["array"], default_model: text },
      (value) => readGeminiWebStatus(value) ?? undefined,
    ),
    ...sweep({ authenticated: true, detail: "Signed in", extra: 1 }, { authenticated: ["boolean"], detail: ["string"] }, (value) => readStudioStatus(value) ?? undefined),
    ...sweep({ status: "active", detail: "d", account_id: "a", extra: 1 }, { status: ["string"], detail: ["string"], account_id: ["string"] }, (value) => readLoginSession(value) ?? undefined),
    ...sweep(
      layout,
      { fit_scale: count, custom_position_x: count, margin_v_percent: count, edge_margin_percent: count, x_bounds: ["array", "missing"], anchor: text },
      (value) => readCaptionLayout(value) ?? undefined,
    ),
  ];
  it.each(cases)("%s as %s", (_member, _name, value, kinds, read) => {
    const got = read(value) as Record<string, unknown> | undefined;
    // A record may be left out only for want of an identity, or of the state
    // a login read must say.
    if (got === undefined) {
      expect(["id", "account_id", "status"]).toContain(_member);
      return;
    }
    for (const [member, allowed] of Object.entries(kinds)) expect(allowed).toContain(kindOf(got[member]));
    expect(got.extra).toBe(1);
  });

  it.each<[string, unknown, boolean]>([
    ["a status", { mode: "r2", account_id: "a" }, true],
    ["an answer of another shape", { ok: true }, false],
    ["a mode that is no text", { mode: 2 }, false],
    ["an empty mode", { mode: "" }, false],
    ["a list", [{ mode: "local" }], false],
  ])("a storage answer: %s reads: %s", (_name, answer, reads) => {
    expect(readStorageStatus(answer) !== null).toBe(reads);
  });

  it("keeps the storage members the form takes whole", () => {
    const long = "b".repeat(5_000);
    expect(readStorageStatus({ mode: "r2", bucket: long, retention_days: "30", reason: long })).toMatchObject({ bucket: long, retention_days: "30" });
  });
});
