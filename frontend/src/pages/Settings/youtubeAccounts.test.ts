import { describe, expect, it } from "vitest";
import { said, told } from "../../i18n/message";
import type { YoutubeStudioAccount } from "../../services/records";
import {
  hasAccount,
  restoredIn,
  configuredIn,
  accountRowStatus,
  createAccountBody,
  formAfterCreate,
  loginTokenFromViewerPath,
  statusTextsAfterLoad,
  type CreateForm,
} from "./youtubeAccounts";

const t = (key: string) => key;
const account = (fields: Partial<YoutubeStudioAccount>): YoutubeStudioAccount => ({
  account_id: "main",
  label: "Main",
  is_default: false,
  trust_channel_defaults: null,
  effective_trust_channel_defaults: false,
  profile_exists: true,
  ...fields,
});

describe("login token from the viewer path", () => {
  it.each([
    ["plain", "/youtube-login?token=abc123", "abc123"],
    ["more query parameters stay in the token", "/youtube-login?token=abc&lang=en", "abc&lang=en"],
    ["taken without decoding", "/youtube-login?token=a%2Fb", "a%2Fb"],
    ["up to a second token=", "/youtube-login?token=one&token=two", "one&"],
    ["no token=", "/youtube-login?session=abc", ""],
    ["an empty token", "/youtube-login?token=", ""],
    ["no path", "", ""],
  ])("%s", (_name, path, token) => expect(loginTokenFromViewerPath(path)).toBe(token));
});

describe("account status texts after a load", () => {
  it("sets tested accounts and keeps the others' texts", () => {
    const before = { kept: said("settings.youtubeImportingCookies"), main: told("old") };
    expect(
      statusTextsAfterLoad(
        before,
        [
          account({ account_id: "main", authenticated: true, status_detail: "ignored" }),
          account({ account_id: "b", authenticated: false, status_detail: "" }),
          account({ account_id: "c", authenticated: false, status_detail: "Cookies expired" }),
          account({ account_id: "kept" }),
        ],
      ),
    ).toEqual({
      kept: said("settings.youtubeImportingCookies"),
      main: said("ui.authenticated"),
      b: said("ui.googleLoginIsRequired"),
      c: told("Cookies expired"),
    });
  });

  it.each([
    ["its status text", account({}), { main: told("Checking Studio session...") }, "Checking Studio session..."],
    ["its status in words", account({}), { main: said("ui.authenticated") }, "ui.authenticated"],
    ["an empty status text", account({ profile_exists: true }), { main: told("") }, "settings.youtubeProfileReady"],
    ["a ready profile", account({ profile_exists: true }), {}, "settings.youtubeProfileReady"],
    ["no profile yet", account({ profile_exists: false }), {}, "settings.youtubeProfileMissing"],
  ])("row line: %s", (_name, row, texts, expected) => expect(accountRowStatus(row, texts, t)).toBe(expected));
});

describe("create body", () => {
  it.each([
    ["a blank label sends the id", { accountId: " main ", label: "  ", trust: "on", makeDefault: true }, { account_id: "main", label: "main", make_default: true, trust_channel_defaults: "on" }],
    ["labels are trimmed", { accountId: "b", label: " Second ", trust: "inherit", makeDefault: false }, { account_id: "b", label: "Second", make_default: false, trust_channel_defaults: "inherit" }],
  ] as const)("%s", (_name, form, body) => expect(createAccountBody(form)).toEqual(body));
});

describe("the create form after its answer", () => {
  const sent: CreateForm = { accountId: "third", label: "Third", trust: "on", makeDefault: true };
  const empty: CreateForm = { accountId: "", label: "", trust: "inherit", makeDefault: false };
  it.each<[string, Partial<CreateForm>, "emptied" | "kept"]>([
    ["holds what was sent", {}, "emptied"],
    ["a new Account ID was typed", { accountId: "fourth" }, "kept"],
    ["a new label was typed", { label: "Fourth" }, "kept"],
    ["the trust was changed", { trust: "off" }, "kept"],
    ["the default switch was changed", { makeDefault: false }, "kept"],
  ])("%s: %s", (_case, change, result) => {
    const current = { ...sent, ...change };
    expect(formAfterCreate(current, sent, empty)).toEqual(result === "emptied" ? empty : current);
  });
});

describe("an account command whose answer was lost, against the list read after it", () => {
  const listed = (fields: Partial<YoutubeStudioAccount>): YoutubeStudioAccount[] => [
    { account_id: "alpha", label: "Alpha", is_default: true, trust_channel_defaults: null, effective_trust_channel_defaults: false, profile_exists: true },
    { account_id: "beta", label: "Beta", is_default: false, trust_channel_defaults: null, effective_trust_channel_defaults: false, profile_exists: true, ...fields },
  ];
  it.each<[string, YoutubeStudioAccount[], "on" | "off" | "inherit", boolean, boolean]>([
    ["the trust as sent", listed({ trust_channel_defaults: true }), "on", false, true],
    ["the trust as it was", listed({}), "on", false, false],
    ["made default", listed({ is_default: true }), "inherit", true, true],
    ["not made default", listed({}), "inherit", true, false],
  ])("configured: %s", (_name, accounts, trust, makeDefault, configured) => {
    expect(configuredIn(accounts, "beta", trust, makeDefault)).toBe(configured);
  });

  it.each<[string, boolean, boolean, boolean]>([
    ["a missing profile now there", false, true, true],
    ["a missing profile still missing", false, false, false],
    ["a profile that was there: nothing to tell by", true, true, false],
  ])("restored: %s", (_name, existedBefore, existsNow, restored) => {
    expect(restoredIn(listed({ profile_exists: existsNow }), "beta", existedBefore)).toBe(restored);
  });

  it("tells an account listed from one that is gone", () => {
    expect([hasAccount(listed({}), "beta"), hasAccount(listed({}), "gamma"), hasAccount([], "alpha")]).toEqual([true, false, false]);
  });
});
