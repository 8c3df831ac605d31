import { Clipboard, Play } from "@phosphor-icons/react";
import { Suspense, lazy, useCallback, useEffect, useMemo, useReducer, useRef, useState } from "react";
import type { HomeProps } from "../../app/pageProps";
import { LateErrorPanel } from "../../components/errors/LateErrorPanel";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { Card } from "../../components/ui/Card";
import { cn } from "../../components/ui/cn";
import { Field } from "../../components/ui/Field";
import { Input } from "../../components/ui/Input";
import { Select } from "../../components/ui/Select";
import { useI18n } from "../../i18n/I18nProvider";
import { failureSaid, inWords, said, told, type Message } from "../../i18n/message";
import { loadPageTexts } from "../../i18n/translations";
import { api, withRetry } from "../../services/client";
import type { TimeRange } from "../../services/records";
import { lookAgain, startUnderWay, useStartUnderWay } from "../../services/startsUnderWay";
import { useConfigState } from "../../services/useConfigState";
import { extractYoutubeVideoId, formatPlayerTime, isYoutubeUrl } from "../../services/youtubeIframe";
import {
  CLIP_DURATIONS,
  HOME_START_KEY,
  addMoment,
  clipFormStep,
  duplicateMoment,
  emptyRange,
  initialClipForm,
  missingListText,
  moveMoment,
  readiness,
  removeMoment,
  selectedSeconds,
  shownRanges,
  startRequest,
  type HomeMode,
  type ToolStatuses,
} from "./homeRules";
import type { MomentAction } from "./MomentEditor";
import { PreviewPane } from "./PreviewPane";
import { RangeEditor } from "./RangeEditor";
import { ReadinessCard } from "./ReadinessCard";
import { useSourcePlayer } from "./useSourcePlayer";

// The moment editor serves the gaming mode alone, so it comes with that mode,
// its English texts with it, instead of with what the start loads before Home
// shows.
const MomentEditor = lazy(() =>
  Promise.all([import("./MomentEditor"), loadPageTexts()]).then(([module]) => ({ default: module.MomentEditor })),
);

const failureText = (failure: unknown) => (failure instanceof Error && failure.message ? failure.message : "Unknown error");
const isStatusMap = (value: unknown): value is ToolStatuses =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const durationKeys: Record<(typeof CLIP_DURATIONS)[number], string> = {
  off: "ui.clipDurationOff",
  "30-50": "ui.clipDurationQuick",
  "50-80": "ui.clipDurationShort",
  "80-100": "ui.clipDurationLong",
};

