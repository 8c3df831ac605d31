import { Play, Plus, Scissors } from "@phosphor-icons/react";
import { useCallback, useMemo, useRef, useState } from "react";
import type { HighlightsProps } from "../../app/pageProps";
import { Alert } from "../../components/errors/Alert";
import { ConfirmDialog } from "../../components/errors/ConfirmDialog";
import { ErrorPanel } from "../../components/errors/ErrorPanel";
import { Button, Card } from "../../components/ui";
import { useListFocus } from "../../components/ui/listFocus";
import { useI18n } from "../../i18n/I18nProvider";
import { failureSaid, inWords, isRefusal, said, told, type Message } from "../../i18n/message";
import { renderStartKey, startRender } from "../../services/jobStarts";
import { useCommands } from "../../services/commands";
import { api } from "../../services/pageApi";
import { lookAgain, startUnderWay, useStartUnderWay } from "../../services/startsUnderWay";
import { applyProfile, listProfiles, storedProfile, type CreatorProfile } from "../../services/creatorProfiles";
import { normaliseHighlight, normaliseSessionDetail } from "../../services/pageRecords";
import { captionsAvailable, highlightTitle, isRecord, sessionIdFromDir, type Highlight, type SessionDetail } from "../../services/records";
import { useStoredForm } from "../../services/storedForm";
import { normalizeTimecode } from "../../services/timecode";
import { useConfigState } from "../../services/useConfigState";
import { extractYoutubeVideoId } from "../../services/youtubeIframe";
import { ActionBar } from "./ActionBar";
import { ClipCard } from "./ClipCard";
import {
  everyPosition,
  hasOverride,
  manualClip,
  selectionAfterRemoval,
  shownHighlights,
  timeOnLeave,
  toggled,
  withTime,
  type TimeField,
} from "./clipList";
import { buildRenderRequest, subtitleLang, type HookMode } from "./renderRequest";
import { FrameStylePicker } from "./framing/FrameStylePicker";
import { FramingOptions } from "./framing/FramingOptions";
import { FramingWorkAreas } from "./framing/FramingWorkAreas";
import { useFraming } from "./framing/useFraming";
import { configText, hookVoiceKeyBlank } from "./reviewConfig";
import { SegmentPlayer } from "./SegmentPlayer";
import { TranscriptEditor, type TranscriptEditorState } from "./TranscriptEditor";
import { wordsFromEdits, wordsOfAnswer } from "./transcriptWords";

interface PageError {
  message: Message;
  voiceHook?: boolean;
}

export function Highlights({ session: received, onNavigate, onJobStart, onOpenLibraryResult, onOpenSettings }: HighlightsProps) {
  const { t } = useI18n();
  // A job result or stored session is the backend's word: read it in the
  // types the page draws, once per session received.
  const session = useMemo(() => normaliseSessionDetail(received), [received]);
  if (!session) {
    return (
      <div className="stack">
        <Card className="empty-state">
          <Scissors size={42} weight="bold" aria-hidden="true" />
          <h2>{t("ui.noHighlightsLoaded")}</h2>
          <p className="muted">{t("ui.startFromHomeThenChooseAiAuto")}</p>
          <Button onClick={() => onNavigate("home")}>
            <Play size={18} weight="fill" aria-hidden="true" /> {t("ui.goToHome")}
          </Button>
        </Card>
      </div>
    );
  }
  return (
    <Review
      session={session}
      received={received as SessionDetail}
      onJobStart={onJobStart}
      onOpenLibraryResult={onOpenLibraryResult}
      onOpenSettings={onOpenSettings}
    />
  );
}

interface ReviewProps {
  // The session read in the types the page draws, and as it came: the
  // render sends the highlights as they came, with the user's changes.
  session: SessionDetail;
  received: SessionDetail;
  onJobStart: (jobId: string) => void;
  onOpenLibraryResult?: (sessionId: string) => void;
  onOpenSettings: (tab: string) => void;
}

// The highlights as they came, at the places the drawn list gives them.
const highlightsOf = (session: SessionDetail): Highlight[] =>
  Array.isArray(session.highlights) ? (session.highlights as unknown[]).filter(isRecord).map((clip) => clip as Highlight) : [];

// Each highlight read for drawing once, while it stays the same record.
const drawn = new WeakMap<Highlight, Highlight>();
function drawnHighlight(clip: Highlight): Highlight {
  let view = drawn.get(clip);
  if (!view) {
    view = normaliseHighlight(clip) ?? clip;
    drawn.set(clip, view);
  }
  return view;
}

