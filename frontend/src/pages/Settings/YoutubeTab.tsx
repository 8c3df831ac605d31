import { ArrowClockwise, Trash, UploadSimple } from "@phosphor-icons/react";
import { useCallback, useEffect, useRef, useState } from "react";
import { Alert } from "../../components/errors/Alert";
import { ConfirmDialog } from "../../components/errors/ConfirmDialog";
import { Badge, Button, Card, Field, Input, Select, Switch } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { api } from "../../services/pageApi";
import { trustSetting, type Job, type TrustSetting, type YoutubeAccountsResponse, type YoutubeStudioAccount } from "../../services/records";
import { isDesktopShell } from "../../services/shellBridge";
import { readYoutubeAccountCache, writeYoutubeAccountCache } from "../../services/youtubeAccountCache";
import type { SettingsTabProps } from "./tabProps";
import {
  accountRowStatus,
  COOKIES_MAX_BYTES,
  createAccountBody,
  loginTokenFromViewerPath,
  statusTextsAfterLoad,
  type CreateForm,
} from "./youtubeAccounts";

const UPLOAD_PACKAGE = "studio-uploader";
const POLL_MS = 1_000;
const EMPTY_FORM: CreateForm = { accountId: "", label: "", trust: "inherit", makeDefault: false };

const errorText = (error: unknown, fallback = "") => (error instanceof Error && error.message ? error.message : fallback);
const wait = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