export function Home({ onNavigate, onJobStart, onSessionOpen, onOpenLibraryResult, onOpenSettings, onShown }: HomeProps) {
  const { t } = useI18n();
  const { config } = useConfigState();
  const [address, setAddress] = useState("");
  const [mode, setMode] = useState<HomeMode>("ai");
  const [clipDuration, setClipDuration] = useState<string>("off");
  const [subtitleLang, setSubtitleLang] = useState("id");
  const [clipForm, clipFormChange] = useReducer(clipFormStep, undefined, initialClipForm);
  const clipCount = clipForm.count;
  const ranges = useMemo(() => shownRanges(clipForm), [clipForm]);
  const [moments, setMoments] = useState<TimeRange[]>(() => [emptyRange()]);
  const [statuses, setStatuses] = useState<ToolStatuses | null>(null);
  const [toolsLoading, setToolsLoading] = useState(true);
  const [toolRound, setToolRound] = useState(0);
  // From the press until the start's rule has taken it (it comes with the
  // first start); from then on the start under way is kept outside the page,
  // so it still holds the button after the user went elsewhere and came back.
  const [pressed, setPressed] = useState(false);
  const pressing = useRef(false);
  const underWay = useStartUnderWay(HOME_START_KEY);
  const submitting = pressed || underWay !== null;
  const [error, setError] = useState<Message | null>(null);
  const mounted = useRef(true);
  const container = useRef<HTMLDivElement | null>(null);

  const appLanguage = config.app_language;
  useEffect(() => {
    if (typeof appLanguage === "string" && appLanguage !== "") setSubtitleLang(appLanguage);
  }, [appLanguage]);

  useEffect(() => onShown?.(), [onShown]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    let current = true;
    setToolsLoading(true);
    withRetry(() => api.dependencies()).then(
      (answer) => {
        if (!current) return;
        if (isStatusMap(answer)) setStatuses(answer);
        else setError(told("The backend's tool list could not be read."));
        setToolsLoading(false);
      },
      (failure) => {
        if (!current) return;
        setError(told(failureText(failure)));
        setToolsLoading(false);
      },
    );
    return () => {
      current = false;
    };
  }, [toolRound]);

  const videoId = useMemo(() => extractYoutubeVideoId(address), [address]);
  const siteAddress = isYoutubeUrl(address);
  const player = useSourcePlayer(videoId, container);
  const line = readiness({ address, mode, statuses, toolsLoading, submitting, clipCount, ranges, moments });
  const missingText = missingListText(line.missing, t("home.listAnd"));
  const selectedTime = formatPlayerTime(selectedSeconds(moments));
  const gaming = mode === "gaming_compilation";

  const start = useCallback(async () => {
    if (!line.ready || pressing.current || startUnderWay(HOME_START_KEY)) return;
    pressing.current = true;
    setError(null);
    setPressed(true);
    const request = startRequest({ address, mode, clipCount, clipDuration, subtitleLang, ranges, moments });
    try {
      const { startHighlightJob } = await import("./homeStart");
      const started = startHighlightJob(request);
      pressing.current = false;
      if (mounted.current) setPressed(false);
      // Handed on also after the user left: the frame follows the job and
      // leaves them where they are.
      const made = await started;
      if (made.kind === "job") onJobStart(made.id);
      else if (made.kind === "session") {
        if (request.kind === "gaming_compilation") onOpenLibraryResult?.(made.sessionId);
        else onSessionOpen?.(made.session);
      }
    } catch (failure) {
      if (mounted.current) setError(failureSaid(failure, "ui.unknownError"));
    } finally {
      pressing.current = false;
      if (mounted.current) setPressed(false);
    }
  }, [line.ready, address, mode, clipCount, clipDuration, subtitleLang, ranges, moments, onJobStart, onSessionOpen, onOpenLibraryResult]);

  // A failed tool check is retried by checking again; a failed start by
  // sending the form as it now stands. A start whose outcome no read could
  // tell yet is never sent again: its Retry reads again.
  const retry = useCallback(() => {
    setError(null);
    if (!statuses) setToolRound((round) => round + 1);
    else void start();
  }, [statuses, start]);
  // Once the backend answers again, a failed tool check is made again by
  // itself; a start never is.
  const checkToolsAgain = useCallback(() => {
    setError(null);
    setToolRound((round) => round + 1);
  }, []);
  const unread = underWay?.looking && underWay.failure !== null ? told(failureText(underWay.failure)) : null;

  const paste = useCallback(async () => {
    const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
    if (!clipboard?.readText) return;
    try {
      setAddress(await clipboard.readText());
    } catch {
      if (mounted.current) setError(said("ui.clipboardReadFailed"));
    }
  }, []);

  const changeMoment = (index: number, range: TimeRange) =>
    setMoments((list) => list.map((entry, position) => (position === index ? range : entry)));
  const momentAction = (index: number, action: MomentAction) =>
    setMoments((list) =>
      action === "duplicate"
        ? duplicateMoment(list, index)
        : action === "remove"
          ? removeMoment(list, index)
          : moveMoment(list, index, action === "up" ? -1 : 1),
    );

  const cta = {
    ai: { label: t("home.analyzeWithAi"), tip: t("home.findHighlightsWithAi") },
    manual: { label: t("home.createManualClips"), tip: t("home.createManualClips") },
    gaming_compilation: { label: t("home.processCompilation"), tip: t("home.trimAndMergeMoments") },
  }[mode];

  return (
    <div className="home-grid" data-testid="page-home">
      <Card className="launch-panel grid">
        <Badge className="justify-self-start">{t("ui.clipWorkflow")}</Badge>
        <div className="home-workspace-grid">
          <div className="home-start-pane">
            <div>
              <h2 className="font-heading text-lg">{t("home.startClipping")}</h2>
              <p className="muted">{t("ui.createShortsOrManuallyCombineExactGameplay")}</p>
            </div>
            <Field label={t("ui.youtubeUrl")} helper={t("ui.pasteALongFormVideoUrl")}>
              <Input
                value={address}
                placeholder={t("home.urlPlaceholder")}
                spellCheck={false}
                autoComplete="off"
                onChange={(event) => setAddress(event.target.value)}
              />
            </Field>
            <div className="home-clip-options form-grid">
              <Field label={t("ui.selection")} helper={t("ui.chooseShortsDiscoveryShortsTimestampsOrA")}>
                <Select value={mode} aria-label={t("ui.selection")} onChange={(event) => setMode(event.target.value as HomeMode)}>
                  <option value="ai">{t("ui.aiAutoHighlightsShorts")}</option>
                  <option value="manual">{t("ui.manualTimestampsShorts")}</option>
                  <option value="gaming_compilation">{t("ui.manualGamingCompilation169")}</option>
                </Select>
              </Field>
              {gaming ? (
                <Field label={t("ui.transition")} helper={t("ui.appliedOnlyBetweenMoments")}>
                  <Input readOnly value={t("home.transitionValue")} />
                </Field>
              ) : (
                <Field
                  label={t("ui.subtitleLanguage")}
                  helper={mode === "ai" ? t("ui.transcriptSourceForAiAnalysis") : t("home.optionalCaptionSource")}
                >
                  <Select value={subtitleLang} aria-label={t("ui.subtitleLanguage")} onChange={(event) => setSubtitleLang(event.target.value)}>
                    <option value="id">{t("ui.indonesian")}</option>
                    <option value="en">{t("ui.english")}</option>
                    <option value="ms">{t("ui.malay")}</option>
                  </Select>
                </Field>
              )}
              {gaming ? null : (
                <Field label={t("ui.clips")} helper={t("ui.110Clips")}>
                  <Input
                    type="number"
                    min={1}
                    max={10}
                    value={clipForm.countText ?? clipCount}
                    onChange={(event) => clipFormChange({ kind: "typeCount", text: event.target.value })}
                    onBlur={() => clipFormChange({ kind: "leaveCount" })}
                  />
                </Field>
              )}
              {mode === "ai" ? (
                <Field label={t("ui.clipDuration")} helper={t("ui.clipDurationHint")}>
                  <Select value={clipDuration} aria-label={t("ui.clipDuration")} onChange={(event) => setClipDuration(event.target.value)}>
                    {CLIP_DURATIONS.map((key) => (
                      <option key={key} value={key}>
                        {t(durationKeys[key])}
                      </option>
                    ))}
                  </Select>
                </Field>
              ) : null}
            </div>
            {gaming ? (
              <Suspense fallback={null}>
                <MomentEditor
                  moments={moments}
                  player={player}
                  onChange={changeMoment}
                  onAction={momentAction}
                  onAdd={() => setMoments(addMoment)}
                />
              </Suspense>
            ) : null}
            {mode === "manual" ? (
              <RangeEditor
                ranges={ranges}
                count={clipCount}
                onChange={(index, range) => clipFormChange({ kind: "editRange", index, range })}
              />
            ) : null}
            {unread ? (
              <LateErrorPanel
                error={inWords(t, unread)}
                onRetry={() => lookAgain(HOME_START_KEY)}
                reread={() => lookAgain(HOME_START_KEY)}
                onOpenSettings={onOpenSettings}
              />
            ) : error ? (
              <LateErrorPanel error={inWords(t, error)} onRetry={retry} reread={statuses ? undefined : checkToolsAgain} onOpenSettings={onOpenSettings} />
            ) : null}
            <div className="flex flex-wrap gap-3">
              <Button tone="white" onClick={() => void paste()}>
                <Clipboard size={18} weight="bold" aria-hidden="true" />
                {t("ui.pasteFromClipboard")}
              </Button>
              <Button
                className="primary-cta"
                disabled={!line.ready}
                title={cta.tip}
                aria-describedby="analysis-readiness"
                onClick={() => void start()}
              >
                <Play size={18} weight="bold" aria-hidden="true" />
                {cta.label}
              </Button>
            </div>
            <p id="analysis-readiness" className={cn("cta-helper", line.ready ? "is-ready" : "is-blocked")}>
              {t(line.key, { ...line.values, required: missingText })}
            </p>
          </div>
          <PreviewPane
            mode={mode}
            videoId={videoId}
            siteAddress={siteAddress}
            ready={line.ready}
            submitting={submitting}
            duration={player.duration}
            subtitleLang={subtitleLang}
            clipCount={clipCount}
            momentCount={moments.length}
            selectedTime={selectedTime}
            container={container}
          />
        </div>
      </Card>
      <ReadinessCard
        statuses={statuses}
        loading={toolsLoading}
        missingText={missingText}
        onCaptionStudio={() => onNavigate("caption")}
        onSettings={() => (onOpenSettings ? onOpenSettings("general") : onNavigate("settings"))}
      />
    </div>
  );
}