interface FrameStyle {
  reframeMode: string;
  centeredBackground: string;
}

function Review({ session, received, onJobStart, onOpenLibraryResult, onOpenSettings }: ReviewProps) {
  const { t } = useI18n();
  const { config, save } = useConfigState();
  const [shown, setShown] = useState(session);
  const [highlights, setHighlights] = useState(() => highlightsOf(received));
  const [selection, setSelection] = useState(() => everyPosition(highlightsOf(received).length));
  const [addCaptions, setAddCaptions] = useState(() => captionsAvailable(session));
  const [hookMode, setHookMode] = useState<HookMode>("off");
  // The frame style starts from the stored settings, also when they arrive
  // after the page showed, and keeps what the user chose here.
  const frameStyle = useStoredForm<FrameStyle>({
    reframeMode: configText(config, "reframe_mode", "face_tracking"),
    centeredBackground: configText(config, "centered_background", "black"),
  });
  const { reframeMode, centeredBackground } = frameStyle.form;
  const setFrameStyle = frameStyle.edit;
  const views = useMemo(() => highlights.map(drawnHighlight), [highlights]);
  const shownViews = useMemo(() => shownHighlights(views), [views]);
  const shownReceived = useMemo(() => shownHighlights(highlights), [highlights]);
  const [pageError, setPageError] = useState<PageError | null>(null);
  const [removal, setRemoval] = useState<number | null>(null);
  const [playerClip, setPlayerClip] = useState<number | null>(null);
  const [editor, setEditor] = useState<TranscriptEditorState | null>(null);
  // A second press while a render of the session is under way (also one
  // asked for before the user left and came back) would start a second
  // render of the same clips.
  const { run, isBusy } = useCommands();
  const renderKey = renderStartKey(typeof received.session_dir === "string" ? received.session_dir : "");
  const rendering = useStartUnderWay(renderKey);
  // While the render's outcome cannot be read, the page says so, and its
  // Retry reads again: it never sends the render again.
  const unread = rendering?.looking && rendering.failure !== null ? failureSaid(rendering.failure, "ui.unknownError") : null;
  const editorOpening = useRef(0);

  // A new session replaces the list and closes the overlays; the choices
  // made on this page stay.
  if (shown !== session) {
    const list = highlightsOf(received);
    setShown(session);
    setHighlights(list);
    setSelection(everyPosition(list.length));
    setAddCaptions(captionsAvailable(session));
    setRemoval(null);
    setPlayerClip(null);
    setEditor(null);
    editorOpening.current += 1;
  }

  const framingView = useFraming({ session, highlights: views, selection, reframeMode, clearPageError: () => setPageError(null) });
  const framing = framingView.rules;
  const captionsPossible = captionsAvailable(session);
  const videoId = typeof session.url === "string" ? extractYoutubeVideoId(session.url) : null;
  const profiles = listProfiles(config);
  const activeProfile = typeof config.active_creator_profile === "string" ? config.active_creator_profile : "";

  const updateClip = useCallback((position: number, change: (clip: Highlight) => Highlight) => {
    setHighlights((list) => list.map((clip, at) => (at === position ? change(clip) : clip)));
  }, []);

  const editTime = (position: number, field: TimeField, text: string) => {
    framing.clipTimesEdited(position);
    updateClip(position, (clip) => withTime(clip, field, text));
  };

  const toggleClip = (position: number) => {
    framing.clipToggled(position);
    setSelection((current) => toggled(current, position));
  };

  const leaveTime = (position: number, field: TimeField) => {
    const stored = highlights[position]?.[field];
    const next = typeof stored === "string" ? timeOnLeave(stored) : null;
    if (next !== null) editTime(position, field, next);
  };

  const addClip = () => {
    const clip = manualClip(highlights);
    if (!clip) {
      setPageError({ message: said("ui.maxClipsPerSession") });
      return;
    }
    setHighlights([...highlights, clip]);
    setSelection(new Set(selection).add(highlights.length));
    setPageError(null);
  };

  const confirmRemoval = () => {
    if (removal === null) return;
    setHighlights(highlights.filter((_, at) => at !== removal));
    setSelection(selectionAfterRemoval(selection, removal));
    framing.clipRemoved(removal);
    setPageError(null);
    setRemoval(null);
  };

  // The profile applied is the one stored when the save is sent, which may
  // have been updated in another window since: the frame style follows it.
  const chooseProfile = async (id: string) => {
    if (!profiles.some((candidate) => candidate.id === id)) {
      void save((current) => ({ ...current, active_creator_profile: "" }), told(""));
      return;
    }
    const applied: { profile?: CreatorProfile } = {};
    const ok = await save((current) => {
      applied.profile = storedProfile(current, id);
      return applyProfile(current, applied.profile);
    }, said("ui.profileApplied"));
    if (!ok || !applied.profile) return;
    const settings = applied.profile.settings as Record<string, unknown>;
    const reframeMode = configText(settings, "reframe_mode", "");
    const centeredBackground = configText(settings, "centered_background", "");
    if (reframeMode) setFrameStyle({ reframeMode });
    if (centeredBackground) setFrameStyle({ centeredBackground });
  };

  const chooseHook = (mode: string) => {
    if (mode === "voice" && hookVoiceKeyBlank(config)) {
      setHookMode("off");
      setPageError({ message: said("hook.voiceNeedsKey"), voiceHook: true });
      return;
    }
    if (mode === "off" || mode === "visual" || mode === "voice") setHookMode(mode);
  };

  const render = async () => {
    if (startUnderWay(renderKey)) return;
    const plan = buildRenderRequest({ session: received, highlights, selection, addCaptions, hookMode, reframeMode, centeredBackground, framing });
    if (!plan.ok) {
      const { refusal } = plan;
      setPageError({ message: refusal.kind === "framing" ? refusal.message : said("ui.clipRangeInvalid", { index: refusal.index }) });
      return;
    }
    setPageError(null);
    // A render whose answer is lost is not sent again: the jobs are read, and
    // the render it started, when there is one, is followed; one that ended
    // meanwhile shows its clips.
    const start = await startRender(plan.body.session_dir, () => api.processClips(plan.body));
    if (start.kind === "started") onJobStart(start.id);
    else if (start.kind === "ended") onOpenLibraryResult?.(start.left);
    else if (start.kind === "failed") setPageError({ message: failureSaid(start.error, "ui.unknownError") });
  };

  const openEditor = (position: number) => {
    const clip = views[position];
    if (!clip) return;
    const opening = ++editorOpening.current;
    const base = { index: position, title: highlightTitle(clip), startTime: clip.start_time, endTime: clip.end_time, error: null };
    const override = clip.caption_words_override;
    if (
      override &&
      override.start_time === clip.start_time &&
      override.end_time === clip.end_time &&
      Array.isArray(override.words) &&
      override.words.length > 0
    ) {
      setEditor({ ...base, loading: false, available: true, words: wordsOfAnswer(override.words) });
      return;
    }
    setEditor({ ...base, loading: true, available: false, words: [] });
    api
      .previewClipTranscript(sessionIdFromDir(session.session_dir), {
        start_time: normalizeTimecode(clip.start_time) ?? clip.start_time,
        end_time: normalizeTimecode(clip.end_time) ?? clip.end_time,
        subtitle_lang: subtitleLang(session),
      })
      .then(
        (answer) => {
          if (editorOpening.current !== opening) return;
          setEditor((open) =>
            open && open.index === position
              ? { ...open, loading: false, available: answer?.available === true, words: wordsOfAnswer(answer?.words) }
              : open,
          );
        },
        (failure: unknown) => {
          if (editorOpening.current !== opening) return;
          const error = failureSaid(failure, "ui.transcriptUnavailable");
          setEditor((open) => (open && open.index === position ? { ...open, loading: false, available: false, error } : open));
        },
      );
  };

  const closeEditor = () => {
    editorOpening.current += 1;
    setEditor(null);
  };

  const applyEditor = () => {
    if (!editor) return;
    const words = wordsFromEdits(editor.words);
    updateClip(editor.index, (clip) => {
      const next = { ...clip };
      const came = isRecord(clip.caption_words_override) ? clip.caption_words_override : {};
      if (words.length > 0) next.caption_words_override = { ...came, start_time: editor.startTime, end_time: editor.endTime, words };
      else delete next.caption_words_override;
      return next;
    });
    closeEditor();
  };

  const resetEditor = () => {
    if (!editor) return;
    updateClip(editor.index, (clip) => {
      const next = { ...clip };
      delete next.caption_words_override;
      return next;
    });
    closeEditor();
  };

  const addClipButton = useRef<HTMLButtonElement>(null);
  const keepFocus = useListFocus(".clip-card", addClipButton);
  const removalClip = removal === null ? undefined : views[removal];
  const playing = playerClip === null ? undefined : views[playerClip];

  return (
    <div className="stack highlights-page">
      <Card ref={keepFocus} className="stack">
        <div className="row highlights-heading">
          <h2>{t("ui.selectClips")}</h2>
          <div className="cluster">
            <Button tone="white" onClick={() => setSelection(everyPosition(highlights.length))}>
              {t("ui.selectAll")}
            </Button>
            <Button tone="white" onClick={() => setSelection(new Set())}>
              {t("ui.deselectAll")}
            </Button>
            <Button ref={addClipButton} tone="cyan" onClick={addClip}>
              <Plus size={18} weight="bold" aria-hidden="true" /> {t("ui.addManualClip")}
            </Button>
          </div>
        </div>
        {pageError?.voiceHook ? (
          <Alert tone="danger">
            <div className="tight-stack">
              <p>{inWords(t, pageError.message)}</p>
              <div>
                <Button tone="white" onClick={() => onOpenSettings("ai")}>
                  {t("error.openSettings")}
                </Button>
              </div>
            </div>
          </Alert>
        ) : unread ? (
          <ErrorPanel error={inWords(t, unread)} onOpenSettings={onOpenSettings} onRetry={() => lookAgain(renderKey)} reread={() => lookAgain(renderKey)} />
        ) : pageError ? (
          <ErrorPanel
            error={inWords(t, pageError.message)}
            refused={isRefusal(pageError.message)}
            onOpenSettings={onOpenSettings}
            onRetry={() => {
              setPageError(null);
              void render();
            }}
          />
        ) : null}
        {session.selection_mode === "manual" && <Alert tone="info">{t("ui.manualModeTimestampsAreAuthoritativeYouCan")}</Alert>}
        {session.clip_duration_fallback === true && <Alert tone="warning">{t("ui.noClipsInSelectedRange")}</Alert>}
        {session.caption_available === false && <Alert tone="warning">{t("ui.noSubtitleSourceWasFoundRenderingStill")}</Alert>}
        {shownViews.map((clip, position) => (
          <ClipCard
            key={position}
            clip={clip}
            received={shownReceived[position]}
            position={position}
            selected={selection.has(position)}
            canPreview={videoId !== null}
            captionsPossible={captionsPossible}
            onToggle={toggleClip}
            onPreview={setPlayerClip}
            onTranscript={openEditor}
            onRemove={setRemoval}
            onTitle={(at, text) => updateClip(at, (current) => ({ ...current, custom_title: text }))}
            onTimeTyped={editTime}
            onTimeLeft={leaveTime}
            onHookVariant={(at, index) => updateClip(at, (current) => ({ ...current, selected_hook_variant: index }))}
          />
        ))}
      </Card>
      <FramingWorkAreas framing={framingView} />
      <ActionBar
        framing={
          <>
            <FrameStylePicker
              framing={framingView}
              centeredBackground={centeredBackground}
              onChoose={(mode, background) => setFrameStyle({ reframeMode: mode, centeredBackground: background })}
            />
            <FramingOptions framing={framingView} onOpenSettings={onOpenSettings} />
          </>
        }
        profiles={profiles}
        activeProfile={activeProfile}
        onProfile={(id) => void chooseProfile(id)}
        captionsPossible={captionsPossible}
        addCaptions={captionsPossible && addCaptions}
        onCaptions={setAddCaptions}
        hookMode={hookMode}
        onHookMode={chooseHook}
        canProcess={selection.size > 0 && !isBusy("render") && rendering === null}
        onProcess={() => void run("render", render)}
      />
      <ConfirmDialog
        open={removal !== null}
        title={t("dialog.removeClipTitle")}
        confirmLabel={t("ui.removeClip")}
        onConfirm={confirmRemoval}
        onCancel={() => setRemoval(null)}
      >
        <strong>{removalClip ? highlightTitle(removalClip) : ""}</strong> {t("ui.removeClipBody")}
      </ConfirmDialog>
      {playing && videoId !== null && (
        <SegmentPlayer
          title={highlightTitle(playing)}
          startTime={playing.start_time}
          endTime={playing.end_time}
          videoId={videoId}
          onCut={(field, text) => editTime(playerClip!, field, text)}
          onClose={() => setPlayerClip(null)}
        />
      )}
      {editor && (
        <TranscriptEditor
          state={editor}
          edited={views[editor.index] ? hasOverride(views[editor.index]) : false}
          onWord={(at, text) =>
            setEditor((open) => (open ? { ...open, words: open.words.map((word, j) => (j === at ? { ...word, word: text } : word)) } : open))
          }
          onApply={applyEditor}
          onReset={resetEditor}
          onClose={closeEditor}
        />
      )}
    </div>
  );
}
