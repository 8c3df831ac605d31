import { describe, expect, it } from "vitest";
import {
  normaliseHighlight,
  normaliseLoginSession,
  normaliseSessionDetail,
  readClipList,
  readSessionList,
  readYoutubeAccountsAnswer,
} from "./pageRecords";

describe("normalisers of backend records", () => {
  it.each<[string, unknown, unknown]>([
    ["not a record", [1], null],
    ["null", null, null],
    [
      "wrong member types",
      { start_time: 5, end_time: "00:00:02,000", title: null, custom_title: {}, hook_text: "h", virality_score: "90", is_manual: "yes", hook_variants: {}, extra: { kept: true } },
      { start_time: "", end_time: "00:00:02,000", title: "", hook_text: "h", extra: { kept: true } },
    ],
    [
      "lists with stray entries",
      { start_time: "1", end_time: "2", title: "t", hook_variants: [null, { style: "bold", text: "x" }, { style: 1, text: "y" }], caption_words_override: { start_time: "1", end_time: "2", words: [{ word: "a", start: 1, end: 1.2 }, "b"] } },
      { start_time: "1", end_time: "2", title: "t", hook_variants: [{ style: "bold", text: "x" }], caption_words_override: { start_time: "1", end_time: "2", words: [{ word: "a", start: 1, end: 1.2 }] } },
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
    ["counts and flags of the wrong type", { sessions: [{ id: "s", clips_processed: "2", preview_available: "yes" }] }, [{ id: "s" }]],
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
    ["an entry without a text id is left out", { accounts: [{ ...account, account_id: 5 }, { ...account, account_id: "  " }] }, { accounts: [] }],
    ["flags of the wrong type", { accounts: [{ ...account, is_default: "yes", trust_channel_defaults: "on", authenticated: "no", status_detail: {} }] }, { accounts: [{ ...account, is_default: false }] }],
    ["a version that is not text", { accounts: [], package_version: 2 }, { accounts: [] }],
    ["accounts as an object", { accounts: {} }, null],
    ["accounts as a number", { accounts: 5 }, null],
    ["a list, not an object", [account], null],
  ])("accounts: %s", (_name, answer, expected) => {
    expect(readYoutubeAccountsAnswer(answer)).toEqual(expected);
  });
});
