import { inWords, said, told, type Message, type Translate } from "../../i18n/message";
import { trustSetting, type TrustSetting, type YoutubeStudioAccount } from "../../services/records";


// The token is handed back to the backend exactly as it wrote it.
export function loginTokenFromViewerPath(viewerPath: string): string {
  const parts = viewerPath.split("token=");
  return parts.length > 1 ? parts[1] : "";
}

export function statusTextsAfterLoad(texts: Record<string, Message>, accounts: YoutubeStudioAccount[]): Record<string, Message> {
  const next = { ...texts };
  for (const account of accounts) {
    if (typeof account.authenticated !== "boolean") continue;
    next[account.account_id] = account.authenticated
      ? said("ui.authenticated")
      : account.status_detail
        ? told(account.status_detail)
        : said("ui.googleLoginIsRequired");
  }
  return next;
}

// What a status check answered for the account's row.
export function loginStatus(status: { authenticated?: boolean; detail?: string } | null | undefined): Message {
  return status?.authenticated ? said("ui.authenticated") : told(status?.detail ?? "");
}

export function accountRowStatus(account: YoutubeStudioAccount, texts: Record<string, Message>, t: Translate): string {
  const kept = texts[account.account_id];
  return (kept && inWords(t, kept)) || t(account.profile_exists ? "settings.youtubeProfileReady" : "settings.youtubeProfileMissing");
}

export const COOKIES_MAX_BYTES = 2_000_000;

export interface CreateForm {
  accountId: string;
  label: string;
  trust: TrustSetting;
  makeDefault: boolean;
}

export function createAccountBody(form: CreateForm) {
  const accountId = form.accountId.trim();
  return {
    account_id: accountId,
    label: form.label.trim() || accountId,
    make_default: form.makeDefault,
    trust_channel_defaults: form.trust,
  };
}

// A create's answer empties the form only while it still holds what was sent:
// an Account ID typed meanwhile is the user's next account, not a leftover.
export function formAfterCreate(current: CreateForm, sent: CreateForm, empty: CreateForm): CreateForm {
  const unchanged =
    current.accountId === sent.accountId &&
    current.label === sent.label &&
    current.trust === sent.trust &&
    current.makeDefault === sent.makeDefault;
  return unchanged ? empty : current;
}

// What a list read after a command whose answer was lost says of it.
export function hasAccount(accounts: readonly YoutubeStudioAccount[], accountId: string): boolean {
  return accounts.some((account) => account.account_id === accountId);
}

export function configuredIn(accounts: readonly YoutubeStudioAccount[], accountId: string, trust: TrustSetting, makeDefault: boolean): boolean {
  const account = accounts.find((entry) => entry.account_id === accountId);
  return account !== undefined && trustSetting(account.trust_channel_defaults) === trust && (!makeDefault || account.is_default === true);
}

// A restore shows only where the profile was missing before it.
export function restoredIn(accounts: readonly YoutubeStudioAccount[], accountId: string, existedBefore: boolean): boolean {
  return !existedBefore && accounts.some((account) => account.account_id === accountId && account.profile_exists === true);
}
