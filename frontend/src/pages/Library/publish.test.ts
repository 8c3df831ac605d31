import { describe, expect, it } from "vitest";
import { inWords, told } from "../../i18n/message";
import type { Job, SessionClip, YoutubeStudioAccount } from "../../services/records";
import {
  accountStatusFromRecord,
  afterExperimentalNotice,
  buildPublishRequest,
  endedPublishMessage,
  finishedPublishMessage,
  formatElapsed,
  messageTone,
  publishButton,
  publishedWatchUrl,
  splitTags,
  stageText,
  visibleLogLines,
  type MessageLine,
} from "./publish";

const t = (key: string, values?: Record<string, string | number>) =>
  values ? `${key}${JSON.stringify(values)}` : key;
// A line as the panel shows it.
const shown = (line: MessageLine) => ({ text: inWords(t, line), danger: line.danger });

describe("publish request", () => {
  it.each([
    ["commas and blanks only", " , ,, ", []],
    ["parts trimmed, empties dropped", " shorts, gaming ,,clips ", ["shorts", "gaming", "clips"]],
    ["empty", "", []],
  ])("tags: %s", (_name, text, expected) => {
    expect(splitTags(text)).toEqual(expected);
  });

  it("keeps the key order, trims the title, sends the description as typed and maps trust", () => {
    const body = buildPublishRequest({
      sessionId: "s1",
      position: 2,
      accountId: "main",
      title: "  Best moment  ",
      description: "  ",
      tags: "a, b",
      privacy: "unlisted",
      trust: "inherit",
    });
    expect(JSON.stringify(body)).toBe(
      '{"session_id":"s1","clip_index":2,"account_id":"main","title":"Best moment","description":"  ","tags":["a","b"],"privacy_status":"unlisted","trust_channel_defaults":null}',
    );
    expect(buildPublishRequest({ ...base, trust: "on" }).trust_channel_defaults).toBe("on");
    expect(buildPublishRequest({ ...base, trust: "off" }).trust_channel_defaults).toBe("off");
  });
});

const base = {
  sessionId: "s",
  position: 0,
  accountId: "main",
  title: "t",
  description: "",
  tags: "",
  privacy: "private" as const,
  trust: "inherit" as const,
};

describe("publish steps after the experimental notice", () => {
  it.each([
    ["private starts at once", { accountId: "main", title: "t", privacy: "private" }, { kind: "start" }],
    ["unlisted asks first", { accountId: "main", title: "t", privacy: "unlisted" }, { kind: "confirm" }],
    ["public asks first", { accountId: "main", title: "t", privacy: "public" }, { kind: "confirm" }],
    ["no account is refused before the confirmation", { accountId: "", title: "t", privacy: "public" }, { kind: "refuse", key: "ui.addYoutubeAccountInSettings" }],
    ["a title of spaces is refused", { accountId: "main", title: "   ", privacy: "private" }, { kind: "refuse", key: "ui.youtubeTitleRequired" }],
    ["a title of spaces is refused before the confirmation", { accountId: "main", title: " ", privacy: "public" }, { kind: "refuse", key: "ui.youtubeTitleRequired" }],
    ["the account is checked before the title", { accountId: "", title: "", privacy: "unlisted" }, { kind: "refuse", key: "ui.addYoutubeAccountInSettings" }],
  ] as const)("%s", (_name, input, expected) => {
    expect(afterExperimentalNotice(input)).toEqual(expected);
  });
});

describe("message tone", () => {
  it.each([
    ["Upload FAILED at step 3", "danger"],
    ["Network error", "danger"],
    ["Uploading video", "info"],
    ["", "info"],
  ])("%s", (text, tone) => expect(messageTone(text)).toBe(tone));
});

describe("elapsed time", () => {
  it.each([
    [undefined, "0:00"],
    [null, "0:00"],
    [-3, "0:00"],
    [9.99, "0:09"],
    [125.7, "2:05"],
    [3725, "62:05"],
    [Number.NaN, "0:00"],
  ])("%s s", (seconds, expected) => expect(formatElapsed(seconds)).toBe(expected));
});

const job = (fields: Partial<Job>): Job => ({ id: "j", kind: "youtube_publish", status: "complete", ...fields });

describe("a finished publish", () => {
  it.each([
    ["a warning is shown as it is", job({ result: { warning: "Check the title", video_id: "abc", privacy_status: "public" } }), "Check the title", false],
    ["a video id is a verified publish", job({ result: { privacy_status: "public", video_id: "abc123" } }), 'ui.verifiedPublish{"privacy":"public","video_id":"abc123"}', false],
    ["a numeric video id is shown as text", job({ result: { privacy_status: "private", video_id: 42 } }), 'ui.verifiedPublish{"privacy":"private","video_id":"42"}', false],
    ["no video id is a failure with the job's message", job({ message: "Studio closed early", result: { privacy_status: "public" } }), 'ui.publishNotConfirmed{"detail":"Studio closed early"}', true],
    ["an empty video id too", job({ message: "Done", result: { privacy_status: "public", video_id: "" } }), 'ui.publishNotConfirmed{"detail":"Done"}', true],
    ["no result and no message", job({ result: null }), 'ui.publishNotConfirmed{"detail":"complete"}', true],
  ])("%s", (_name, finished, text, danger) => {
    const message = shown(finishedPublishMessage(finished));
    expect(message).toEqual({ text, danger });
    expect(message.text).not.toContain("undefined");
  });
});

