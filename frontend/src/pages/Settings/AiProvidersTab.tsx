import { ArrowSquareOut, Eraser, Trash } from "@phosphor-icons/react";
import { Alert } from "../../components/errors/Alert";
import { ConfirmDialog } from "../../components/errors/ConfirmDialog";
import { Badge, Button, Field, Input, Select, Switch } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { boundedText } from "../../services/boundedText";
import { openExternal } from "../../services/shellBridge";
import {
  DEFAULT_PROVIDER_ENDPOINT,
  ENGINE_DEFAULT_MODEL,
  GEMINI_KEY_PAGE,
  geminiModelOptions,
  hookHostKind,
  temperatureFromInput,
} from "./aiProviders";
import { CollapsibleCard } from "./CollapsibleCard";
import type { AiProvidersState } from "./useAiProviders";

const HOOK_MODEL_HELP = { openai: "settings.ttsModelHelpOpenAi", gemini: "settings.ttsModelHelpGemini", custom: "settings.ttsModelHelpCustom" } as const;
const HOOK_MODEL_PLACEHOLDER = { openai: "tts-1", gemini: "gemini-3.1-flash-tts-preview", custom: "" } as const;

function ClearKeyButton({ apiKey, baseUrl, onClick }: { apiKey: string; baseUrl: string; onClick: () => void }) {
  const { t } = useI18n();
  return (
    <Button tone="white" disabled={apiKey === "" && baseUrl === DEFAULT_PROVIDER_ENDPOINT} onClick={onClick}>
      <Eraser size={18} weight="bold" aria-hidden="true" />
      {t("ui.clearKey")}
    </Button>
  );
}

interface ModelFieldProps {
  label: string;
  helper: string;
  models: string[];
  emptyOption?: string;
  value: string;
  placeholder?: string;
  onChange: (model: string) => void;
  fetching: boolean;
  onFetch: () => void;
}

// The models offered: the fetched ones, and the model the form holds when
// the list lacks it, so the select shows what a save stores.
export function listedModels(models: string[], value: string, emptyAllowed: boolean): string[] {
  if (models.includes(value) || (value === "" && emptyAllowed)) return models;
  return [value, ...models];
}

// A choice among the fetched models once there are some, else free text.
function ModelField({ label, helper, models, emptyOption, value, placeholder, onChange, fetching, onFetch }: ModelFieldProps) {
  const { t } = useI18n();
  return (
    <div className="settings-inline-field">
      <Field label={label} helper={helper}>
        {models.length > 0 ? (
          <Select aria-label={label} value={value} onChange={(event) => onChange(event.target.value)}>
            {emptyOption !== undefined ? <option value="">{emptyOption}</option> : null}
            {listedModels(models, value, emptyOption !== undefined).map((model) => (
              <option key={model} value={model}>
                {boundedText(model)}
              </option>
            ))}
          </Select>
        ) : (
          <Input value={value} placeholder={placeholder} onChange={(event) => onChange(event.target.value)} />
        )}
      </Field>
      <Button tone="white" disabled={fetching} onClick={onFetch}>
        {fetching ? "..." : t("ui.fetch")}
      </Button>
    </div>
  );
}

