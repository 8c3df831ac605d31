import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { failureSaid, MessageError, said, type Message } from "../../i18n/message";
import { useCommands } from "../../services/commands";
import { aimOf, leaving, NotSent, onRead, outcomeFailure, readAgain, runCommand, useHolds, whenKnown, type RunningCommand, type Settled } from "../../services/commandRule";
import { leaveError } from "../../services/leftErrors";
import { forgetDeleted } from "../../services/libraryCache";
import { useRounds } from "../../services/following";
import { type ListRead } from "../../services/listRead";
import { api, ACCOUNTS, loginSessionRecord } from "../../services/pageApi";
import { textOf } from "../../services/readers";
import { isRecord, type TrustSetting, type YoutubeAccountsResponse, type YoutubeStudioAccount } from "../../services/records";
import { isDesktopShell } from "../../services/shellBridge";
import { useStartsUnderWay } from "../../services/startsUnderWay";
import { readYoutubeAccountCache, writeYoutubeAccountCache } from "../../services/youtubeAccountCache";
import {
  accountJobKey,
  accountJobsVersion,
  accountTexts,
  clearPendingLogin,
  onAccountJobCompleted,
  onAccountText,
  pendingLogin,
  setAccountText,
  startAccountJob,
  subscribeAccountJobs,
} from "./accountJobs";
import type { SettingsTabProps } from "./tabProps";
import {
  COOKIES_MAX_BYTES,
  configuredIn,
  createAccountBody,
  formAfterCreate,
  hasAccount,
  restoredIn,
  loginStatus,
  statusTextsAfterLoad,
  type CreateForm,
} from "./youtubeAccounts";

// Deleting, restoring and configuring an account keep their error under
// this name until the next of them, or until a list read shows what one
// whose answer was lost asked for.
export const ACCOUNT_COMMANDS = "youtube-accounts";
// A failed read of the list is said until a read of it succeeds.
export const ACCOUNTS_READ = "youtube-accounts-read";
const listNotRead = (failure: unknown) =>
  leaveError(ACCOUNTS_READ, { failure, record: ACCOUNTS.name, wentThrough: () => true, readAgain: () => void readAgain(ACCOUNTS) });

export const EMPTY_FORM: CreateForm = { accountId: "", label: "", trust: "inherit", makeDefault: false };

export type CookieImport = { content: string } | { use_saved_source_cookies: true };

export interface YoutubeAccountsState {
  accounts: YoutubeStudioAccount[];
  // Whether the accounts shown came from the backend: an empty list after a
  // failed read says nothing of what is saved.
  read: ListRead;
  version: string;
  loading: boolean;
  texts: Record<string, Message>;
  form: CreateForm;
  setForm: (form: CreateForm) => void;
  pending: { accountId: string; token: string } | null;
  verifying: boolean;
  // The create form: one account is made at a time, from what was typed.
  creating: boolean;
  // Whether the account's row has a command on its way.
  accountBusy: (accountId: string) => boolean;
  // Whether a login or cookie import of the account is under way and what
  // came of it is not known yet: its answer is awaited, or was lost and no
  // read has told. Once its job is known a new login may replace it.
  loginBusy: (accountId: string) => boolean;
  // A command on the accounts is on its way or waits for the list read
  // after it: nothing that depends on the list (the last account's
  // protection) is offered meanwhile.
  accountsHeld: boolean;
  confirming: YoutubeStudioAccount | null;
  setConfirming: (account: YoutubeStudioAccount | null) => void;
  load: () => Promise<void>;
  startLogin: (accountId: string) => Promise<void>;
  addAndLogin: () => Promise<void>;
  importCookies: (body: CookieImport) => Promise<void>;
  chooseCookies: (file: File | undefined) => Promise<void>;
  verify: () => Promise<void>;
  configure: (account: YoutubeStudioAccount, trust: TrustSetting, makeDefault: boolean) => Promise<void>;
  checkLogin: (accountId: string) => Promise<void>;
  remove: () => Promise<void>;
  restore: (accountId: string) => Promise<void>;
}

