import { ArrowClockwise, Trash, UploadSimple } from "@phosphor-icons/react";
import { useRef } from "react";
import { Alert } from "../../components/errors/Alert";
import { ConfirmDialog } from "../../components/errors/ConfirmDialog";
import { Badge, Button, Card, Field, Input, Select, Switch } from "../../components/ui";
import { useListFocus } from "../../components/ui/listFocus";
import { useI18n } from "../../i18n/I18nProvider";
import { boundedText } from "../../services/boundedText";
import { showsEmptyList } from "../../services/listRead";
import { trustSetting, type TrustSetting } from "../../services/records";
import type { YoutubeAccountsState } from "./useYoutubeAccounts";
import { accountRowStatus } from "./youtubeAccounts";

const UPLOAD_PACKAGE = "studio-uploader";

// The tab draws what the Settings page holds (useYoutubeAccounts).
export function YoutubeTab({ youtube }: { youtube: YoutubeAccountsState }) {
  const { t } = useI18n();
  const { accounts, read, version, loading, texts, form, setForm, pending, verifying, creating, accountBusy, loginBusy, accountsHeld, confirming, setConfirming } = youtube;
  const { load, startLogin, addAndLogin, importCookies, chooseCookies, verify, configure, checkLogin, remove, restore } = youtube;
  const chooser = useRef<HTMLInputElement>(null);
  const keepAccountFocus = useListFocus(".youtube-account-row");

  const blankId = form.accountId.trim() === "";
  const deletingAccount = confirming !== null && accountBusy(confirming.account_id);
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
          onChange={(event) => {
            const file = event.target.files?.[0];
            // Cleared at once, so the same file can be chosen for the next account.
            event.target.value = "";
            void chooseCookies(file);
          }}
        />
        <div className="cluster">
          <Button tone="cyan" disabled={blankId || creating} onClick={() => void importCookies({ use_saved_source_cookies: true })}>
            {t("ui.useSavedCookiesTxt")}
          </Button>
          <Button tone="white" disabled={blankId || creating} onClick={() => chooser.current?.click()}>
            <UploadSimple size={18} aria-hidden="true" />
            {t("ui.chooseCookiesTxt")}
          </Button>
          <Button disabled={creating} onClick={() => void addAndLogin()}>{t("ui.addLoginManually")}</Button>
          <Button tone="white" disabled={loading} onClick={() => void load()}>
            <ArrowClockwise size={18} aria-hidden="true" />
            {loading ? t("settings.youtubeRefreshing") : t("ui.refresh")}
          </Button>
        </div>
      </Card>
      <Card ref={keepAccountFocus} className="settings-section stack">
        <div className="section-heading">
          <h2>{t("ui.savedProfiles")}</h2>
          <p className="muted">{t("ui.eachAccountUsesItsOwnPersistentChrome")}</p>
        </div>
        {accounts.length === 0 ? (
          <Alert tone="info">
            {loading || read === "waiting"
              ? t("ui.loadingSavedYoutubeStudioAccounts")
              : showsEmptyList(read, accounts.length)
                ? t("ui.noYoutubeStudioAccountsFoundYet")
                : t("library.accountsLoadFailed")}
          </Alert>
        ) : null}
        <div className="status-list">
          {accounts.map((account) => {
            const trust = trustSetting(account.trust_channel_defaults);
            const working = accountBusy(account.account_id);
            const last = accounts.length <= 1;
            // The id addresses the account whole; the row draws its start.
            const shownId = boundedText(account.account_id);
            return (
              <div key={account.account_id} className="rail-item status-row is-soft youtube-account-row" data-testid={`youtube-account-${shownId}`}>
                <div className="status-copy youtube-account-copy">
                  <strong>{account.label}</strong>
                  <span className="mono muted">{shownId}</span>
                  <small className="muted">{accountRowStatus(account, texts, t)}</small>
                </div>
                <div className="youtube-account-controls">
                  <div className="youtube-account-trust">
                    <Field label={t("ui.trustUploadDefaults")}>
                      <Select value={trust} disabled={working} aria-label={`${t("ui.trustUploadDefaults")} ${shownId}`} onChange={(event) => void configure(account, event.target.value as TrustSetting, false)}>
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
                      <Button tone="white" className="youtube-account-action" disabled={working} onClick={() => void configure(account, trust, true)}>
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
                  <Button className="youtube-account-action" disabled={working || loginBusy(account.account_id)} onClick={() => void startLogin(account.account_id)}>
                    {t("ui.loginManually")}
                  </Button>
                  <Button
                    tone="danger"
                    className="youtube-account-action youtube-account-delete"
                    disabled={working || last || accountsHeld}
                    title={last ? t("ui.youtubeProfileLastProtected") : t("ui.deleteProfile")}
                    onClick={() => setConfirming(account)}
                  >
                    <Trash size={16} aria-hidden="true" />
                    {working && confirming?.account_id === account.account_id ? t("ui.deleting") : t("ui.deleteProfile")}
                  </Button>
                </div>
              </div>
            );
          })}
        </div>
      </Card>
      <ConfirmDialog
        open={confirming !== null}
        busy={deletingAccount}
        title={t("dialog.deleteYoutubeProfileTitle")}
        confirmLabel={t("ui.deleteProfile")}
        onCancel={() => setConfirming(null)}
        onConfirm={() => void remove()}
      >
        <strong>{confirming?.label}</strong> ({boundedText(confirming?.account_id ?? "")}). {t("ui.deleteYoutubeProfileWarning")}
      </ConfirmDialog>
    </>
  );
}