describe("a publish that ended without finishing", () => {
  it.each([
    ["cancelled without error text: the status word, info", job({ status: "cancelled" }), "cancelled", false],
    ["cancelled with a failure text", job({ status: "cancelled", error: "Upload failed at step 2" }), "Upload failed at step 2", true],
    ["cancelled with a calm text", job({ status: "cancelled", error: "Stopped by the user" }), "Stopped by the user", false],
    ["error without error text", job({ status: "error", error: null }), "error", true],
    ["error whose text has no failure word", job({ status: "error", error: "Studio rejected the file" }), "Studio rejected the file", true],
  ])("%s", (_name, ended, text, danger) => expect(shown(endedPublishMessage(ended))).toEqual({ text, danger }));
});

describe("log lines", () => {
  const lines = Array.from({ length: 20 }, (_, at) => `line ${at + 1}`);
  it.each([
    ["the last 14 of 20", job({ logs: lines }), lines.slice(6)],
    ["no logs: the message", job({ logs: [], message: "Uploading" }), ["Uploading"]],
    ["no logs and no message: the waiting text", job({ logs: null, message: "" }), ["ui.waitingForUploaderTelemetry"]],
  ])("%s", (_name, shown, expected) => expect(visibleLogLines(shown, t)).toEqual(expected));

  it.each([
    [null, "queued"],
    ["upload_video_file", "upload video file"],
  ])("stage %s", (stage, expected) => expect(stageText(stage)).toBe(expected));
});

const account = (fields: Partial<YoutubeStudioAccount>): YoutubeStudioAccount => ({
  account_id: "main",
  label: "Main",
  is_default: true,
  trust_channel_defaults: null,
  effective_trust_channel_defaults: false,
  profile_exists: true,
  ...fields,
});

describe("account status", () => {
  it.each([
    ["no record: ask the backend", undefined, "ask"],
    ["record without authenticated: ask", account({}), "ask"],
    ["authenticated without detail", account({ authenticated: true, status_detail: "" }), { authenticated: true, detail: "ui.youtubeStudioSessionReady" }],
    ["signed out without detail", account({ authenticated: false, status_detail: null }), { authenticated: false, detail: "ui.googleLoginIsRequired" }],
    ["the record's detail", account({ authenticated: false, status_detail: "Cookies expired" }), { authenticated: false, detail: "Cookies expired" }],
  ])("%s", (_name, record, expected) => {
    const status = accountStatusFromRecord(record);
    expect(status === "ask" ? status : { ...status, detail: inWords(t, status.detail) }).toEqual(expected);
  });
});

const clip = (fields: Partial<SessionClip>): SessionClip => ({ index: 1, video_url: "/v.mp4", ...fields });

describe("publish button", () => {
  const ready = {
    publishing: false,
    accountsShown: 1,
    status: { authenticated: true, detail: told("") },
    clip: clip({}),
    accountId: "main",
    privacy: "public" as const,
  };
  it.each([
    ["ready", ready, { disabled: false, label: 'ui.uploadPrivacy{"privacy":"PUBLIC"}' }],
    ["publishing", { ...ready, publishing: true }, { disabled: true, label: "ui.publishing" }],
    ["no accounts", { ...ready, accountsShown: 0 }, { disabled: true, label: 'ui.uploadPrivacy{"privacy":"PUBLIC"}' }],
    ["status unknown", { ...ready, status: null }, { disabled: true, label: 'ui.uploadPrivacy{"privacy":"PUBLIC"}' }],
    ["signed out", { ...ready, status: { authenticated: false, detail: told("x") } }, { disabled: true, label: 'ui.uploadPrivacy{"privacy":"PUBLIC"}' }],
    [
      "already verified for this account",
      { ...ready, clip: clip({ youtube_publishes: { main: { verified: true } } }) },
      { disabled: true, label: 'ui.alreadyPublishedTo{"account":"main"}' },
    ],
    [
      "verified for another account only",
      { ...ready, clip: clip({ youtube_publishes: { other: { verified: true } } }) },
      { disabled: false, label: 'ui.uploadPrivacy{"privacy":"PUBLIC"}' },
    ],
  ])("%s", (_name, input, expected) => expect(publishButton(input, t)).toEqual(expected));

  it.each([
    ["the account's record first", clip({ youtube_publishes: { main: { watch_url: "A" } }, youtube_publish: { watch_url: "B" } }), "A"],
    ["else the clip's publish", clip({ youtube_publishes: { other: { watch_url: "A" } }, youtube_publish: { watch_url: "B" } }), "B"],
    ["none", clip({}), null],
  ])("watch url: %s", (_name, shown, expected) => expect(publishedWatchUrl(shown, "main")).toBe(expected));
});