// The YouTube tab's accounts, status texts, typed form and pending login.
// The Settings page holds them, so they outlive a switch to another tab, and
// a followed job still has somewhere to report to when its tab is not shown.
export function useYoutubeAccounts(tab: string, { setPageStatus, setPageError }: SettingsTabProps): YoutubeAccountsState {
  const [stored] = useState(readYoutubeAccountCache);
  const [accounts, setAccounts] = useState<YoutubeStudioAccount[]>(stored?.accounts ?? []);
  const [version, setVersion] = useState(stored?.package_version ?? "");
  const [loading, setLoading] = useState(false);
  const [read, setRead] = useState<ListRead>(stored ? "answered" : "waiting");
  const [texts, setTexts] = useState<Record<string, Message>>(accountTexts);
  const [form, setForm] = useState<CreateForm>(EMPTY_FORM);
  // The jobs followed, and the login to verify, outlive the page.
  useSyncExternalStore(subscribeAccountJobs, accountJobsVersion, accountJobsVersion);
  const pending = pendingLogin();
  const starts = useStartsUnderWay();
  const commands = useCommands();
  const { run } = commands;
  const held = useHolds();
  const rowKey = (accountId: string) => `account:${accountId}`;
  const [confirming, setConfirming] = useState<YoutubeStudioAccount | null>(null);
  const shown = useRef(accounts);
  shown.current = accounts;

  // The list read on entering the tab, one after a job and the list a
  // create answers each take a round; only the newest lands.
  const rounds = useRounds();

  const setText = useCallback((id: string, text: Message) => setTexts((all) => ({ ...all, [id]: text })), []);
  useEffect(() => onAccountText(setText), [setText]);

  const take = useCallback((answer: YoutubeAccountsResponse, withVersion = true) => {
    setAccounts(answer.accounts);
    setRead("answered");
    if (withVersion) setVersion(answer.package_version ?? "");
    writeYoutubeAccountCache(answer);
  }, []);

  // The list read again after each command on the accounts is newer than
  // any read asked before it; a read that fails leaves the list shown and
  // says why.
  useEffect(
    () =>
      onRead(ACCOUNTS, (result) => {
        rounds.begin();
        if (result.ok) {
          take(result.value);
          setTexts((all) => statusTextsAfterLoad(all, result.value.accounts));
        } else listNotRead(result.error);
      }),
    [rounds, take],
  );

  // A command on the accounts: the list is read again once it settles,
  // whatever came of it. Its row is busy until its answer; a lost answer is
  // known once the list read again after it lands. With `tookEffect`, what a
  // list shows of a command whose answer was lost: its error is left
  // (ACCOUNT_COMMANDS) until the next such command or a list that shows it
  // went through.
  const onAccounts = <A,>(send: () => Promise<A>, tookEffect?: (accounts: YoutubeStudioAccount[]) => boolean): RunningCommand<A> =>
    runCommand({
      records: [ACCOUNTS],
      send,
      ...(tookEffect ? { leaves: leaving(ACCOUNT_COMMANDS, ACCOUNTS, (answer) => tookEffect(answer.accounts)) } : {}),
    });

  // What a command that the next step builds on came to: its answer when
  // that says, else what the list read again after it shows.
  const cameTo = async <A,>(command: RunningCommand<A>): Promise<Settled<A>> => {
    const answered = await command.answer;
    return answered.judged ? answered : command;
  };

  // The list after a command that went through: the one read again after
  // it, else (that read failed) the one it answered.
  const listAfter = (settled: Settled<YoutubeAccountsResponse>): YoutubeStudioAccount[] | null => {
    const read = settled.after(ACCOUNTS);
    if (read?.ok) return read.value.accounts;
    if (settled.outcome.kind === "done") {
      take(settled.outcome.answer);
      return settled.outcome.answer.accounts;
    }
    return null;
  };

  // Whether a command went through: its answer said so, or its answer was
  // lost and the list read again shows it took effect.
  const wentThrough = (settled: Settled<YoutubeAccountsResponse>, tookEffect: (accounts: YoutubeStudioAccount[]) => boolean): boolean => {
    const list = listAfter(settled);
    if (settled.outcome.kind === "done") return true;
    return settled.outcome.kind === "unknown" && list !== null && tookEffect(list);
  };

  // Coming back to the tab reloads quietly over the accounts already shown;
  // a reload the user asked for, or one after a job, always shows itself.
  const reload = useCallback(
    async (quietOverShown = false) => {
      const showLoading = !quietOverShown || shown.current.length === 0;
      if (showLoading) setLoading(true);
      const newest = rounds.begin();
      try {
        const answer = await ACCOUNTS.read();
        if (!newest()) return;
        take(answer);
        setTexts((all) => statusTextsAfterLoad(all, answer.accounts));
      } catch (error) {
        if (!newest()) return;
        setRead("failed");
        listNotRead(error);
      } finally {
        if (showLoading) setLoading(false);
      }
    },
    [rounds, take],
  );

  useEffect(() => onAccountJobCompleted(() => reload()), [reload]);

  const onTab = tab === "youtube";
  useEffect(() => {
    if (onTab) void reload(true);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [onTab]);

  // What the user typed while the create was on its way stays in the form.
  const create = async (sent: CreateForm): Promise<string> => {
    const body = createAccountBody(sent);
    if (body.account_id === "") throw new MessageError(said("settings.youtubeAccountIdRequired"));
    const existed = hasAccount(shown.current, body.account_id);
    // Made from the typed form: the list read after it only judges what came of it.
    const settled = await cameTo(runCommand({ records: [ACCOUNTS], recordsOnlyJudge: true, send: () => api.createYoutubeStudioAccount(body) }));
    if (!wentThrough(settled, (list) => !existed && hasAccount(list, body.account_id))) throw outcomeFailure(settled.outcome);
    setForm((current) => formAfterCreate(current, sent, EMPTY_FORM));
    return body.account_id;
  };

  const login = async (accountId: string) => {
    try {
      const started = await startAccountJob(accountId, "login", () => api.youtubeStudioLogin(accountId));
      if (!started) return;
      setAccountText(accountId, said("ui.youtubeLoginChromeOpened"));
      const answer = started.answer;
      const viewerPath = isRecord(answer) && isRecord(answer.login_session) ? (textOf(answer.login_session.viewer_path) ?? "") : "";
      if (!isDesktopShell() && viewerPath) {
        const opened = window.open(viewerPath, "_blank");
        if (!opened) setPageStatus(said("ui.youtubeLoginAllowPopups"));
      }
    } catch (error) {
      setText(accountId, failureSaid(error, "settings.youtubeLoginStartFailed"));
    }
  };

  const startLogin = async (accountId: string) => {
    await run(rowKey(accountId), () => login(accountId));
  };

  const addAndLogin = async () => {
    const sent = form;
    if (sent.accountId.trim() === "") {
      setPageStatus(said("settings.youtubeAccountIdRequired"));
      return;
    }
    await run("create-account", async () => {
      let accountId: string;
      try {
        accountId = await create(sent);
      } catch (error) {
        setPageError(failureSaid(error));
        return;
      }
      setPageStatus(said("settings.youtubeAccountCreatedLogin"));
      await login(accountId);
    });
  };

  const importCookies = async (body: CookieImport) => {
    const sent = form;
    await run("create-account", async () => {
      try {
        const accountId = await create(sent);
        setText(accountId, said("settings.youtubeImportingCookies"));
        await startAccountJob(accountId, "cookies", () => api.youtubeStudioImportCookies(accountId, body));
        setPageStatus(said("settings.youtubeCookiesCreated", { account: accountId }));
      } catch (error) {
        // The accounts were read again after each command that was sent.
        setPageError(failureSaid(error));
      }
    });
  };

  const chooseCookies = async (file: File | undefined) => {
    if (!file) return;
    if (file.size > COOKIES_MAX_BYTES) {
      setPageStatus(said("settings.youtubeCookiesTooLarge"));
      return;
    }
    await importCookies({ content: await file.text() });
  };

  const verify = async () => {
    const login = pending;
    if (!login) return;
    await run("verify-login", async () => {
      try {
        const { outcome } = await runCommand({ records: [loginSessionRecord(login.token)], send: () => api.finishYoutubeStudioLogin(login.token) }).answer;
        if (outcome.kind !== "done") throw outcomeFailure(outcome);
        clearPendingLogin(login);
      } catch (error) {
        setPageStatus(failureSaid(error, "settings.youtubeLoginVerifyFailed"));
      }
    });
  };

  const configure = async (account: YoutubeStudioAccount, trust: TrustSetting, makeDefault: boolean) => {
    await run(rowKey(account.account_id), () =>
      whenKnown(
        onAccounts(
          () => api.configureYoutubeStudioAccount(account.account_id, { trust_channel_defaults: trust, make_default: makeDefault }),
          (list) => configuredIn(list, account.account_id, trust, makeDefault),
        ),
        (settled) => {
          listAfter(settled);
          if (!settled.through) return;
          setPageStatus(said(makeDefault ? "settings.youtubeDefaultSet" : "settings.youtubeUpdated", { account: account.account_id }));
        },
      ),
    );
  };

  const checkLogin = async (accountId: string) => {
    await run(rowKey(accountId), () => checkStatus(accountId));
  };

  const checkStatus = async (accountId: string) => {
    setText(accountId, said("settings.youtubeCheckingSession"));
    try {
      const status = await api.youtubeStudioStatus(accountId);
      setText(accountId, loginStatus(status));
    } catch (error) {
      setText(accountId, failureSaid(error, "settings.youtubeStatusCheckFailed"));
    }
  };

  // One deletion at a time, sent only while the list read just before it
  // still holds the account and another one: the last account and its
  // stored sign-in are never removed, whatever the list on screen says.
  const remove = async () => {
    const account = confirming;
    if (!account) return;
    // The account leaves every view as soon as the backend says it went.
    const gone = (label?: string | null) => {
      forgetDeleted({ kind: "account", id: account.account_id });
      setTexts((all) => {
        const next = { ...all };
        delete next[account.account_id];
        return next;
      });
      setPageStatus(said("settings.youtubeDeleted", { title: label || account.account_id }));
    };
    await run("delete-account", () =>
      run(rowKey(account.account_id), async () => {
        try {
          const command = runCommand({
            records: [ACCOUNTS],
            readFirst: [ACCOUNTS],
            send: (fresh) => {
              const list = fresh(ACCOUNTS).accounts;
              if (!hasAccount(list, account.account_id)) throw new NotSent(null);
              if (list.length < 2) throw new NotSent(new MessageError(said("ui.youtubeProfileLastProtected")));
              return api.deleteYoutubeStudioAccount(account.account_id);
            },
            answered: (outcome) => {
              if (outcome.kind !== "done") return;
              take(outcome.answer);
              gone(outcome.answer.deleted_label);
            },
            leaves: leaving(ACCOUNT_COMMANDS, ACCOUNTS, (answer) => !hasAccount(answer.accounts, account.account_id)),
            // Refused as not found: gone from elsewhere when the list shows it so.
            aims: [aimOf(ACCOUNTS, (answer) => !hasAccount(answer.accounts, account.account_id))],
          });
          await whenKnown(command, (settled) => {
            if (settled.outcome.kind === "done" || !settled.through) return;
            gone(undefined);
          });
        } finally {
          setConfirming(null);
        }
      }),
    );
  };

  const restore = async (accountId: string) => {
    await run(rowKey(accountId), () => {
      const existed = shown.current.some((account) => account.account_id === accountId && account.profile_exists === true);
      // Of a profile that existed, the list read again cannot show a restore.
      const command = onAccounts(
        () => api.restoreYoutubeStudioProfile(accountId),
        (list) => restoredIn(list, accountId, existed),
      );
      return whenKnown(command, (settled) => {
        listAfter(settled);
        if (!settled.through) return;
        setPageStatus(said("settings.youtubeRestored", { account: accountId }));
        void checkStatus(accountId);
      });
    });
  };

  // While no read can tell what a login or import whose answer was lost
  // made, its row says why.
  const shownTexts = { ...texts };
  for (const account of accounts) {
    const under = starts(accountJobKey(account.account_id));
    if (under?.looking && under.failure !== null) shownTexts[account.account_id] = failureSaid(under.failure);
  }

  return {
    accounts,
    read,
    version,
    loading,
    texts: shownTexts,
    form,
    setForm,
    pending,
    verifying: commands.isBusy("verify-login"),
    creating: commands.isBusy("create-account"),
    accountBusy: (accountId) => commands.isBusy(rowKey(accountId)),
    loginBusy: (accountId) => starts(accountJobKey(accountId)) !== null,
    accountsHeld: held(ACCOUNTS),
    confirming,
    setConfirming,
    load: () => reload(),
    startLogin,
    addAndLogin,
    importCookies,
    chooseCookies,
    verify,
    configure,
    checkLogin,
    remove,
    restore,
  };
}
