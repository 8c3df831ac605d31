import { describe, expect, it } from "vitest";
import type { StorageStatus } from "../../services/records";
import { failureSaid } from "../../i18n/message";
import { ODD_VALUES } from "../../test/oddValues";
import { EMPTY_R2_FORM, r2Body, r2EndpointShown, r2FormFromStatus, storageSaved } from "./storage";

const status = (overrides: Partial<StorageStatus>): StorageStatus => ({
  mode: "r2",
  account_id: "acc",
  bucket: "b",
  public_base_url: "https://media.example.com",
  endpoint: "https://acc.r2.cloudflarestorage.com",
  secret_configured: true,
  managed_by_environment: false,
  ...overrides,
});

describe("the R2 form from a status", () => {
  it.each([
    ["fills the fields and keeps key fields empty", status({ region: "weur", retention_days: 30 }), { accountId: "acc", bucket: "b", publicUrl: "https://media.example.com", region: "weur", retentionDays: 30, accessKeyId: "", secretAccessKey: "" }],
    ["region and retention fall back", status({ region: "" }), { region: "auto", retentionDays: 7 }],
    ["a local status gives empty fields", { mode: "local" } as StorageStatus, { accountId: "", bucket: "", publicUrl: "", region: "auto" }],
  ])("%s", (_label, given, expected) => {
    expect(r2FormFromStatus(given)).toMatchObject(expected);
  });
});

describe("the R2 body", () => {
  it.each([
    [
      "trims all but the secret, which is sent as typed",
      { accountId: " acc ", bucket: " b ", accessKeyId: " id ", secretAccessKey: "  s3cret ", publicUrl: " https://m ", region: " ", retentionDays: 9 },
      { mode: "r2", account_id: "acc", bucket: "b", access_key_id: "id", secret_access_key: "  s3cret ", public_base_url: "https://m", region: "auto", retention_days: 9 },
    ],
    [
      "empty key fields keep the stored credentials",
      { ...EMPTY_R2_FORM, accountId: "a" },
      { mode: "r2", account_id: "a", bucket: "", access_key_id: "", secret_access_key: "", public_base_url: "", region: "auto", retention_days: 7 },
    ],
  ])("%s", (_label, form, body) => {
    expect(r2Body(form)).toEqual(body);
  });
});

describe("the endpoint shown", () => {
  it.each([
    ["no account id yet", null, "  ", null],
    ["follows the typed account id", null, " abc ", "https://abc.r2.cloudflarestorage.com"],
    ["managed storage shows the backend's", status({ managed_by_environment: true, endpoint: "https://env.example" }), "typed", "https://env.example"],
    ["managed without an endpoint follows the field", status({ managed_by_environment: true, endpoint: "" }), "x", "https://x.r2.cloudflarestorage.com"],
  ])("%s", (_label, given, account, shown) => {
    expect(r2EndpointShown(given, account)).toBe(shown);
  });
});

describe("failure messages", () => {
  it.each([
    [new Error("bucket missing"), { text: "bucket missing" }],
    [new Error(""), { key: "settings.storageTestFailed" }],
    ["text", { key: "settings.storageTestFailed" }],
  ])("%j", (failure, message) => {
    expect(failureSaid(failure, "settings.storageTestFailed")).toEqual(message);
  });
});

// Each stored member the R2 form takes, tried with each odd value: nothing
// throws, a field shows only text, and a value the form could not show goes
// back as it came while its field is left as it was filled.
describe("a status with values of other kinds", () => {
  const members = [
    ["account_id", "accountId"],
    ["bucket", "bucket"],
    ["public_base_url", "publicUrl"],
    ["region", "region"],
    ["retention_days", "retentionDays"],
  ] as const;
  const cases = members.flatMap(([member, field]) => ODD_VALUES.map(([name, value]) => [member, name, field, value] as const));
  it.each(cases)("%s as %s", (member, _name, field, value) => {
    const stored = status({ region: "weur", retention_days: 30, [member]: value });
    const form = r2FormFromStatus(stored);
    const body = r2Body(form, stored);
    if (member === "retention_days") {
      const read = value === "7" || value === 7 ? 7 : value === null ? 7 : value;
      expect(form.retentionDays).toEqual(read);
      expect(body.retention_days).toEqual(read);
      return;
    }
    expect(typeof form[field]).toBe("string");
    const text = typeof value === "string";
    if (text) expect(body[member]).toBe(value);
    else if (value === null) expect(body[member]).toBe(member === "region" ? "auto" : "");
    else expect(body[member]).toEqual(value);
  });

  it("a field the user changed is sent as typed, whatever was stored", () => {
    const stored = status({ bucket: 7 as unknown as string });
    const form = { ...r2FormFromStatus(stored), bucket: "media" };
    expect(r2Body(form, stored).bucket).toBe("media");
  });
});

describe("a save whose answer was lost, against the status read after it", () => {
  const r2 = r2Body({ ...EMPTY_R2_FORM, accountId: "acc", bucket: "media", publicUrl: "https://cdn.example", region: "", secretAccessKey: "s" });
  it.each<[string, Partial<StorageStatus>, Parameters<typeof storageSaved>[1], boolean]>([
    ["R2 stored as sent", { mode: "r2", account_id: "acc", bucket: "media", public_base_url: "https://cdn.example" }, r2, true],
    ["R2 stored with the region it defaults to", { mode: "r2", account_id: "acc", bucket: "media", public_base_url: "https://cdn.example", region: "auto" }, r2, true],
    ["still local", { mode: "local" }, r2, false],
    ["R2 with another bucket", { mode: "r2", account_id: "acc", bucket: "old", public_base_url: "https://cdn.example" }, r2, false],
    ["local stored", { mode: "local" }, { mode: "local" }, true],
    ["still R2", { mode: "r2", account_id: "acc" }, { mode: "local" }, false],
  ])("%s: stored %s", (_name, status, body, stored) => {
    expect(storageSaved(status as StorageStatus, body)).toBe(stored);
  });
});
