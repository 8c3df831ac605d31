import { sameData, type R2StorageBody, type StorageBody, type StorageStatus } from "../../services/records";
import { countOf, textOf } from "../../services/readers";
import { isMissing } from "../../services/pageReaders";

export const R2_HOST_SUFFIX = "r2.cloudflarestorage.com";

export interface R2Form {
  accountId: string;
  bucket: string;
  accessKeyId: string;
  secretAccessKey: string;
  publicUrl: string;
  region: string;
  // Not a field: the page has no control for it. The stored value as read,
  // or as it came when it does not read as a count.
  retentionDays: unknown;
}

export const EMPTY_R2_FORM: R2Form = {
  accountId: "",
  bucket: "",
  accessKeyId: "",
  secretAccessKey: "",
  publicUrl: "",
  region: "auto",
  retentionDays: 7,
};

// The key fields are emptied: the backend never sends them back, and a blank
// field keeps what it stored.
export function r2FormFromStatus(status: StorageStatus): R2Form {
  const retention: unknown = status.retention_days;
  return {
    accountId: textOf(status.account_id) ?? "",
    bucket: textOf(status.bucket) ?? "",
    accessKeyId: "",
    secretAccessKey: "",
    publicUrl: textOf(status.public_base_url) ?? "",
    region: textOf(status.region) || "auto",
    retentionDays: isMissing(retention) ? 7 : (countOf(retention) ?? retention),
  };
}

const STORED_FIELDS = [
  ["account_id", "accountId"],
  ["bucket", "bucket"],
  ["public_base_url", "publicUrl"],
  ["region", "region"],
] as const;

// `stored` is the status the form was filled from: a stored value the form
// could not show (not text) goes back as it came while its field stays as
// the status filled it.
export function r2Body(form: R2Form, stored: StorageStatus | null = null): R2StorageBody {
  const body: R2StorageBody = {
    mode: "r2",
    account_id: form.accountId.trim(),
    bucket: form.bucket.trim(),
    access_key_id: form.accessKeyId.trim(),
    secret_access_key: form.secretAccessKey,
    public_base_url: form.publicUrl.trim(),
    region: form.region.trim() || "auto",
    retention_days: form.retentionDays,
  };
  if (stored === null) return body;
  const filled = r2FormFromStatus(stored);
  for (const [member, field] of STORED_FIELDS) {
    const came: unknown = stored[member];
    if (!isMissing(came) && textOf(came) === undefined && form[field] === filled[field]) body[member] = came;
  }
  return body;
}

export function r2Active(status: StorageStatus | null): boolean {
  return status?.mode === "r2";
}

// null: no address can be shown yet (the page then asks for the account id).
export function r2EndpointShown(status: StorageStatus | null, accountId: string): string | null {
  const endpoint = textOf(status?.endpoint);
  if (status?.managed_by_environment === true && endpoint) return endpoint;
  const account = accountId.trim();
  return account ? `https://${account}.${R2_HOST_SUFFIX}` : null;
}


// Whether a status read after a save whose answer was lost shows the save
// stored: the mode it chose and, for R2, the fields it sent that the status
// gives back (the keys never come back).
export function storageSaved(status: StorageStatus, body: StorageBody): boolean {
  if (status.mode !== body.mode) return false;
  if (body.mode !== "r2") return true;
  const stored = (value: unknown) => (isMissing(value) ? "" : value);
  return (
    sameData(stored(status.account_id), body.account_id) &&
    sameData(stored(status.bucket), body.bucket) &&
    sameData(stored(status.public_base_url), body.public_base_url) &&
    sameData(isMissing(status.region) ? "auto" : status.region, body.region)
  );
}