export function YoutubeTab({ setPageStatus, setPageError }: SettingsTabProps) {
  const { t } = useI18n();
  const stored = useRef(readYoutubeAccountCache());
  const [accounts, setAccounts] = useState<YoutubeStudioAccount[]>(stored.current?.accounts ?? []);
  const [version, setVersion] = useState(stored.current?.package_version ?? "");
  const [loading, setLoading] = useState(false);
  const [texts, setTexts] = useState<Record<string, string>>({});
  const [form, setForm] = useState<CreateForm>(EMPTY_FORM);
  const [pending, setPending] = useState<{ accountId: string; token: string } | null>(null);
  const [verifying, setVerifying] = useState(false);
  const [busy, setBusy] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<YoutubeStudioAccount | null>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const shown = useRef(accounts);
  shown.current = accounts;

  const setText = useCallback((id: string, text: string) => setTexts((all) => ({ ...all, [id]: text })), []);

  const take = useCallback((answer: YoutubeAccountsResponse, withVersion = true) => {
    setAccounts(answer.accounts);
    if (withVersion) setVersion(answer.package_version ?? "");
    writeYoutubeAccountCache(answer);
  }, []);

  // Coming back to the tab reloads quietly over the accounts already shown;
  // a reload the user asked for, or one after a job, always shows itself.
  const load = useCallback(async (quietOverShown = false) => {
    const showLoading = !quietOverShown || shown.current.length === 0;
    if (showLoading) setLoading(true);
    try {
      const answer = await api.youtubeStudioAccounts();
      take(answer);
      setTexts((all) => statusTextsAfterLoad(all, answer.accounts, t));
    } catch (error) {
      setPageError(errorText(error));
    } finally {
      if (showLoading) setLoading(false);
    }
  }, [setPageError, t, take]);

  useEffect(() => {
    void load(true);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Follows a login or cookie import until it ends, even after the tab is left.
  const follow = useCallback(
    async (jobId: string, accountId: string) => {
      for (;;) {
        await wait(POLL_MS);
        let job: Job | null;
        try {
          job = await api.job(jobId);
        } catch {
          continue;
        }
        if (!job) continue;
        setText(accountId, job.message || job.status);
        if (job.status === "complete") {
          try {
            await load();
            const status = await api.youtubeStudioStatus(accountId);
            setText(accountId, status?.authenticated ? t("ui.authenticated") : (status?.detail ?? ""));
          } catch (error) {
            setText(accountId, errorText(error));
          }
          return;
        }
        if (job.status === "error" || job.status === "cancelled") {
          setText(accountId, job.error || job.status);
          return;
        }
      }
    },
    [load, setText, t],
  );

  const create = async (): Promise<string> => {
    const body = createAccountBody(form);
    if (body.account_id === "") throw new Error(t("settings.youtubeAccountIdRequired"));
    take(await api.createYoutubeStudioAccount(body));
    setForm(EMPTY_FORM);
    return body.account_id;
  };

  const startLogin = async (accountId: string) => {
    try {
      const answer = await api.youtubeStudioLogin(accountId);
      setText(accountId, t("ui.youtubeLoginChromeOpened"));
      const viewerPath = answer?.login_session?.viewer_path ?? "";
      if (!isDesktopShell() && viewerPath) {
        const opened = window.open(viewerPath, "_blank");
        if (!opened) setPageStatus(t("ui.youtubeLoginAllowPopups"));
      } else {
        const token = loginTokenFromViewerPath(viewerPath);
        if (token) setPending({ accountId, token });
      }
      if (answer?.job?.id) void follow(answer.job.id, accountId);
    } catch (error) {
      setText(accountId, errorText(error, t("settings.youtubeLoginStartFailed")));
    }
  };

  const addAndLogin = async () => {
    if (form.accountId.trim() === "") {
      setPageStatus(t("settings.youtubeAccountIdRequired"));
      return;
    }
    let accountId: string;
    try {
      accountId = await create();
    } catch (error) {
      setPageError(errorText(error));
      return;
    }
    setPageStatus(t("settings.youtubeAccountCreatedLogin"));
    await startLogin(accountId);
  };

  const importCookies = async (body: { content: string } | { use_saved_source_cookies: true }) => {
    try {
      const accountId = await create();
      setText(accountId, t("settings.youtubeImportingCookies"));
      const answer = await api.youtubeStudioImportCookies(accountId, body);
      setPageStatus(t("settings.youtubeCookiesCreated", { account: accountId }));
      if (answer?.job?.id) void follow(answer.job.id, accountId);
    } catch (error) {
      setPageError(errorText(error));
      void load();
    }
  };

  const chooseCookies = async (file: File | undefined) => {
    if (chooser.current) chooser.current.value = "";
    if (!file) return;
    if (file.size > COOKIES_MAX_BYTES) {
      setPageStatus(t("settings.youtubeCookiesTooLarge"));
      return;
    }
    await importCookies({ content: await file.text() });
  };

  const verify = async () => {
    if (!pending) return;
    setVerifying(true);
    try {
      await api.finishYoutubeStudioLogin(pending.token);
      setPending(null);
    } catch (error) {
      setPageStatus(errorText(error, t("settings.youtubeLoginVerifyFailed")));
    } finally {
      setVerifying(false);
    }
  };

  const configure = async (account: YoutubeStudioAccount, trust: TrustSetting, makeDefault: boolean) => {
    try {
      take(await api.configureYoutubeStudioAccount(account.account_id, { trust_channel_defaults: trust, make_default: makeDefault }), false);
      setPageStatus(
        makeDefault
          ? t("settings.youtubeDefaultSet", { account: account.account_id })
          : t("settings.youtubeUpdated", { account: account.account_id }),
      );
    } catch (error) {
      setPageError(errorText(error));
    }
  };

  const checkLogin = async (accountId: string) => {
    setText(accountId, t("settings.youtubeCheckingSession"));
    try {
      const status = await api.youtubeStudioStatus(accountId);
      setText(accountId, status?.authenticated ? t("ui.authenticated") : (status?.detail ?? ""));
    } catch (error) {
      setText(accountId, errorText(error, t("settings.youtubeStatusCheckFailed")));
    }
  };

  const remove = async () => {
    const account = confirming;
    if (!account || busy) return;
    setBusy(account.account_id);
    try {
      const answer = await api.deleteYoutubeStudioAccount(account.account_id);
      take(answer);
      setTexts((all) => {
        const next = { ...all };
        delete next[account.account_id];
        return next;
      });
      setPageStatus(t("settings.youtubeDeleted", { title: answer?.deleted_label || account.account_id }));
    } catch (error) {
      setPageError(errorText(error));
    } finally {
      setBusy(null);
      setConfirming(null);
    }
  };

  const restore = async (accountId: string) => {
    if (busy) return;
    setBusy(accountId);
    try {
      take(await api.restoreYoutubeStudioProfile(accountId), false);
      setPageStatus(t("settings.youtubeRestored", { account: accountId }));
      void checkLogin(accountId);
    } catch (error) {
      setPageError(errorText(error));
    } finally {
      setBusy(null);
    }
  };

  const blankId = form.accountId.trim() === "";
  return (
    <>
      <Card className="settings-section stack">
        <div className="section-heading">
          <h2>{t("ui.youtubeStudioAccounts")}</h2>
          <p className="muted">{t("settings.youtubeAccountsIntro", { title: UPLOAD_PACKAGE, version: version || "v0.2.0" })}</p>
        </div>
        <Alert tone="info">
          {t("settings.youtubeUploadsDefaultTo")} <strong>{t("ui.private")}</strong>
          {t("settings.youtubeVisibleOnlyWhenChosen")}
        </Alert>
        <div className="grid-3">
          <Field label={t("ui.accountId")} helper={t("settings.youtubeAccountIdHint")}>
            <Input value={form.accountId} placeholder="main" onChange={(event) => setForm({ ...form, accountId: event.target.value })} />
          </Field>
          <Field label={t("ui.label")}>
            <Input value={form.label} placeholder="Main channel" onChange={(event) => setForm({ ...form, label: event.target.value })} />
          </Field>
          <Field label={t("ui.trustUploadDefaults")} helper={t("settings.youtubeTrustHint")}>
            <Select value={form.trust} aria-label={t("ui.trustUploadDefaults")} onChange={(event) => setForm({ ...form, trust: event.target.value as TrustSetting })}>
              <option value="inherit">{t("settings.youtubeTrustInheritGlobal")}</option>
              <option value="on">{t("settings.youtubeTrustOnOption")}</option>
              <option value="off">{t("settings.youtubeTrustOffOption")}</option>
            </Select>
          </Field>
        </div>
        <Switch checked={form.makeDefault} label={t("ui.makeThisTheDefaultYoutubeAccount")} onChange={(makeDefault) => setForm({ ...form, makeDefault })} />
        <Alert tone="info">
          {t("settings.youtubeFastSetupBefore")} <strong>cookies.txt</strong>
          {t("settings.youtubeFastSetupAfter")}
        </Alert>
        <input
          ref={chooser}
          type="file"
          accept=".txt"
          className="file-input-hidden"
          data-testid="cookies-chooser"
          onChange={(event) => void chooseCookies(event.target.files?.[0])}
        />
        <div className="cluster">
          <Button tone="cyan" disabled={blankId} onClick={() => void importCookies({ use_saved_source_cookies: true })}>
            {t("ui.useSavedCookiesTxt")}
          </Button>
          <Button tone="white" disabled={blankId} onClick={() => chooser.current?.click()}>
            <UploadSimple size={18} aria-hidden="true" />
            {t("ui.chooseCookiesTxt")}
          </Button>
          <Button onClick={() => void addAndLogin()}>{t("ui.addLoginManually")}</Button>
          <Button tone="white" disabled={loading} onClick={() => void load()}>
            <ArrowClockwise size={18} aria-hidden="true" />
            {loading ? t("settings.youtubeRefreshing") : t("ui.refresh")}
          </Button>
        </div>
      </Card>
      <Card className="settings-section stack">
        <div className="section-heading">
          <h2>{t("ui.savedProfiles")}</h2>
          <p className="muted">{t("ui.eachAccountUsesItsOwnPersistentChrome")}</p>
        </div>
        {accounts.length === 0 ? (
          <Alert tone="info">{loading ? t("ui.loadingSavedYoutubeStudioAccounts") : t("ui.noYoutubeStudioAccountsFoundYet")}</Alert>
        ) : null}
        <div className="status-list">
          {accounts.map((account) => {
            const trust = trustSetting(account.trust_channel_defaults);
            const working = busy !== null;
            const last = accounts.length <= 1;
            return (
              <div key={account.account_id} className="rail-item status-row is-soft youtube-account-row" data-testid={`youtube-account-${account.account_id}`}>
                <div className="status-copy youtube-account-copy">
                  <strong>{account.label}</strong>
                  <span className="mono muted">{account.account_id}</span>
                  <small className="muted">{accountRowStatus(account, texts, t)}</small>
                </div>
                <div className="youtube-account-controls">
                  <div className="youtube-account-trust">
                    <Field label={t("ui.trustUploadDefaults")}>
                      <Select value={trust} aria-label={`${t("ui.trustUploadDefaults")} ${account.account_id}`} onChange={(event) => void configure(account, event.target.value as TrustSetting, false)}>
                        <option value="inherit">{t("ui.inherit")}</option>
                        <option value="on">{t("ui.on")}</option>
                        <option value="off">{t("ui.off")}</option>
                      </Select>
                    </Field>
                  </div>
                  <div className="youtube-account-default-slot">
                    {account.is_default ? (
                      <Badge>{t("settings.youtubeDefaultBadge")}</Badge>
                    ) : (
                      <Button tone="white" className="youtube-account-action" onClick={() => void configure(account, trust, true)}>
                        {t("ui.makeDefault")}
                      </Button>
                    )}
                  </div>
                  <Button tone="white" className="youtube-account-action" disabled={working} onClick={() => void checkLogin(account.account_id)}>
                    {t("ui.checkLogin")}
                  </Button>
                  {pending?.accountId === account.account_id ? (
                    <Button className="youtube-account-action" disabled={verifying} onClick={() => void verify()}>
                      {verifying ? t("ui.verifyingLogin") : t("ui.youtubeLoginVerify")}
                    </Button>
                  ) : null}
                  <Button tone="white" className="youtube-account-action" disabled={working} onClick={() => void restore(account.account_id)}>
                    {t("ui.restoreProfile")}
                  </Button>
                  <Button className="youtube-account-action" disabled={working} onClick={() => void startLogin(account.account_id)}>
                    {t("ui.loginManually")}
                  </Button>
                  <Button
                    tone="danger"
                    className="youtube-account-action youtube-account-delete"
                    disabled={working || last}
                    title={last ? t("ui.youtubeProfileLastProtected") : t("ui.deleteProfile")}
                    onClick={() => setConfirming(account)}
                  >
                    <Trash size={16} aria-hidden="true" />
                    {busy === account.account_id ? t("ui.deleting") : t("ui.deleteProfile")}
                  </Button>
                </div>
              </div>
            );
          })}
        </div>
      </Card>
      <ConfirmDialog
        open={confirming !== null}
        busy={busy !== null}
        title={t("dialog.deleteYoutubeProfileTitle")}
        confirmLabel={t("ui.deleteProfile")}
        onCancel={() => setConfirming(null)}
        onConfirm={() => void remove()}
      >
        <strong>{confirming?.label}</strong> ({confirming?.account_id}). {t("ui.deleteYoutubeProfileWarning")}
      </ConfirmDialog>
    </>
  );
}