export function AiProvidersTab({ ai }: { ai: AiProvidersState }) {
  const { t } = useI18n();
  const { form, edit, status, busy, testResult, cookie } = ai;
  const configuredBadge = (key: string) =>
    key !== "" ? <Badge className="bg-chart-4 text-main-foreground">{t("ui.configured")}</Badge> : <Badge>{t("ui.notConfigured")}</Badge>;
  const cardLabels = { openLabel: t("ui.configure"), closeLabel: t("ui.hideConfiguration") };
  const hookKind = hookHostKind(form.hookBaseUrl);
  const geminiOptions = geminiModelOptions(status, form.geminiModel);

  return (
    <>
      <CollapsibleCard
        title={t("ui.highlightFinder")}
        meta={<span className="muted">{t("ui.textGenerationProviderUsedOnlyToDiscover")}</span>}
        badge={configuredBadge(form.highlightKey)}
        open={ai.openCard === "highlight"}
        onToggle={() => ai.toggle("highlight")}
        {...cardLabels}
      >
        <Field label={t("ui.baseUrl")} helper={t("ui.endpointForHighlightFinding")}>
          <Input value={form.highlightBaseUrl} onChange={(event) => edit({ highlightBaseUrl: event.target.value })} />
        </Field>
        <div className="settings-inline-field">
          <Field label={t("ui.apiKey")} helper={t("ui.savedLocallyNeverShownInLogs")}>
            <Input type="password" value={form.highlightKey} placeholder="AIza..." onChange={(event) => edit({ highlightKey: event.target.value })} />
          </Field>
          <Button tone="secondary" onClick={() => void openExternal(GEMINI_KEY_PAGE)}>
            <ArrowSquareOut size={18} weight="bold" aria-hidden="true" />
            {t("ui.createGeminiApiKey")}
          </Button>
        </div>
        <ModelField
          label={t("ui.model")}
          helper={t("ui.modelUsedToPickHighlightsClickFetch")}
          models={ai.highlightModels}
          value={form.highlightModel}
          onChange={(highlightModel) => edit({ highlightModel })}
          fetching={ai.fetchingHighlight}
          onFetch={() => void ai.fetchHighlightModels()}
        />
        <Field label={t("ui.temperature")} helper={t("ui.higherValuesMakeAiChoicesMoreExploratory")}>
          <Input
            type="number"
            min={0}
            max={2}
            step={0.1}
            value={Number.isFinite(form.temperature) ? form.temperature : ""}
            onChange={(event) => edit({ temperature: temperatureFromInput(event.target.value) })}
          />
        </Field>
        <div className="settings-actions">
          <Button disabled={ai.savingHighlightFinder} onClick={ai.saveHighlightFinder}>
            {t("ui.saveHighlightFinder")}
          </Button>
          <ClearKeyButton apiKey={form.highlightKey} baseUrl={form.highlightBaseUrl} onClick={() => ai.setClearFor("highlight")} />
        </div>
      </CollapsibleCard>

      <CollapsibleCard
        title={t("ui.hookTts")}
        meta={<span className="muted">{t("ui.independentSpeechProviderForSpokenHooksIt")}</span>}
        badge={configuredBadge(form.hookKey)}
        open={ai.openCard === "hook"}
        onToggle={() => ai.toggle("hook")}
        {...cardLabels}
      >
        <Alert tone="info">{t("settings.hookAudioOptional")}</Alert>
        <Field label={t("ui.ttsBaseUrl")} helper={t("ui.dedicatedOpenaiCompatibleSpeechEndpoint")}>
          <Input
            value={form.hookBaseUrl}
            placeholder="https://api.openai.com/v1"
            onChange={(event) => ai.editHookBaseUrl(event.target.value)}
          />
        </Field>
        <Field label={t("ui.ttsApiKey")} helper={t("ui.storedSeparatelyFromTheHighlightFinderKey")}>
          <Input type="password" value={form.hookKey} placeholder="sk-..." onChange={(event) => edit({ hookKey: event.target.value })} />
        </Field>
        <ModelField
          label={t("ui.ttsModel")}
          helper={t(HOOK_MODEL_HELP[hookKind])}
          models={ai.hookModels}
          emptyOption={t("ui.selectTtsModel")}
          value={form.hookModel}
          placeholder={HOOK_MODEL_PLACEHOLDER[hookKind] || t("settings.required")}
          onChange={(hookModel) => edit({ hookModel })}
          fetching={ai.fetchingHook}
          onFetch={() => void ai.fetchHookModels()}
        />
        <div className="settings-actions">
          <Button tone="cyan" disabled={ai.testingTts} onClick={() => void ai.testTts()}>
            {ai.testingTts ? t("settings.testing") : t("settings.testTts")}
          </Button>
          <Button disabled={ai.savingHookTts} onClick={ai.saveHookTts}>{t("ui.saveHookTts")}</Button>
          <ClearKeyButton apiKey={form.hookKey} baseUrl={form.hookBaseUrl} onClick={() => ai.setClearFor("hook")} />
        </div>
      </CollapsibleCard>

      <CollapsibleCard
        title={t("ui.geminiWebSession")}
        meta={<span className="muted">{t("ui.geminiWebBlurb")}</span>}
        badge={status?.enabled ? <Badge className="bg-chart-4 text-main-foreground">{t("ui.on")}</Badge> : <Badge>{t("ui.off")}</Badge>}
        open={ai.openCard === "gemini"}
        onToggle={() => ai.toggle("gemini")}
        {...cardLabels}
      >
        {status && status.available === false ? (
          <Alert tone="warning">
            {t("ui.geminiWebNotInstalled")}
            {status.problem ? ` (${status.problem})` : ""}
          </Alert>
        ) : null}
        <div className="tight-stack">
          <Switch checked={form.geminiEnabled} onChange={(checked) => edit({ geminiEnabled: checked })} label={t("ui.geminiWebEnabled")} />
          <p className="muted text-sm">{t("ui.geminiWebEnabledHelper")}</p>
        </div>
        <Field label={t("ui.geminiWebModel")} helper={t("ui.geminiWebModelHelp")}>
          <Select
            aria-label={t("ui.geminiWebModel")}
            value={form.geminiModel === "" ? ENGINE_DEFAULT_MODEL : form.geminiModel}
            onChange={(event) => edit({ geminiModel: event.target.value === ENGINE_DEFAULT_MODEL ? "" : event.target.value })}
          >
            <option value={ENGINE_DEFAULT_MODEL}>
              {t("ui.geminiWebModelDefault")}
              {status?.default_model ? ` (${status.default_model})` : ""}
            </option>
            {geminiOptions.map((model) => (
              <option key={model} value={model}>
                {boundedText(model)}
              </option>
            ))}
          </Select>
        </Field>
        <Field label={t("ui.geminiWebCookieLabel")} helper={t("ui.geminiWebCookieHelp")}>
          <Input
            type="password"
            value={cookie}
            placeholder="SID=...; SAPISID=...; __Secure-1PSID=..."
            onChange={(event) => ai.typeCookie(event.target.value)}
          />
        </Field>
        <div className="settings-actions">
          <Button tone="cyan" disabled={busy !== null} onClick={() => void ai.saveGemini()}>
            {busy === "save" ? t("ui.working") : t("ui.geminiWebSave")}
          </Button>
          <Button tone="white" disabled={busy !== null || status?.available === false} onClick={() => void ai.testGemini()}>
            {busy === "test" ? t("ui.working") : t("ui.geminiWebTest")}
          </Button>
          {status?.has_cookie ? (
            <Button tone="white" disabled={busy !== null} onClick={() => ai.setRemoveOpen(true)}>
              <Trash size={18} weight="bold" aria-hidden="true" />
              {t("ui.geminiWebRemove")}
            </Button>
          ) : null}
        </div>
        {status ? (
          <p className="muted text-sm">
            {status.detail}
            {status.has_cookie ? ` · ${t("ui.geminiWebSavedState")} ${status.cookie_hint}` : ""}
          </p>
        ) : null}
        {testResult ? <Alert tone={testResult.ok ? "success" : "danger"}>{testResult.detail}</Alert> : null}
      </CollapsibleCard>

      <ConfirmDialog
        open={ai.clearFor !== null}
        title={t("ui.clearKeyTitle")}
        confirmLabel={t("ui.clearKey")}
        onCancel={() => ai.setClearFor(null)}
        onConfirm={() => ai.clearFor && void ai.clearKey(ai.clearFor)}
      >
        {ai.clearFor === "hook" ? t("ui.clearHookKeyBody") : t("ui.clearHighlightKeyBody")}
      </ConfirmDialog>
      <ConfirmDialog
        open={ai.removeOpen}
        busy={busy === "clear"}
        title={t("ui.geminiWebClearTitle")}
        confirmLabel={t("ui.geminiWebRemove")}
        onCancel={() => ai.setRemoveOpen(false)}
        onConfirm={() => void ai.removeGeminiCookies()}
      >
        {t("ui.geminiWebClearBody")}
      </ConfirmDialog>
    </>
  );
}
