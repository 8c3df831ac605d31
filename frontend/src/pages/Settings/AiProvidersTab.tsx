import { ArrowSquareOut, Eraser, Trash } from "@phosphor-icons/react";
import { useEffect, useState, type Dispatch, type SetStateAction } from "react";
import { Alert } from "../../components/errors/Alert";
import { ConfirmDialog } from "../../components/errors/ConfirmDialog";
import { Badge, Button, Field, Input, Select, Switch } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { api } from "../../services/pageApi";
import type { GeminiWebStatus } from "../../services/records";
import { openExternal } from "../../services/shellBridge";
import {
  aiFormFromConfig,
  clearedKeyConfig,
  DEFAULT_PROVIDER_ENDPOINT,
  ENGINE_DEFAULT_MODEL,
  GEMINI_KEY_PAGE,
  geminiModelOptions,
  geminiWebConfig,
  highlightFinderConfig,
  hookBaseUrlEdit,
  hookHostKind,
  hookTtsConfig,
  hookTtsNeedsModel,
  isBackendAddress,
  temperatureFromInput,
  type AiForm,
} from "./aiProviders";
import { CollapsibleCard } from "./CollapsibleCard";
import { errorText, type SettingsPage } from "./settingsPage";

export type AiCard = "highlight" | "hook" | "gemini";

// What the tab keeps while the user visits other tabs.
export interface AiMemory {
  openCard: AiCard | null;
  highlightModels: string[];
  hookModels: string[];
}

export const EMPTY_AI_MEMORY: AiMemory = { openCard: null, highlightModels: [], hookModels: [] };

interface GeminiTest {
  ok: boolean;
  detail: string;
}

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

