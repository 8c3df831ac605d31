// The framing state of the Highlights page with its preview flows. The rules
// live in framingState.ts and previewJobs.ts; this hook holds the state,
// runs the requests and hands the page its framing rules.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import type { TranslationKey } from "../../../i18n/en";
import { failureSaid, MessageError, said } from "../../../i18n/message";
import { checked } from "../../../services/client";
import { api } from "../../../services/pageApi";
import { numberOf } from "../../../services/readers";
import { readJob, startedJobId as jobIdOfAnswer, type JobAnswer, type SpeakerBox } from "../../../services/records";
import {
  applySpeakerFrame,
  clearGamingErrors,
  clearSpeakerErrors,
  faceTrackingFields,
  gamingClipChanged,
  gamingClipRemoved,
  gamingFields,
  gamingNewSession,
  initialGaming,
  initialSpeaker,
  parseDetectedSpeakers,
  selectedSpeakerBox,
  speakerClipEdited,
  speakerClipRemoved,
  speakerClipToggled,
  speakerNewSession,
  speakerPickerChanged,
  splitInfo,
  previewSignature,
  flightAfterRemoval,
  type FacecamFill,
  type FacecamPosition,
  type FacecamSource,
  type GamingState,
  type PreviewBasis,
  type PreviewFlight,
  type SpeakerSource,
  type SpeakerState,
  type SwitchMode,
} from "./framingState";
import {
  compositeFailure,
  cropPreviewBody,
  firstSelected,
  jobPathSegment,
  nextFramePosition,
  pickClip,
  previewBody,
  resultImage,
  splitPreviewBody,
  startWithin,
  waitForPreviewJob,
  type ClipPick,
} from "./previewJobs";
import type { FacecamBox, FramingInput, FramingRules } from "./types";

type Update<S> = (state: S) => S;

// State whose latest value the async flows can read between renders.
function useLatestState<S>(initial: () => S): [S, RefObject<S>, (update: Update<S>) => void] {
  const [state, setState] = useState(initial);
  const ref = useRef(state);
  const update = useCallback((change: Update<S>) => {
    ref.current = change(ref.current);
    setState(ref.current);
  }, []);
  return [state, ref, update];
}

const validPosition = (value: unknown, sent: number) => {
  const position = numberOf(value);
  return position !== undefined && position >= 0 && position <= 1 ? position : sent;
};

function scrollIntoViewSoon(ref: RefObject<HTMLElement | null>) {
  requestAnimationFrame(() => ref.current?.scrollIntoView?.({ behavior: "smooth", block: "nearest" }));
}

async function startedJobId(answer: Promise<JobAnswer | null>, fallback: TranslationKey, signal: AbortSignal): Promise<string> {
  return checked(jobPathSegment(jobIdOfAnswer(await startWithin(answer, fallback, signal))));
}

