import { useEffect, useRef, useState } from "react";
import { MessageError, said, type Message } from "../../i18n/message";
import { checked } from "../../services/client";
import { useCommands } from "../../services/commands";
import { leavingSave, onRead, outcomeKnown, runCommand } from "../../services/commandRule";
import { api, GEMINI_WEB } from "../../services/pageApi";
import { failureText, textOf } from "../../services/readers";
import type { GeminiWebStatus } from "../../services/records";
import { useStoredForm } from "../../services/storedForm";
import {
  aiFormFromConfig,
  clearedKeyConfig,
  geminiWebCleared,
  geminiWebConfig,
  geminiWebSaved,
  highlightFinderConfig,
  hookBaseUrlEdit,
  hookTtsConfig,
  hookTtsNeedsModel,
  isBackendAddress,
  type AiForm,
} from "./aiProviders";
import type { SettingsPage } from "./settingsPage";
import { useTabStatus } from "./useTabStatus";

export type AiCard = "highlight" | "hook" | "gemini";

// The Gemini web commands keep their error under this name until the next
// one, or until a status read shows what one whose answer was lost asked for.
export const GEMINI_WEB_COMMANDS = "gemini-web";

export interface GeminiTest {
  ok: boolean;
  detail: string;
}

// The AI Providers tab's state, kept with the page: what was typed, the
// fetched model lists, the open card and the requests under way outlive a
// visit to another tab, and an answer lands in the form it was asked for.
export function useAiProviders(page: SettingsPage, tab: string) {
  const { config, setPageStatus, showPageError, saveConfigWithStatus } = page;
  const { form, edit, saving } = useStoredForm<AiForm>(aiFormFromConfig(config));
  const formNow = useRef(form);
  formNow.current = form;
  const [openCard, setOpenCard] = useState<AiCard | null>(null);
  // Each card's save is sent once until its answer, also across a tab switch.
  const { run, isBusy } = useCommands();
  const [highlightModels, setHighlightModels] = useState<string[]>([]);
  const [hookModels, setHookModels] = useState<string[]>([]);
  const [fetchingHighlight, setFetchingHighlight] = useState(false);
  const [fetchingHook, setFetchingHook] = useState(false);
  const [testingTts, setTestingTts] = useState(false);
  const [clearFor, setClearFor] = useState<"highlight" | "hook" | null>(null);
  const [status, claimStatus] = useTabStatus<GeminiWebStatus | null>(tab === "ai", GEMINI_WEB.read, null);
  const [cookie, setCookie] = useState("");
  const [busy, setBusy] = useState<"save" | "test" | "clear" | null>(null);
  const [testResult, setTestResult] = useState<GeminiTest | null>(null);
  const [removeOpen, setRemoveOpen] = useState(false);


  const toggle = (card: AiCard) => setOpenCard((current) => (current === card ? null : card));

  // Saves one card's fields; the answer leaves the other cards' edits alone.
  const saveFields = async (sent: Partial<AiForm>, build: Parameters<typeof saveConfigWithStatus>[0], message: Message) => {
    const done = saving(sent);
    const ok = await saveConfigWithStatus(build, message);
    done(ok);
    return ok;
  };

  // The models at the address and key `endpoint` picks from the form as
  // asked; null once the user has changed either, as those models are not
  // theirs.
  const modelsStillAsked = async (asked: AiForm, endpoint: (form: AiForm) => [string, string]) => {
    const [url, key] = endpoint(asked);
    const answer = await api.fetchModels(url, key);
    const [urlNow, keyNow] = endpoint(formNow.current);
    if (urlNow !== url || keyNow !== key) return null;
    return Array.isArray(answer?.models) ? answer.models.map(String) : [];
  };

  const fetchHighlightModels = async () => {
    const asked = formNow.current;
    if (asked.highlightBaseUrl === "" || asked.highlightKey === "") return setPageStatus(said("settings.enterBaseUrlAndKey"));
    if (isBackendAddress(asked.highlightBaseUrl)) return setPageStatus(said("settings.backendPortRefused"));
    setFetchingHighlight(true);
    try {
      const models = await modelsStillAsked(asked, (form) => [form.highlightBaseUrl, form.highlightKey]);
      if (models === null) return;
      setHighlightModels(models);
      // The first model is taken only for a model the user left as it was.
      edit((current) =>
        models.length > 0 && !models.includes(current.highlightModel) && current.highlightModel === asked.highlightModel
          ? { highlightModel: models[0] }
          : {},
      );
      setPageStatus(said("settings.foundModels", { count: models.length }));
    } catch (failure) {
      showPageError(failure);
    } finally {
      setFetchingHighlight(false);
    }
  };

  const fetchHookModels = async () => {
    const asked = formNow.current;
    if (asked.hookBaseUrl === "" || asked.hookKey === "") return setPageStatus(said("settings.enterHookTtsBaseUrlAndKey"));
    setFetchingHook(true);
    try {
      const models = await modelsStillAsked(asked, (form) => [form.hookBaseUrl, form.hookKey]);
      if (models === null) return;
      setHookModels(models);
      setPageStatus(said("settings.foundHookModels", { count: models.length }));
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
      if (answer?.ok === true) setPageStatus(said("settings.hookTtsReady", { model: textOf(answer.model) ?? "" }));
      else showPageError(textOf(answer?.error) || new MessageError(said("settings.hookTtsPreflightFailed")));
    } catch (failure) {
      showPageError(failure);
    } finally {
      setTestingTts(false);
    }
  };

  const saveHighlightFinder = () => {
    const sent = form;
    const fields = {
      highlightBaseUrl: sent.highlightBaseUrl,
      highlightKey: sent.highlightKey,
      highlightModel: sent.highlightModel,
      temperature: sent.temperature,
    };
    return saveFields(fields, (current) => highlightFinderConfig(current, sent), said("settings.savedHighlightFinder"));
  };

  const saveHookTts = async () => {
    const sent = form;
    if (hookTtsNeedsModel(sent)) return setPageStatus(said("settings.customTtsNeedsModel"));
    const fields = { hookBaseUrl: sent.hookBaseUrl, hookKey: sent.hookKey, hookModel: sent.hookModel };
    await saveFields(fields, (current) => hookTtsConfig(current, sent), said("settings.savedHookTts"));
  };

  const editHookBaseUrl = (url: string) => {
    const next = hookBaseUrlEdit(url, form.hookModel);
    edit({ hookBaseUrl: url, hookModel: next.model });
    if (next.clearList) setHookModels([]);
  };

  const clearKey = async (which: "highlight" | "hook") => {
    const seeded = aiFormFromConfig(clearedKeyConfig(config, which));
    const fields: Partial<AiForm> =
      which === "highlight"
        ? { highlightBaseUrl: seeded.highlightBaseUrl, highlightKey: "", highlightModel: seeded.highlightModel }
        : { hookBaseUrl: seeded.hookBaseUrl, hookKey: "", hookModel: seeded.hookModel };
    edit(fields);
    if (which === "highlight") setHighlightModels([]);
    else setHookModels([]);
    await saveFields(fields, (current) => clearedKeyConfig(current, which), said("ui.keyCleared"));
    setClearFor(null);
  };

  // A Gemini web command: its status is read again once it settles. `took`:
  // whether a status shows a command whose answer was lost stored. True
  // when it went through; else its error is left (GEMINI_WEB_COMMANDS). What
  // follows it goes on at its answer, when that says; a lost answer is known
  // only from the status read again, read on until one lands, which what
  // follows (and the busy buttons) wait for.
  const geminiCommand = async (send: () => Promise<GeminiWebStatus | null>, took: (status: GeminiWebStatus) => boolean) => {
    const command = runCommand({
      records: [GEMINI_WEB],
      send: async () => checked(await send()),
      leaves: leavingSave(GEMINI_WEB_COMMANDS, GEMINI_WEB, took),
    });
    const settled = await outcomeKnown(command);
    const { outcome } = settled;
    // The status it answered, until the one read again lands.
    if (outcome.kind === "done" && !settled.after(GEMINI_WEB)?.ok) claimStatus()(outcome.answer);
    return settled.through;
  };

  const saveGemini = async () => {
    setBusy("save");
    setTestResult(null);
    const enabled = form.geminiEnabled;
    const model = form.geminiModel.trim();
    try {
      const trimmedCookie = cookie.trim();
      const stored = await geminiCommand(
        () => api.saveGeminiWebSession({ enabled, model, ...(trimmedCookie ? { cookie: trimmedCookie } : {}) }),
        (status) => geminiWebSaved(status, enabled, trimmedCookie !== ""),
      );
      if (!stored) return;
      setCookie((current) => (current.trim() === trimmedCookie ? "" : current));
      await saveFields({ geminiEnabled: enabled, geminiModel: model }, (current) => geminiWebConfig(current, enabled, model), said("ui.geminiWebSaved"));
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
        const model = form.geminiModel.trim();
        const stored = await geminiCommand(
          () => api.saveGeminiWebSession({ enabled: true, model, cookie: trimmedCookie }),
          (status) => geminiWebSaved(status, true, true),
        );
        if (!stored) return;
        setCookie((current) => (current.trim() === trimmedCookie ? "" : current));
        edit({ geminiEnabled: true });
      }
      const answer = await api.testGeminiWeb();
      setTestResult({ ok: answer?.ok === true, detail: textOf(answer?.detail) ?? "" });
    } catch (failure) {
      setTestResult({ ok: false, detail: failureText(failure) });
    } finally {
      setBusy(null);
    }
  };

  const removeGeminiCookies = async () => {
    setBusy("clear");
    const model = form.geminiModel.trim();
    try {
      if (!(await geminiCommand(() => api.clearGeminiWebSession(), geminiWebCleared))) return;
      edit({ geminiEnabled: false });
      setCookie("");
      setTestResult(null);
      await saveFields({ geminiEnabled: false, geminiModel: model }, (current) => geminiWebConfig(current, false, model), said("ui.geminiWebCleared"));
    } catch (failure) {
      showPageError(failure);
    } finally {
      setBusy(null);
      setRemoveOpen(false);
    }
  };

  // Every status read made for a command lands, newer than any read asked
  // before it.
  useEffect(
    () =>
      onRead(GEMINI_WEB, (result) => {
        if (result.ok) claimStatus()(result.value);
      }),
    [claimStatus],
  );

  const typeCookie = (text: string) => {
    setCookie(text);
    if (text.trim() !== "") edit({ geminiEnabled: true });
  };

  return {
    form,
    edit,
    openCard,
    toggle,
    highlightModels,
    hookModels,
    fetchingHighlight,
    fetchingHook,
    testingTts,
    clearFor,
    setClearFor,
    status,
    cookie,
    typeCookie,
    busy,
    testResult,
    removeOpen,
    setRemoveOpen,
    fetchHighlightModels,
    fetchHookModels,
    testTts,
    saveHighlightFinder: () => void run("save-highlight-finder", saveHighlightFinder),
    saveHookTts: () => void run("save-hook-tts", saveHookTts),
    savingHighlightFinder: isBusy("save-highlight-finder"),
    savingHookTts: isBusy("save-hook-tts"),
    editHookBaseUrl,
    clearKey,
    saveGemini,
    testGemini,
    removeGeminiCookies,
  };
}

export type AiProvidersState = ReturnType<typeof useAiProviders>;
