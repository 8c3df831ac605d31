import { Cloud, HardDrives } from "@phosphor-icons/react";
import { useEffect, useState } from "react";
import { Alert } from "../../components/errors/Alert";
import { ErrorPanel } from "../../components/errors/ErrorPanel";
import { Badge, Button, Card, Field, Input } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { api } from "../../services/pageApi";
import type { StorageStatus } from "../../services/records";
import { CollapsibleCard } from "./CollapsibleCard";
import type { OutputFolderState } from "./outputFolder";
import { OutputFolderField } from "./OutputFolderField";
import { EMPTY_R2_FORM, failureMessage, r2Active, r2Body, r2EndpointShown, r2FormFromStatus, type R2Form } from "./storage";

export function StorageSettings({ folder }: { folder: OutputFolderState }) {
  const { t } = useI18n();
  const [status, setStatus] = useState<StorageStatus | null>(null);
  const [form, setForm] = useState<R2Form>(EMPTY_R2_FORM);
  const [message, setMessage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [testing, setTesting] = useState(false);
  const [saving, setSaving] = useState(false);
  const [open, setOpen] = useState(false);

  const applyStatus = (next: StorageStatus) => {
    setStatus(next);
    setForm(r2FormFromStatus(next));
  };

  useEffect(() => {
    api.storageStatus().then(
      (answer) => answer && applyStatus(answer),
      (failure) => setError(failureMessage(failure, t("settings.storageLoadFailed"))),
    );
    // Loaded once each time the tab opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const edit = (patch: Partial<R2Form>) => setForm((current) => ({ ...current, ...patch }));
  const managed = status?.managed_by_environment === true;
  const r2IsActive = r2Active(status);

  const test = async () => {
    setTesting(true);
    setMessage(null);
    setError(null);
    try {
      const answer = await api.testStorage(r2Body(form));
      setMessage(t(answer?.cors_ok === false ? "settings.storageTestNoCors" : "settings.storageTestReady"));
    } catch (failure) {
      setError(failureMessage(failure, t("settings.storageTestFailed")));
    } finally {
      setTesting(false);
    }
  };

  const saveMode = async (useR2: boolean) => {
    setSaving(true);
    setMessage(null);
    setError(null);
    try {
      const answer = await api.saveStorage(useR2 ? r2Body(form) : { mode: "local" });
      if (answer) applyStatus(answer);
      if (useR2) setOpen(false);
      setMessage(t(useR2 ? "settings.r2Saved" : "settings.localSaved"));
    } catch (failure) {
      setError(failureMessage(failure, t("settings.storageSaveFailed")));
    } finally {
      setSaving(false);
    }
  };

  const endpoint = r2EndpointShown(status, form.accountId);
  const maintenance = status?.maintenance;
  const keyHint = status?.access_key_id_hint;

  return (
    <div className="stack storage-settings">
      <Card className="settings-section storage-primary-card">
        <div className="storage-heading-row">
          <div className="section-heading">
            <h3>{t("ui.mediaStorage")}</h3>
            <p className="muted">{t("ui.chooseWhereFinalVideosAndThumbnailsLive")}</p>
          </div>
          <Badge className="bg-chart-4 text-main-foreground">{r2IsActive ? t("ui.r2Active") : t("ui.localStorageActive")}</Badge>
        </div>
        {managed ? <Alert tone="info">{t("ui.thisInstallationIsManagedByServerEnvironment")}</Alert> : null}
        {status?.reason ? <ErrorPanel error={status.reason} /> : null}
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
          <Button tone="cyan" disabled={managed || saving || !r2IsActive} onClick={() => void saveMode(false)}>
            <HardDrives size={18} weight="bold" aria-hidden="true" />
            {t("ui.useLocalStorage")}
          </Button>
        </div>
      </Card>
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
        onToggle={() => setOpen((was) => !was)}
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
          <Alert tone={maintenance.pending_deletions > 0 ? "warning" : "info"}>
            {t("settings.r2Maintenance", {
              days: maintenance.orphan_grace_days,
              pending: maintenance.pending_deletions,
              orphans: maintenance.orphan_candidates,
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
      {error ? <ErrorPanel error={error} /> : null}
      {message ? <Alert tone="info">{message}</Alert> : null}
      <p className="muted text-sm">{t("ui.credentialSecretsAreNeverReturnedByThe")}</p>
    </div>
  );
}
