import { ArrowClockwise, Cloud, HardDrives } from "@phosphor-icons/react";
import { Alert } from "../../components/errors/Alert";
import { CheckingNotice } from "../../components/errors/CheckingNotice";
import { ErrorPanel } from "../../components/errors/ErrorPanel";
import { Badge, Button, Card, Field, Input } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { inWords } from "../../i18n/message";
import { CollapsibleCard } from "./CollapsibleCard";
import type { OutputFolderState } from "./outputFolder";
import { OutputFolderField } from "./OutputFolderField";
import { countOf, textOf } from "../../services/readers";
import { shownValue, UNKNOWN } from "../../services/pageReaders";
import { isRecord } from "../../services/records";
import { r2Active, r2EndpointShown } from "./storage";
import { STORAGE_SAVE, type StorageSettingsState } from "./useStorageSettings";
import { leftError } from "../../services/leftErrors";

export function StorageSettings({ folder, storage }: { folder: OutputFolderState; storage: StorageSettingsState }) {
  const { t } = useI18n();
  const { status, form, edit, message, error, testing, saving, open } = storage;
  const managed = status?.managed_by_environment === true;
  const r2IsActive = r2Active(status);
  const saveMode = storage.saveMode;
  const test = storage.test;
  const unread = storage.read.state !== "read";

  const endpoint = r2EndpointShown(status, form.accountId);
  const maintenance = isRecord(status?.maintenance) ? status.maintenance : null;
  const keyHint = textOf(status?.access_key_id_hint);
  const reason = textOf(status?.reason);
  const counted = (value: unknown) => shownValue(value, countOf, UNKNOWN);

  return (
    <div className="stack storage-settings">
      <Card className="settings-section storage-primary-card">
        <div className="storage-heading-row">
          <div className="section-heading">
            <h3>{t("ui.mediaStorage")}</h3>
            <p className="muted">{t("ui.chooseWhereFinalVideosAndThumbnailsLive")}</p>
          </div>
          {unread ? null : (
            <Badge className="bg-chart-4 text-main-foreground">{r2IsActive ? t("ui.r2Active") : t("ui.localStorageActive")}</Badge>
          )}
        </div>
        {managed ? <Alert tone="info">{t("ui.thisInstallationIsManagedByServerEnvironment")}</Alert> : null}
        {reason ? <ErrorPanel error={reason} /> : null}
        <div className="storage-local-panel">
          <div className="storage-panel-heading">
            <span className="storage-icon-badge">
              <HardDrives size={22} weight="bold" aria-hidden="true" />
            </span>
            <div className="status-copy">
              <strong>{t("ui.localStorage")}</strong>
              <span className="muted">{t("ui.yourFilesStayOnThisPcByDefault")}</span>
            </div>
          </div>
          <OutputFolderField folder={folder} controlsClassName="storage-output-controls" />
          <p className="storage-local-note">{t("ui.localOnlyKeepsAllMediaOnThis")}</p>
          {unread ? null : (
            <Button tone="cyan" disabled={managed || saving || !r2IsActive} onClick={() => void saveMode(false)}>
              <HardDrives size={18} weight="bold" aria-hidden="true" />
              {t("ui.useLocalStorage")}
            </Button>
          )}
        </div>
      </Card>
      {storage.read.state === "failed" ? (
        <Card className="settings-section" data-testid="storage-unread">
          <p>{t("settings.storageUnreadTitle")}</p>
          <ErrorPanel error={inWords(t, storage.read.reason)} reread={storage.retry} />
          <div className="settings-actions">
            <Button tone="cyan" onClick={storage.retry}>
              <ArrowClockwise size={18} weight="bold" aria-hidden="true" />
              {t("ui.retry")}
            </Button>
          </div>
        </Card>
      ) : storage.read.state === "reading" ? (
        <p className="muted" role="status">
          {t("ui.loadingSettings")}
        </p>
      ) : (
        <CollapsibleCard
          title={t("ui.cloudStorage")}
          leading={
            <span className="storage-icon-badge">
              <Cloud size={22} weight="bold" aria-hidden="true" />
            </span>
          }
          meta={
            <small className="muted">
              {t("ui.optional")} · {t("ui.cloudflareR2")}
              {r2IsActive ? ` · ${t("ui.active")}` : ""}
            </small>
          }
          open={open}
          onToggle={storage.toggle}
          openLabel={t("ui.configureCloudflareR2")}
          closeLabel={t("ui.hideConfiguration")}
        >
          <div className="section-heading">
            <h3>{t("ui.cloudflareR2")}</h3>
            <p className="muted">{t("ui.useTheCloudflareAccountAndR2Bucket")}</p>
          </div>
          <div className="grid-3">
            <Field label={t("ui.accountId")}>
              <Input disabled={managed} value={form.accountId} onChange={(event) => edit({ accountId: event.target.value })} />
            </Field>
            <Field label={t("ui.bucket")}>
              <Input disabled={managed} value={form.bucket} placeholder="quorvel-media" onChange={(event) => edit({ bucket: event.target.value })} />
            </Field>
            <Field label={t("ui.region")}>
              <Input disabled={managed} value={form.region} placeholder="auto" onChange={(event) => edit({ region: event.target.value })} />
            </Field>
          </div>
          <Field label={t("ui.r2Endpoint")} helper={t("ui.derivedAutomaticallyFromAccountId")}>
            <Input readOnly value={endpoint ?? t("settings.enterAccountId")} />
          </Field>
          <div className="grid-3">
            <Field
              label={t("ui.accessKeyId")}
              helper={keyHint ? t("settings.leaveBlankToKeep", { hint: keyHint }) : t("settings.createBucketCredential")}
            >
              <Input
                disabled={managed}
                value={form.accessKeyId}
                placeholder={keyHint || t("settings.r2AccessKeyPlaceholder")}
                onChange={(event) => edit({ accessKeyId: event.target.value })}
              />
            </Field>
            <Field
              label={t("ui.secretAccessKey")}
              helper={status?.secret_configured ? t("settings.leaveBlankToKeepSecret") : t("settings.secretStoredLocally")}
            >
              <Input
                type="password"
                disabled={managed}
                value={form.secretAccessKey}
                placeholder={status?.secret_configured ? t("settings.savedSecret") : t("settings.r2SecretPlaceholder")}
                onChange={(event) => edit({ secretAccessKey: event.target.value })}
              />
            </Field>
            <Field label={t("ui.publicCdnUrl")} helper={t("ui.customDomainOrAnEnabledR2Public")}>
              <Input
                disabled={managed}
                value={form.publicUrl}
                placeholder="https://media.example.com"
                onChange={(event) => edit({ publicUrl: event.target.value })}
              />
            </Field>
          </div>
          <Alert tone="info">{t("ui.r2BucketCredentialNote")}</Alert>
          {maintenance ? (
            <Alert tone={(countOf(maintenance.pending_deletions) ?? 0) > 0 ? "warning" : "info"}>
              {t("settings.r2Maintenance", {
                days: counted(maintenance.orphan_grace_days),
                pending: counted(maintenance.pending_deletions),
                orphans: counted(maintenance.orphan_candidates),
              })}
            </Alert>
          ) : null}
          <div className="settings-actions">
            <Button tone="white" disabled={managed || testing || saving} onClick={() => void test()}>
              <Cloud size={18} weight="bold" aria-hidden="true" />
              {testing ? t("settings.testing") : t("ui.testStorage")}
            </Button>
            <Button tone="cyan" disabled={managed || testing || saving} onClick={() => void saveMode(true)}>
              {saving ? t("settings.saving") : t("ui.saveAndUseR2")}
            </Button>
          </div>
        </CollapsibleCard>
      )}
      <CheckingNotice commandKey={STORAGE_SAVE} />
      {storage.saveError ? <ErrorPanel error={inWords(t, storage.saveError)} reread={() => leftError(STORAGE_SAVE)?.readAgain?.()} /> : null}
      {error ? <ErrorPanel error={inWords(t, error)} /> : null}
      {message ? <Alert tone="info">{inWords(t, message)}</Alert> : null}
      <p className="muted text-sm">{t("ui.credentialSecretsAreNeverReturnedByThe")}</p>
    </div>
  );
}
