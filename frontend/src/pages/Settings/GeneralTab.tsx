import { useState } from "react";
import { ConfirmDialog } from "../../components/errors/ConfirmDialog";
import { Button, Card, Field, Select, Switch } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { said, type Message } from "../../i18n/message";
import { languageOptions, normalizeLanguage, type LanguageCode } from "../../i18n/translations";
import { boundedText } from "../../services/boundedText";
import {
  activeProfileId,
  listProfiles,
  makeProfile,
  applyStoredProfile,
  withNewProfile,
  withoutProfile,
  withUpdatedProfile,
  type CreatorProfile,
} from "../../services/creatorProfiles";
import type { AppConfig } from "../../services/records";
import type { StoredForm } from "../../services/storedForm";
import { previewTheme } from "../../services/useConfigState";
import { CreatorProfilesCard } from "./CreatorProfilesCard";
import { languageConfig, preferencesConfig, THEME_OPTIONS, type PreferencesForm } from "./preferences";
import type { SettingsPage } from "./settingsPage";

export interface GeneralTabProps {
  page: SettingsPage;
  // The unsaved form lives with the page, so a theme being previewed and
  // the form that would save it go together across tab switches.
  preferences: StoredForm<PreferencesForm>;
  profileSaving: boolean;
  runProfileSave: (build: (current: AppConfig) => AppConfig, message: Message) => Promise<void>;
  preferencesSaving: boolean;
  runPreferencesSave: (save: () => Promise<void>) => void;
}

export function GeneralTab({ page, preferences, profileSaving, runProfileSave, preferencesSaving, runPreferencesSave }: GeneralTabProps) {
  const { t, language, setLanguage, languageSaved } = useI18n();
  const { config } = page;
  const { form, edit, saving } = preferences;
  const [deleting, setDeleting] = useState<CreatorProfile | null>(null);

  const savePreferences = async () => {
    const saved = language;
    const sent = form;
    const done = saving(sent);
    const ok = await page.saveConfigWithStatus((current) => preferencesConfig(current, sent, saved), said("ui.savedPreferences"));
    done(ok);
    if (ok) languageSaved(saved);
  };
  // With autosave on, a language choice is stored at once, on its own and in
  // turn with the other saves, once it is the language on screen.
  const chooseLanguage = async (next: LanguageCode) => {
    const autosave = form.autosave;
    if (!(await setLanguage(next)) || !autosave) return;
    const ok = await page.saveConfigWithStatus((current) => languageConfig(current, next), said("ui.savedPreferences"));
    if (ok) languageSaved(next);
  };
  const saveButton = (tone: "cyan" | "primary") => (
    <Button tone={tone} disabled={preferencesSaving} onClick={() => runPreferencesSave(savePreferences)}>
      {t("ui.savePreferences")}
    </Button>
  );

  return (
    <>
      <Card className="settings-section">
        <div className="section-heading">
          <h3>{t("ui.appPreferences")}</h3>
          <p className="muted">{t("ui.generalBehaviorForTheLocalDesktopApp")}</p>
        </div>
        <Field label={t("settings.language")} helper={t("ui.changesQuorvelSInterfaceLanguageOnlyVideo")}>
          <Select aria-label={t("settings.language")} value={language} onChange={(event) => void chooseLanguage(normalizeLanguage(event.target.value))}>
            {languageOptions.map((option) => (
              <option key={option.code} value={option.code}>
                {option.label}
              </option>
            ))}
          </Select>
        </Field>
        <Field label={t("settings.theme")}>
          <Select
            aria-label={t("settings.theme")}
            value={form.theme}
            onChange={(event) => {
              edit({ theme: event.target.value });
              previewTheme(event.target.value);
            }}
          >
            {THEME_OPTIONS.map((option) => (
              <option key={option.value} value={option.value}>
                {option.labelKey ? t(option.labelKey) : option.label}
              </option>
            ))}
          </Select>
        </Field>
        <div className="render-option-block">
          <Switch
            checked={form.translatedCaptions}
            onChange={(checked) => edit({ translatedCaptions: checked })}
            label={t("ui.allowTranslatedCaptions")}
          />
          <p className="muted text-sm">{t("ui.allowTranslatedCaptionsHelper")}</p>
        </div>
        <div className="settings-actions">
          <Switch checked={form.autosave} onChange={(checked) => edit({ autosave: checked })} label={t("ui.autosave")} />
          {saveButton("cyan")}
        </div>
      </Card>
      <Card className="settings-section">
        <div className="section-heading">
          <h3>{t("ui.performance")}</h3>
          <p className="muted">{t("ui.keepHeavyProcessingReadableAndIntentional")}</p>
        </div>
        <div className="tight-stack">
          <Switch checked={form.smartPacing} onChange={(checked) => edit({ smartPacing: checked })} label={t("ui.smartPacing")} />
          <p className="muted text-sm">{t("ui.trimQuietEdgesAndKeepTheShort")}</p>
        </div>
        <Field label={t("ui.faceTracking")} helper={t("ui.opencvFollowsTheLargestFaceOnlyMediapipe")}>
          <Select aria-label={t("ui.faceTracking")} value={form.faceTracking} onChange={(event) => edit({ faceTracking: event.target.value })}>
            <option value="opencv">{t("ui.opencvLargestFaceFast")}</option>
            <option value="mediapipe">{t("ui.mediapipeActiveSpeakerPodcasts")}</option>
          </Select>
        </Field>
        <Switch checked={form.gpu} onChange={(checked) => edit({ gpu: checked })} label={t("ui.gpuAcceleration")} />
        {saveButton("primary")}
      </Card>
      <CreatorProfilesCard
        profiles={listProfiles(config)}
        activeProfileId={activeProfileId(config)}
        busy={profileSaving}
        onSaveNew={(name) => {
          // Its id and time are taken at the press: one press makes one profile.
          const now = new Date();
          return runProfileSave((current) => withNewProfile(current, makeProfile(name, current, undefined, now)), said("ui.profileSaved"));
        }}
        onApply={(profile) => runProfileSave((current) => applyStoredProfile(current, profile.id), said("ui.profileApplied"))}
        onUpdate={(profile) => runProfileSave((current) => withUpdatedProfile(current, profile.id), said("ui.profileSaved"))}
        onRequestDelete={setDeleting}
      />
      <ConfirmDialog
        open={deleting !== null}
        title={t("ui.deleteProfileTitle")}
        confirmLabel={t("ui.deleteProfile")}
        onCancel={() => setDeleting(null)}
        onConfirm={() => {
          const target = deleting;
          setDeleting(null);
          if (target) void runProfileSave((current) => withoutProfile(current, target.id), said("ui.deleteProfile"));
        }}
      >
        <strong>{boundedText(deleting?.name ?? "")}</strong> {t("ui.deleteProfileBody")}
      </ConfirmDialog>
    </>
  );
}
