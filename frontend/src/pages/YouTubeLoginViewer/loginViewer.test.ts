import { describe, expect, it } from "vitest";
import { accountLine, finishingRelease, hasEnded, loginTokenFromSearch, mainStatusLine, vncSocketUrl } from "./loginViewer";

describe("login viewer addresses", () => {
  it.each([
    ["?token=abc", "abc"],
    ["?token=a%2Fb%20c", "a/b c"],
    ["?token=a+b", "a b"],
    ["?other=1", ""],
    ["", ""],
  ])("token of %s", (search, token) => expect(loginTokenFromSearch(search)).toBe(token));

  it.each([
    [{ protocol: "http:", host: "127.0.0.1:47391" }, "a/b c", "ws://127.0.0.1:47391/api/youtube/studio/login-sessions/a%2Fb%20c/vnc"],
    [{ protocol: "https:", host: "studio.example:8443" }, "t", "wss://studio.example:8443/api/youtube/studio/login-sessions/t/vnc"],
  ])("socket of %j", (location, token, url) => expect(vncSocketUrl(location, token)).toBe(url));
});

describe("login viewer texts", () => {
  it.each([
    ["the error first", { error: "boom", session: { status: "active", detail: "d", account_id: "a" }, statusText: "s" }, "boom", true],
    ["then the detail", { error: null, session: { status: "active", detail: "Chrome ready", account_id: "a" }, statusText: "s" }, "Chrome ready", false],
    ["then the status text", { error: null, session: { status: "active", detail: "", account_id: "a" }, statusText: "Waiting for Chrome..." }, "Waiting for Chrome...", false],
    ["no session yet", { error: null, session: null, statusText: "Waiting for Chrome..." }, "Waiting for Chrome...", false],
    ["a terminal session has ended", { error: null, session: { status: "expired", detail: "Too late", account_id: "a" }, statusText: "s" }, "Too late", true],
    ["authenticated has ended", { error: null, session: { status: "authenticated", detail: "", account_id: "a" }, statusText: "ok" }, "ok", true],
    ["a record for the detail is not shown", { error: null, session: { status: "active", detail: {}, account_id: "a" }, statusText: "Waiting for Chrome..." }, "Waiting for Chrome...", false],
    ["a list for the status is no status", { error: null, session: { status: ["expired"], detail: null, account_id: {} }, statusText: "s" }, "s", false],
  ])("%s", (_name, state, line, ended) => {
    expect(mainStatusLine(state as never)).toBe(line);
    expect(hasEnded(state as never)).toBe(ended);
  });

  // The header names the account as the page draws a backend text, and
  // only a text: a record there would stop the page drawing at all.
  it.each([
    ["an id", { status: "active", detail: "", account_id: "main" }, "main"],
    ["no session yet", null, "Preparing account"],
    ["an empty id", { status: "active", detail: "", account_id: "" }, "Preparing account"],
    ["a record for the id", { status: "active", detail: "", account_id: { name: "main" } }, "Preparing account"],
    ["a long id, cut", { status: "active", detail: "", account_id: "a".repeat(300) }, `${"a".repeat(200)}…`],
    ["fifty marks on a letter, five kept", { status: "active", detail: "", account_id: `m${"\u0301".repeat(50)}ain` }, `m${"\u0301".repeat(5)}ain`],
  ])("account: %s", (_name, session, line) => {
    expect(accountLine(session as never)).toBe(line);
  });

  it.each([
    ["not finishing", false, { status: "active", detail: "x", account_id: "a" }, null],
    ["finishing, still finishing Chrome", true, { status: "active", detail: "Finishing Chrome session", account_id: "a" }, null],
    ["finishing, other detail", true, { status: "active", detail: "Sign in to continue", account_id: "a" }, "Sign in to continue"],
    ["finishing, missing detail", true, { status: "active", account_id: "a" }, ""],
    ["finishing, not active", true, { status: "authenticated", detail: "Done", account_id: "a" }, null],
    ["finishing, no session", true, null, null],
  ])("release: %s", (_name, finishing, session, released) => {
    expect(finishingRelease(finishing, session as never)).toBe(released);
  });
});
