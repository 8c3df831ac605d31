import type { R2StorageBody, StorageStatus } from "../../services/records";

export const R2_HOST_SUFFIX = "r2.cloudflarestorage.com";

export interface R2Form {
  accountId: string;
  bucket: string;
  accessKeyId: string;
  secretAccessKey: string;
  publicUrl: string;
  region: string;
  retentionDays: number;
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

const textOf = (value: unknown) => (typeof value === "string" ? value : "");

// The key fields are emptied: the backend never sends them back, and a blank
// field keeps what it stored.
export function r2FormFromStatus(status: StorageStatus): R2Form {
  return {
    accountId: textOf(status.account_id),
    bucket: textOf(status.bucket),
    accessKeyId: "",
    secretAccessKey: "",
    publicUrl: textOf(status.public_base_url),
    region: textOf(status.region) || "auto",
    retentionDays: typeof status.retention_days === "number" ? status.retention_days : 7,
  };
}

export function r2Body(form: R2Form): R2StorageBody {
  return {
    mode: "r2",
    account_id: form.accountId.trim(),
    bucket: form.bucket.trim(),
    access_key_id: form.accessKeyId.trim(),
    secret_access_key: form.secretAccessKey,
    public_base_url: form.publicUrl.trim(),
    region: form.region.trim() || "auto",
    retention_days: form.retentionDays,
  };
}

export function r2Active(status: StorageStatus | null): boolean {
  return status?.mode === "r2";
}

// null: no address can be shown yet (the page then asks for the account id).
export function r2EndpointShown(status: StorageStatus | null, accountId: string): string | null {
  if (status?.managed_by_environment && status.endpoint) return status.endpoint;
  const account = accountId.trim();
  return account ? `https://${account}.${R2_HOST_SUFFIX}` : null;
}