export function useFraming(input: FramingInput) {
  const [gaming, gamingRef, setGaming] = useLatestState<GamingState>(initialGaming);
  const [speaker, speakerRef, setSpeaker] = useLatestState<SpeakerState>(initialSpeaker);
  const inputRef = useRef(input);
  inputRef.current = input;
  const selection = useMemo(() => [...input.selection], [input.selection]);
  const selectionRef = useRef(selection);
  selectionRef.current = selection;

  const manualAreaRef = useRef<HTMLElement | null>(null);
  const autoAreaRef = useRef<HTMLElement | null>(null);
  const speakerAreaRef = useRef<HTMLElement | null>(null);

  // Answers that arrive after their session or page went away are dropped:
  // a new session starts a new generation, leaving the page aborts the waits.
  const generation = useRef(0);
  const lifetime = useRef(new AbortController());
  useEffect(() => {
    const controller = new AbortController();
    lifetime.current = controller;
    return () => controller.abort();
  }, []);

  const seenSession = useRef(input.session);
  useEffect(() => {
    if (seenSession.current === input.session) return;
    seenSession.current = input.session;
    generation.current += 1;
    setGaming(gamingNewSession);
    setSpeaker(speakerNewSession);
  }, [input.session, setGaming, setSpeaker]);

  // Loads and previews under way, moved by removals until their answers land.
  const flights = useRef(new Set<PreviewFlight>());
  const takeOff = useCallback((clip: number, previousClip: number | null = null): PreviewFlight => {
    const flight = { clip, previousClip };
    flights.current.add(flight);
    return flight;
  }, []);

  const pick = useCallback(
    (preferred?: number | null): ClipPick => pickClip(inputRef.current.highlights, selectionRef.current, preferred),
    [],
  );

  // Runs one preview request and its job wait; null when the answer is no
  // longer wanted.
  const runPreview = useCallback(
    async (
      flight: PreviewFlight,
      start: () => Promise<JobAnswer | null>,
      fallback: TranslationKey,
      onProgress: (percent: number) => void,
    ): Promise<{ result: Record<string, unknown>; image: string } | null> => {
      const born = generation.current;
      const signal = lifetime.current.signal;
      const wanted = () => born === generation.current && !signal.aborted && flight.clip !== null;
      try {
        const jobId = await startedJobId(start(), fallback, signal);
        const result = await waitForPreviewJob({
          jobId,
          fetchJob: async (id, polled) => readJob(await api.job(id, polled)),
          fallback,
          signal,
          onProgress: (percent) => wanted() && onProgress(percent),
        });
        if (!wanted()) return null;
        const image = resultImage(result);
        if (!image) throw new MessageError(said(fallback));
        return { result, image };
      } finally {
        flights.current.delete(flight);
      }
    },
    [],
  );

  const alive = (born: number) => born === generation.current && !lifetime.current.signal.aborted;
  const stillWanted = (born: number, flight: PreviewFlight) => alive(born) && flight.clip !== null;

  // ---- gaming split ----

  const loadFacecamFrame = useCallback(
    async (position?: number) => {
      const session = inputRef.current.session;
      if (!session) return;
      const picked = pick();
      if (!picked.ok) {
        setGaming((s) => ({ ...s, frame: { ...s.frame, status: "error", error: said(picked.message) } }));
        return;
      }
      const born = generation.current;
      const flight = takeOff(picked.index);
      setGaming((s) => ({
        ...s,
        box: picked.index === s.frame.clip ? s.box : null,
        frame: { ...s.frame, clip: picked.index, label: picked.label, status: "loading", progress: 0, error: null },
      }));
      inputRef.current.clearPageError();
      const sent = position ?? gamingRef.current.framePosition;
      const fallback = "ui.facecamFrameFailed";
      try {
        const done = await runPreview(
          flight,
          () => api.facecamPreview(previewBody(session, picked, sent)),
          fallback,
          (progress) => setGaming((s) => ({ ...s, frame: { ...s.frame, progress } })),
        );
        if (!done) return;
        setGaming((s) => ({
          ...s,
          framePosition: validPosition(done.result.position, sent),
          frame: { ...s.frame, image: done.image, status: "ready" },
        }));
        scrollIntoViewSoon(manualAreaRef);
      } catch (failure) {
        if (!stillWanted(born, flight)) return;
        setGaming((s) => ({ ...s, frame: { ...s.frame, status: "error", error: failureSaid(failure, fallback) } }));
      }
    },
    [pick, takeOff, runPreview, setGaming, gamingRef],
  );

  const runSplitPreview = useCallback(
    async (position?: number) => {
      const session = inputRef.current.session;
      if (!session) return;
      const picked = pick();
      if (!picked.ok) {
        setGaming((s) => ({ ...s, split: { ...s.split, status: "error", error: said(picked.message) } }));
        return;
      }
      const now = gamingRef.current;
      const manual = now.source === "manual";
      if (manual && !now.box) {
        setGaming((s) => ({ ...s, split: { ...s.split, status: "error", error: said("ui.facecamDrawEmpty") } }));
        return;
      }
      const born = generation.current;
      const flight = takeOff(picked.index);
      const sent = position ?? now.framePosition;
      setGaming((s) => ({ ...s, split: { ...s.split, clip: picked.index, label: picked.label, status: "loading", progress: 0, error: null } }));
      const fallback = "ui.facecamPreviewFailed";
      const body = splitPreviewBody(session, picked, now, sent);
      try {
        const done = await runPreview(
          flight,
          () => api.facecamCompositePreview(body),
          fallback,
          (progress) => setGaming((s) => ({ ...s, split: { ...s.split, progress } })),
        );
        if (!done) return;
        // Labelled and recorded with what it was asked for: edits made while
        // it rendered show it stale.
        const signature = previewSignature(flight.clip, body);
        setGaming((s) => ({
          ...s,
          split: { ...s.split, clip: flight.clip, label: picked.label, image: done.image, info: splitInfo(done.result), signature, status: "ready" },
        }));
        scrollIntoViewSoon(manual ? manualAreaRef : autoAreaRef);
      } catch (failure) {
        if (!stillWanted(born, flight)) return;
        const failed = compositeFailure(failure, fallback);
        setGaming((s) => ({ ...s, split: { ...s.split, status: "error", error: failed } }));
      }
    },
    [pick, takeOff, runPreview, setGaming, gamingRef],
  );

  const gamingActions = useMemo(
    () => ({
      setSource: (source: FacecamSource) =>
        setGaming((s) => ({
          ...s,
          source,
          split: { ...s.split, error: null },
          frame: source === "auto" ? { ...s.frame, error: null } : s.frame,
        })),
      setPosition: (position: FacecamPosition) => setGaming((s) => ({ ...s, position })),
      setFill: (fill: FacecamFill) => setGaming((s) => ({ ...s, fill })),
      setBox: (box: FacecamBox | null) => setGaming((s) => ({ ...s, box })),
      loadFrame: () => void loadFacecamFrame(),
      runPreview: () => void runSplitPreview(),
      anotherFrameManual: () => void loadFacecamFrame(nextFramePosition(gamingRef.current.framePosition)),
      anotherFrameAuto: () => {
        const next = nextFramePosition(gamingRef.current.framePosition);
        setGaming((s) => ({ ...s, framePosition: next }));
        void runSplitPreview(next);
      },
    }),
    [loadFacecamFrame, runSplitPreview, setGaming, gamingRef],
  );

  // ---- face-tracking speakers ----

  const loadSpeakerFrame = useCallback(
    async (position?: number, clip?: number, redetect = false) => {
      const session = inputRef.current.session;
      if (!session) return;
      const before = speakerRef.current;
      const picked = pick(clip ?? before.clipChoice);
      if (!picked.ok) {
        setSpeaker((s) => ({ ...s, frame: { ...s.frame, status: "error", error: said(picked.message) } }));
        return;
      }
      const born = generation.current;
      const flight = takeOff(picked.index, before.frame.clip);
      const sent = position ?? before.framePosition;
      setSpeaker((s) => ({
        ...s,
        frame: { ...s.frame, clip: picked.index, label: picked.label, status: "loading", progress: 0, error: null },
        crop: { ...s.crop, error: null },
      }));
      inputRef.current.clearPageError();
      const fallback = "ui.facecamFrameFailed";
      try {
        const done = await runPreview(
          flight,
          () => api.faceTrackingPreview(previewBody(session, picked, sent)),
          fallback,
          (progress) => setSpeaker((s) => ({ ...s, frame: { ...s.frame, progress } })),
        );
        if (!done) return;
        setSpeaker((s) =>
          applySpeakerFrame(s, {
            clip: flight.clip!,
            previousClip: flight.previousClip,
            redetect,
            detected: parseDetectedSpeakers(done.result.detected_speakers),
            image: done.image,
            position: validPosition(done.result.position, sent),
          }),
        );
        scrollIntoViewSoon(speakerAreaRef);
      } catch (failure) {
        if (!stillWanted(born, flight)) return;
        setSpeaker((s) => ({ ...s, frame: { ...s.frame, status: "error", error: failureSaid(failure, fallback) } }));
      }
    },
    [pick, takeOff, runPreview, setSpeaker, speakerRef],
  );

  const runCropPreview = useCallback(
    async (speakerId?: string) => {
      const session = inputRef.current.session;
      if (!session) return;
      const now = speakerRef.current;
      const picked = pick(now.frame.clip ?? now.clipChoice);
      if (!picked.ok) {
        setSpeaker((s) => ({ ...s, crop: { ...s.crop, status: "error", error: said(picked.message) } }));
        return;
      }
      const box: SpeakerBox | undefined = now.speakers.find((candidate) => candidate.id === speakerId) ?? selectedSpeakerBox(now);
      if (!box) {
        setSpeaker((s) => ({ ...s, crop: { ...s.crop, status: "error", error: said("ui.speakerLoadFirst") } }));
        return;
      }
      const born = generation.current;
      const flight = takeOff(picked.index);
      const sent = now.framePosition;
      setSpeaker((s) => ({ ...s, crop: { ...s.crop, status: "loading", progress: 0, error: null } }));
      const fallback = "ui.facecamPreviewFailed";
      const body = cropPreviewBody(session, picked, box, sent);
      try {
        const done = await runPreview(
          flight,
          () => api.faceTrackingCompositePreview(body),
          fallback,
          (progress) => setSpeaker((s) => ({ ...s, crop: { ...s.crop, progress } })),
        );
        if (!done) {
          // Unlike the frame and the split preview, a removal does not reset a
          // crop preview whose clip went: stop its spinner here.
          if (alive(born)) setSpeaker((s) => (s.crop.status === "loading" ? { ...s, crop: { ...s.crop, status: "idle", progress: 0 } } : s));
          return;
        }
        const answered = done.result.speaker_id;
        setSpeaker((s) => ({
          ...s,
          crop: {
            ...s.crop,
            image: done.image,
            speakerId: typeof answered === "string" && answered !== "" ? answered : box.id,
            signature: previewSignature(flight.clip, body),
            status: "ready",
            error: null,
          },
        }));
        scrollIntoViewSoon(speakerAreaRef);
      } catch (failure) {
        if (!stillWanted(born, flight)) return;
        setSpeaker((s) => ({ ...s, crop: { ...s.crop, status: "error", error: failureSaid(failure, fallback) } }));
      }
    },
    [pick, takeOff, runPreview, setSpeaker, speakerRef],
  );

  const speakerActions = useMemo(
    () => ({
      setSource: (source: SpeakerSource) =>
        setSpeaker((s) => ({
          ...s,
          source,
          crop: { ...s.crop, error: null },
          frame: source === "auto" ? { ...s.frame, error: null } : s.frame,
        })),
      setSwitchMode: (switchMode: SwitchMode) => setSpeaker((s) => ({ ...s, switchMode })),
      setLockedId: (lockedId: string) => setSpeaker((s) => ({ ...s, lockedId })),
      pickerChanged: (speakers: SpeakerBox[]) => setSpeaker((s) => speakerPickerChanged(s, speakers)),
      select: (selectedId: string) => setSpeaker((s) => ({ ...s, selectedId })),
      setFramePosition: (framePosition: number) => setSpeaker((s) => ({ ...s, framePosition })),
      setClipChoice: (clipChoice: number) => setSpeaker((s) => ({ ...s, clipChoice })),
      loadFrame: (position?: number, clip?: number, redetect?: boolean) => void loadSpeakerFrame(position, clip, redetect),
      runPreview: (speakerId?: string) => void runCropPreview(speakerId),
    }),
    [loadSpeakerFrame, runCropPreview, setSpeaker],
  );

  const rules: FramingRules = useMemo(
    () => ({
      clipToggled: (index) => {
        setGaming((s) => gamingClipChanged(s, index));
        setSpeaker((s) => speakerClipToggled(s, index));
      },
      clipTimesEdited: (index) => {
        setGaming((s) => gamingClipChanged(s, index));
        setSpeaker((s) => speakerClipEdited(s, index));
      },
      clipRemoved: (index) => {
        for (const flight of flights.current) Object.assign(flight, flightAfterRemoval(flight, index));
        setGaming((s) => gamingClipRemoved(s, index));
        setSpeaker((s) => speakerClipRemoved(s, index));
      },
      requestFields: () => {
        const mode = inputRef.current.reframeMode;
        return { ...gamingFields(mode, gamingRef.current), ...faceTrackingFields(mode, speakerRef.current) };
      },
      refuseRender: () => {
        const now = speakerRef.current;
        if (inputRef.current.reframeMode !== "face_tracking" || now.source !== "manual" || now.speakers.length > 0) return null;
        const refusal = said("ui.speakerLoadFirst");
        setSpeaker((s) => ({ ...s, frame: { ...s.frame, error: refusal } }));
        return refusal;
      },
      clearErrors: () => {
        setGaming(clearGamingErrors);
        setSpeaker(clearSpeakerErrors);
      },
    }),
    [setGaming, setSpeaker, gamingRef, speakerRef],
  );

  const first = firstSelected(selection);
  // What a preview would be built from now: a shown one asked for other
  // inputs is stale.
  const basis: PreviewBasis = useMemo(
    () => ({ session: input.session, highlights: input.highlights, firstSelected: first }),
    [input.session, input.highlights, first],
  );

  return {
    reframeMode: input.reframeMode,
    highlights: input.highlights,
    firstSelected: first,
    basis,
    gaming,
    speaker,
    gamingActions,
    speakerActions,
    rules,
    areas: { manualAreaRef, autoAreaRef, speakerAreaRef },
  };
}

export type Framing = ReturnType<typeof useFraming>;
