// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { readYoutubeAccountCache, writeYoutubeAccountCache, YOUTUBE_ACCOUNT_CACHE_KEY } from "./youtubeAccountCache";

const account = {
  account_id: "main",
  label: "Main",
  is_default: true,
  trust_channel_defaults: null,
  effective_trust_channel_defaults: false,
  profile_exists: true,
};

describe("youtubeAccountCache", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ["missing key", null, null],
    ["not JSON", "{accounts:", null],
    ["JSON null", "null", null],
    ["an array", "[]", null],
    ["a number", "7", null],
    ["accounts not an array", JSON.stringify({ accounts: { main: account } }), null],
    ["accounts missing", JSON.stringify({ package_version: "1.0" }), null],
    ["empty accounts", JSON.stringify({ accounts: [] }), { accounts: [] }],
    [
      "a whole answer, unknown members kept",
      JSON.stringify({ accounts: [account], package_version: "0.3.1", extra: 1 }),
      { accounts: [account], package_version: "0.3.1", extra: 1 },
    ],
  ])("reads %s", (_name, stored, expected) => {
    if (stored !== null) window.localStorage.setItem(YOUTUBE_ACCOUNT_CACHE_KEY, stored);
    expect(readYoutubeAccountCache()).toEqual(expected);
  });

  it("writes the whole answer under its key and reads it back", () => {
    writeYoutubeAccountCache({ accounts: [account], package_version: "0.3.1" });
    expect(JSON.parse(window.localStorage.getItem("quorvel.youtube.accounts.v1") ?? "")).toEqual({
      accounts: [account],
      package_version: "0.3.1",
    });
  });

  it("treats storage that throws as absent and ignores a failing write", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    expect(() => writeYoutubeAccountCache({ accounts: [] })).not.toThrow();
    expect(readYoutubeAccountCache()).toBeNull();
  });
});