// A choice among the fetched models once there are some, else free text.
function ModelField({ label, helper, models, emptyOption, value, placeholder, onChange, fetching, onFetch }: ModelFieldProps) {
  const { t } = useI18n();
  return (
    <div className="settings-inline-field">
      <Field label={label} helper={helper}>
        {models.length > 0 ? (
          <Select aria-label={label} value={value} onChange={(event) => onChange(event.target.value)}>
            {emptyOption !== undefined ? <option value="">{emptyOption}</option> : null}
            {models.map((model) => (
              <option key={model} value={model}>
                {model}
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

export function AiProvidersTab({ page, memory, setMemory }: { page: SettingsPage; memory: AiMemory; setMemory: Dispatch<SetStateAction<AiMemory>> }) {
  const { t } = useI18n();
  const { config, setPageStatus, showPageError, saveConfigWithStatus } = page;
  const [form, setForm] = useState<AiForm>(() => aiFormFromConfig(config));
  const [fetchingHighlight, setFetchingHighlight] = useState(false);
  const [fetchingHook, setFetchingHook] = useState(false);
  const [testingTts, setTestingTts] = useState(false);
  const [clearFor, setClearFor] = useState<"highlight" | "hook" | null>(null);
  const [status, setStatus] = useState<GeminiWebStatus | null>(null);
  const [cookie, setCookie] = useState("");
  const [busy, setBusy] = useState<"save" | "test" | "clear" | null>(null);
  const [testResult, setTestResult] = useState<GeminiTest | null>(null);
  const [removeOpen, setRemoveOpen] = useState(false);

  useEffect(() => setForm(aiFormFromConfig(config)), [config]);

  const loadStatus = async () => {
    try {
      const answer = await api.geminiWebStatus();
      if (answer) setStatus(answer);
    } catch {
      // The last status stays on screen.
    }
  };
  useEffect(() => {
    void loadStatus();
  }, []);

  const edit = (patch: Partial<AiForm>) => setForm((current) => ({ ...current, ...patch }));
  const toggle = (card: AiCard) => setMemory((current) => ({ ...current, openCard: current.openCard === card ? null : card }));

  const fetchHighlightModels = async () => {
    if (form.highlightBaseUrl === "" || form.highlightKey === "") return setPageStatus(t("settings.enterBaseUrlAndKey"));
    if (isBackendAddress(form.highlightBaseUrl)) return setPageStatus(t("settings.backendPortRefused"));
    setFetchingHighlight(true);
    try {
      const answer = await api.fetchModels(form.highlightBaseUrl, form.highlightKey);
      const models = Array.isArray(answer?.models) ? answer.models.map(String) : [];
      setMemory((current) => ({ ...current, highlightModels: models }));
      if (models.length > 0 && !models.includes(form.highlightModel)) edit({ highlightModel: models[0] });
      setPageStatus(t("settings.foundModels", { count: models.length }));
    } catch (failure) {
      showPageError(failure);
    } finally {
      setFetchingHighlight(false);
    }
  };

  const fetchHookModels = async () => {
    if (form.hookBaseUrl === "" || form.hookKey === "") return setPageStatus(t("settings.enterHookTtsBaseUrlAndKey"));
    setFetchingHook(true);
    try {
      const answer = await api.fetchModels(form.hookBaseUrl, form.hookKey);
      const models = Array.isArray(answer?.models) ? answer.models.map(String) : [];
      setMemory((current) => ({ ...current, hookModels: models }));
      setPageStatus(t("settings.foundHookModels", { count: models.length }));
    } catch (failure) {
      showPageError(failure);
    } finally {
      setFetchingHook(false);
    }
  };

  const testTts = async () => {
    setTestingTts(true);
    try {
      const answer = await api.preflightHookTts({ base_url: form.hookBaseUrl, api_key: form.hookKey, model: form.hookModel });
      if (answer?.ok === true) setPageStatus(t("settings.hookTtsReady", { model: String(answer.model ?? "") }));
      else showPageError(answer?.error || t("settings.hookTtsPreflightFailed"));
    } catch (failure) {
      showPageError(failure);
    } finally {
      setTestingTts(false);
    }
  };

  const saveHookTts = () => {
    if (hookTtsNeedsModel(form)) return setPageStatus(t("settings.customTtsNeedsModel"));
    void saveConfigWithStatus((current) => hookTtsConfig(current, form), t("settings.savedHookTts"));
  };

  const clearKey = async (which: "highlight" | "hook") => {
    const next = clearedKeyConfig(config, which);
    const seeded = aiFormFromConfig(next);
    if (which === "highlight") {
      edit({ highlightBaseUrl: seeded.highlightBaseUrl, highlightKey: "", highlightModel: seeded.highlightModel });
      setMemory((current) => ({ ...current, highlightModels: [] }));
    } else {
      edit({ hookBaseUrl: seeded.hookBaseUrl, hookKey: "", hookModel: seeded.hookModel });
      setMemory((current) => ({ ...current, hookModels: [] }));
    }
    await saveConfigWithStatus((current) => clearedKeyConfig(current, which), t("ui.keyCleared"));
    setClearFor(null);
  };

  const saveGemini = async () => {
    setBusy("save");
    setTestResult(null);
    try {
      const trimmedCookie = cookie.trim();
      const answer = await api.saveGeminiWebSession({
        enabled: form.geminiEnabled,
        model: form.geminiModel.trim(),
        ...(trimmedCookie ? { cookie: trimmedCookie } : {}),
      });
      if (answer) setStatus(answer);
      setCookie("");
      await saveConfigWithStatus((current) => geminiWebConfig(current, form.geminiEnabled, form.geminiModel.trim()), t("ui.geminiWebSaved"));
    } catch (failure) {
      showPageError(failure);
    } finally {
      setBusy(null);
    }
  };

  const testGemini = async () => {
    setBusy("test");
    setTestResult(null);
    try {
      const trimmedCookie = cookie.trim();
      if (trimmedCookie) {
        await api.saveGeminiWebSession({ enabled: true, model: form.geminiModel.trim(), cookie: trimmedCookie });
        setCookie("");
        edit({ geminiEnabled: true });
        await loadStatus();
      }
      const answer = await api.testGeminiWeb();
      setTestResult({ ok: answer?.ok === true, detail: String(answer?.detail ?? "") });
    } catch (failure) {
      setTestResult({ ok: false, detail: errorText(failure) });
    } finally {
      setBusy(null);
    }
  };

  const removeGeminiCookies = async () => {
    setBusy("clear");
    try {
      const answer = await api.clearGeminiWebSession();
      if (answer) setStatus(answer);
      edit({ geminiEnabled: false });
      setCookie("");
      setTestResult(null);
      await saveConfigWithStatus((current) => geminiWebConfig(current, false, form.geminiModel.trim()), t("ui.geminiWebCleared"));
    } catch (failure) {
      showPageError(failure);
    } finally {
      setBusy(null);
      setRemoveOpen(false);
    }
  };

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
        open={memory.openCard === "highlight"}
        onToggle={() => toggle("highlight")}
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
          models={memory.highlightModels}
          value={form.highlightModel}
          onChange={(highlightModel) => edit({ highlightModel })}
          fetching={fetchingHighlight}
          onFetch={() => void fetchHighlightModels()}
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
          <Button onClick={() => void saveConfigWithStatus((current) => highlightFinderConfig(current, form), t("settings.savedHighlightFinder"))}>
            {t("ui.saveHighlightFinder")}
          </Button>
          <ClearKeyButton apiKey={form.highlightKey} baseUrl={form.highlightBaseUrl} onClick={() => setClearFor("highlight")} />
        </div>
      </CollapsibleCard>

      <CollapsibleCard
        title={t("ui.hookTts")}
        meta={<span className="muted">{t("ui.independentSpeechProviderForSpokenHooksIt")}</span>}
        badge={configuredBadge(form.hookKey)}
        open={memory.openCard === "hook"}
        onToggle={() => toggle("hook")}
        {...cardLabels}
      >
        <Alert tone="info">{t("settings.hookAudioOptional")}</Alert>
        <Field label={t("ui.ttsBaseUrl")} helper={t("ui.dedicatedOpenaiCompatibleSpeechEndpoint")}>
          <Input
            value={form.hookBaseUrl}
            placeholder="https://api.openai.com/v1"
            onChange={(event) => {
              const url = event.target.value;
              const next = hookBaseUrlEdit(url, form.hookModel);
              edit({ hookBaseUrl: url, hookModel: next.model });
              if (next.clearList) setMemory((current) => ({ ...current, hookModels: [] }));
            }}
          />
        </Field>
        <Field label={t("ui.ttsApiKey")} helper={t("ui.storedSeparatelyFromTheHighlightFinderKey")}>
          <Input type="password" value={form.hookKey} placeholder="sk-..." onChange={(event) => edit({ hookKey: event.target.value })} />
        </Field>
        <ModelField
          label={t("ui.ttsModel")}
          helper={t(HOOK_MODEL_HELP[hookKind])}
          models={memory.hookModels}
          emptyOption={t("ui.selectTtsModel")}
          value={form.hookModel}
          placeholder={HOOK_MODEL_PLACEHOLDER[hookKind] || t("settings.required")}
          onChange={(hookModel) => edit({ hookModel })}
          fetching={fetchingHook}
          onFetch={() => void fetchHookModels()}
        />
        <div className="settings-actions">
          <Button tone="cyan" disabled={testingTts} onClick={() => void testTts()}>
            {testingTts ? t("settings.testing") : t("settings.testTts")}
          </Button>
          <Button onClick={saveHookTts}>{t("ui.saveHookTts")}</Button>
          <ClearKeyButton apiKey={form.hookKey} baseUrl={form.hookBaseUrl} onClick={() => setClearFor("hook")} />
        </div>
      </CollapsibleCard>

      <CollapsibleCard
        title={t("ui.geminiWebSession")}
        meta={<span className="muted">{t("ui.geminiWebBlurb")}</span>}
        badge={status?.enabled ? <Badge className="bg-chart-4 text-main-foreground">{t("ui.on")}</Badge> : <Badge>{t("ui.off")}</Badge>}
        open={memory.openCard === "gemini"}
        onToggle={() => toggle("gemini")}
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
                {model}
              </option>
            ))}
          </Select>
        </Field>
        <Field label={t("ui.geminiWebCookieLabel")} helper={t("ui.geminiWebCookieHelp")}>
          <Input
            type="password"
            value={cookie}
            placeholder="SID=...; SAPISID=...; __Secure-1PSID=..."
            onChange={(event) => {
              setCookie(event.target.value);
              if (event.target.value.trim() !== "") edit({ geminiEnabled: true });
            }}
          />
        </Field>
        <div className="settings-actions">
          <Button tone="cyan" disabled={busy !== null} onClick={() => void saveGemini()}>
            {busy === "save" ? t("ui.working") : t("ui.geminiWebSave")}
          </Button>
          <Button tone="white" disabled={busy !== null || status?.available === false} onClick={() => void testGemini()}>
            {busy === "test" ? t("ui.working") : t("ui.geminiWebTest")}
          </Button>
          {status?.has_cookie ? (
            <Button tone="white" disabled={busy !== null} onClick={() => setRemoveOpen(true)}>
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
        open={clearFor !== null}
        title={t("ui.clearKeyTitle")}
        confirmLabel={t("ui.clearKey")}
        onCancel={() => setClearFor(null)}
        onConfirm={() => clearFor && void clearKey(clearFor)}
      >
        {clearFor === "hook" ? t("ui.clearHookKeyBody") : t("ui.clearHighlightKeyBody")}
      </ConfirmDialog>
      <ConfirmDialog
        open={removeOpen}
        busy={busy === "clear"}
        title={t("ui.geminiWebClearTitle")}
        confirmLabel={t("ui.geminiWebRemove")}
        onCancel={() => setRemoveOpen(false)}
        onConfirm={() => void removeGeminiCookies()}
      >
        {t("ui.geminiWebClearBody")}
      </ConfirmDialog>
    </>
  );
}
