import { ArrowLeft, ArrowRight, FolderOpen, Play, Trash, X } from "@phosphor-icons/react";
import { memo, useCallback, useEffect, useRef, useState } from "react";
import type { LibraryProps } from "../../app/pageProps";
import { Alert } from "../../components/errors/Alert";
import { ConfirmDialog } from "../../components/errors/ConfirmDialog";
import { ErrorPanel } from "../../components/errors/ErrorPanel";
import { Badge, Button, Card } from "../../components/ui";
import { Modal } from "../../components/ui/Modal";
import { useI18n } from "../../i18n/I18nProvider";
import { failureSaid, inWords, MessageError, said, type Message } from "../../i18n/message";
import { resolveUrl, warmRead } from "../../services/client";
import { useReadAgainWhenBack } from "../../services/backendReach";
import { boundedText } from "../../services/boundedText";
import { showsEmptyList, type ListRead } from "../../services/listRead";
import { useCommands } from "../../services/commands";
import { aimOf, errorLeft, onRead, readAgain } from "../../services/commandRule";
import { useViewError } from "../../services/leftErrors";
import { api, SESSIONS } from "../../services/pageApi";
import { forgetDeleted, subscribeDeletions, subscribeLibraryCache } from "../../services/libraryCache";
import type { SessionClip, SessionSummary, YoutubeStudioAccount } from "../../services/records";
import { listenDownloadFinished, revealDownload, type DownloadFinishedPayload } from "../../services/shellBridge";
import { displayTimecode } from "../../services/timecode";
import { writeYoutubeAccountCache } from "../../services/youtubeAccountCache";
import { ClipPlayer } from "./ClipPlayer";
import { ClipTabs } from "./ClipTabs";
import { deleteShownClip, sessionsNotReadAfterDeletion } from "./clipDeletion";
import { clipDownloadPath, downloadTitle, downloadWithFallback, thumbnailDownloadPath } from "./downloads";
import {
  clipKey,
  clipsRecord,
  commandOnClip,
  findClip,
  findInitialSession,
  followList,
  getSessionClips,
  isSession,
  keepUnchanged,
  libraryState,
  markRemoving,
  preloadClipVideo,
  releaseVideoHandles,
  sessionKey,
  storeClips,
  withoutSession,
  type ClipView,
} from "./libraryStore";
import { notSentLine, saidLine, type MessageLine } from "./publish";
import { SessionGrid } from "./SessionGrid";
import { UploadPanel } from "./UploadPanel";

export { releaseVideoHandles } from "./libraryStore";

// Two animation frames, or 600 ms when frames do not come (a hidden window).
function settle(): Promise<void> {
  return new Promise((done) => {
    const timer = setTimeout(done, 600);
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(timer);
        done();
      }),
    );
  });
}

const NO_CLIPS: ClipView = { clips: [], position: 0 };

function defaultAccountId(accounts: YoutubeStudioAccount[]): string {
  return (accounts.find((account) => account.is_default) ?? accounts[0])?.account_id ?? "";
}

// The frame starts the list with the page module (see app/pageModules).
export function prefetchPageData(): void {
  warmRead("/api/sessions");
}

// The frame draws again on every job poll; the page only when its own
// props change.
export const Library = memo(function Library({ onNavigate, initialSessionId, onConsumedInitialSession, onOpenSettings }: LibraryProps) {
  const { t } = useI18n();
  const [sessions, setSessions] = useState<SessionSummary[]>(libraryState.sessions ?? []);
  const [loading, setLoading] = useState(libraryState.sessions === null);
  const [read, setRead] = useState<ListRead>(libraryState.sessions !== null ? "answered" : "waiting");
  const [loadError, setLoadError] = useState<Message | null>(null);
  const [reload, setReload] = useState(0);
  const [selected, setSelected] = useState<SessionSummary | null>(null);
  // The list and the place in it change together: a fresh list keeps the
  // clip the user chose, wherever it now stands.
  const [view, setView] = useState<ClipView>(NO_CLIPS);
  const { clips, position } = view;
  const [clipsLoading, setClipsLoading] = useState(false);
  const [clipError, setClipError] = useState<Message | null>(null);
  // A clip deletion belongs to its session: another session's preview
  // opened meanwhile is not busy with it.
  const commands = useCommands();
  // A failed deletion's error goes, besides with the next action, once a
  // read of its session's clips, made by any view, no longer holds the clip.
  const [deleteFailure, showDeleteFailure] = useViewError();
  const deleteError = deleteFailure as Message | null;
  const setDeleteError = useCallback((error: Message | null) => showDeleteFailure(error === null ? null : { failure: error }), [showDeleteFailure]);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [epoch, setEpoch] = useState(0);
  const [notice, setNotice] = useState<Message | null>(null);
  const [accounts, setAccounts] = useState<YoutubeStudioAccount[]>(libraryState.accounts ?? []);
  const [accountsRead, setAccountsRead] = useState<ListRead>(libraryState.accounts !== null ? "answered" : "waiting");
  const [accountId, setAccountId] = useState(() => defaultAccountId(libraryState.accounts ?? []));
  const [message, setMessage] = useState<MessageLine | null>(null);
  const [download, setDownload] = useState<DownloadFinishedPayload | null>(null);
  const [folderOpenFailed, setFolderOpenFailed] = useState(false);

  const selectedRef = useRef<SessionSummary | null>(null);
  selectedRef.current = selected;
  // Counts the previews opened and closed: work started from one preview
  // (a deletion) finishes in it only while it is still the one shown.
  const previewTicket = useRef(0);
  const shows = (id: string) => selectedRef.current !== null && sessionKey(selectedRef.current) === id;
  const initialRef = useRef(initialSessionId);
  initialRef.current = initialSessionId;

  // Compared with what is on screen: the bus empties the module cache first.
  const sessionsShown = useRef(sessions);
  const showSessions = useCallback((list: SessionSummary[]) => {
    const shown = keepUnchanged(sessionsShown.current, list);
    sessionsShown.current = shown;
    libraryState.sessions = shown;
    setSessions(shown);
    setRead("answered");
  }, []);

  const loadAccounts = useCallback(() => {
    api
      .youtubeStudioAccounts()
      .then((answer) => {
        const list = answer.accounts;
        libraryState.accounts = list;
        writeYoutubeAccountCache(answer);
        setAccounts(list);
        setAccountsRead("answered");
        setAccountId((chosen) => chosen || defaultAccountId(list));
      })
      .catch(() => {
        // None can be chosen, but none is not what the backend holds: the
        // panel says the read failed, here and on the next visit.
        libraryState.accounts = null;
        setAccounts([]);
        setAccountsRead("failed");
      });
  }, []);

  useReadAgainWhenBack(accountsRead === "failed", loadAccounts);

  const openSession = useCallback(
    async (session: SessionSummary) => {
      loadAccounts();
      if (!session.preview_available) {
        onNavigate("sessions");
        return;
      }
      setLoadError(null);
      setClipError(null);
      setNotice(null);
      setDeleteError(null);
      previewTicket.current += 1;
      setSelected(session);
      // The clips may come before the page has drawn this session (a list
      // already known, or an open started from a list answer): the check
      // below must already see it as the one shown.
      selectedRef.current = session;
      const id = sessionKey(session);
      setClipsLoading(true);
      setView(NO_CLIPS);
      try {
        const list = await getSessionClips(id, true);
        if (list.length === 0) throw new MessageError(said("library.noClipsAvailable"));
        if (selectedRef.current !== session) return;
        setView({ clips: list, position: 0 });
      } catch (error) {
        if (selectedRef.current === session) setClipError(failureSaid(error, "ui.unableToLoadClipPreview"));
      } finally {
        setClipsLoading(false);
      }
    },
    [loadAccounts, onNavigate],
  );

  // Only the latest request's answer is shown; a reload keeps the cards.
  const openRef = useRef(openSession);
  openRef.current = openSession;
  const sessionsRequest = useRef(0);
  const loadSessions = useCallback(() => {
    const ticket = ++sessionsRequest.current;
    const latest = () => sessionsRequest.current === ticket;
    api
      .sessions()
      .then((answer) => {
        if (!latest()) return;
        showSessions(answer.sessions);
        setLoadError(null);
        // A preview of a session the backend no longer lists has nothing left to show.
        const open = selectedRef.current;
        if (open !== null && !answer.sessions.some((session) => isSession(session, sessionKey(open)))) closeRef.current();
        const wanted = initialRef.current;
        if (wanted) {
          const match = findInitialSession(answer.sessions, wanted);
          if (match) void openRef.current(match);
          onConsumedInitialSession();
        }
      })
      .catch((error) => {
        if (!latest()) return;
        setRead("failed");
        setLoadError(failureSaid(error, "sessions.loadFailed"));
      })
      .finally(() => {
        if (latest()) setLoading(false);
      });
  }, [onConsumedInitialSession, showSessions]);

  useEffect(() => {
    loadSessions();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [reload]);
  useEffect(
    () => () => {
      sessionsRequest.current += 1;
    },
    [],
  );

  // The bus fires while renders finish clips; an answer that changes nothing
  // leaves the page as it is.
  const loadRef = useRef(loadSessions);
  loadRef.current = loadSessions;
  useEffect(
    () =>
      subscribeLibraryCache(() => {
        loadRef.current();
        const session = selectedRef.current;
        if (session) void readAgain(clipsRecord(sessionKey(session)));
      }),
    [],
  );

  // Whatever reads the session cards for a command (a clip deletion) shows
  // what came here.
  useEffect(
    () =>
      onRead(SESSIONS, (result) => {
        if (result.ok) showSessions(result.value);
      }),
    [showSessions],
  );

  useEffect(() => {
    let removed = false;
    let remove: (() => void) | null = null;
    void listenDownloadFinished((payload) => {
      setFolderOpenFailed(false);
      setDownload(payload);
    })
      .then((unlisten) => {
        if (removed) unlisten?.();
        else remove = unlisten;
      })
      .catch(() => {});
    return () => {
      removed = true;
      remove?.();
      releaseVideoHandles();
    };
  }, []);

  useEffect(
    () =>
      subscribeDeletions((deleted) => {
        if (deleted.kind === "session") {
          showSessions(withoutSession(sessionsShown.current, deleted.id));
          const open = selectedRef.current;
          if (open !== null && isSession(open, deleted.id)) closeRef.current();
          return;
        }
        // A clip this page deleted is shown gone from its own answer.
        if (deleted.kind !== "account") return;
        setAccounts((list) => {
          const rest = list.filter((account) => account.account_id !== deleted.id);
          setAccountId((chosen) => (chosen === deleted.id ? defaultAccountId(rest) : chosen));
          return rest;
        });
      }),
    [showSessions],
  );

  const openCard = useCallback((session: SessionSummary) => void openRef.current(session), []);

  const clip = clips[position] as SessionClip | undefined;
  const sessionId = selected ? sessionKey(selected) : "";

  // Every read of the shown session's clips made here (before and after a
  // command, on the cache bus, after an upload) shows the backend's list,
  // keeping the clip the user chose wherever it now stands.
  useEffect(() => {
    if (sessionId === "") return;
    return onRead(clipsRecord(sessionId), (result) => {
      if (result.ok && shows(sessionId)) setView((shown) => followList(shown, result.value, true));
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [sessionId]);

  const close = () => {
    previewTicket.current += 1;
    selectedRef.current = null;
    setSelected(null);
    setConfirmDelete(false);
    setDeleteError(null);
  };
  const closeRef = useRef(close);
  closeRef.current = close;
  const deleting = commands.isBusy(`delete-clip:${sessionId}`);
  const downloadKey = (kind: "clip" | "thumbnail") => (clip ? `download-${kind}:${JSON.stringify([sessionId, clipKey(clip, position)])}` : "");

  // A download names the chosen clip's place in the list read just before
  // it, after any command on that list has settled and been read again.
  const startDownload = (kind: "clip" | "thumbnail", field: string) => {
    if (!selected || !clip) return;
    const id = sessionId;
    const chosen = clip;
    const at = position;
    void commands.run(downloadKey(kind), async () => {
      const { outcome } = await commandOnClip(clipsRecord(id), chosen, at, async (place, found) => {
        const title = downloadTitle(field, found, place);
        const path = kind === "clip" ? clipDownloadPath(id, place, title) : thumbnailDownloadPath(id, place, title);
        setFolderOpenFailed(false);
        // The last result stays until this download's own replaces it: taking
        // it away here would move the panel's buttons under the pointer.
        void downloadWithFallback(
          {
            cdnUrl: kind === "clip" ? found.cdn_video_url : found.cdn_thumbnail_url,
            localUrl: resolveUrl(path),
            title,
            extension: kind === "clip" ? ".mp4" : ".jpg",
          },
          () => setMessage(saidLine("ui.cdnFallbackUsed")),
        );
      });
      if (outcome.kind === "unsent") setNotice(notSentLine(outcome.reason));
    });
  };

  const confirmDeletion = () => {
    if (!selected || !clip) return;
    const id = sessionId;
    void commands.run(`delete-clip:${id}`, () => deleteClip(id, clip, position));
  };

  const deleteClip = async (id: string, clip: SessionClip, at: number) => {
    setConfirmDelete(false);
    setLoadError(null);
    setDeleteError(null);
    setNotice(null);
    const ticket = previewTicket.current;
    // The user may close this preview and open another session's before the
    // answers come: they then only update what is kept for this session.
    const stillShown = () => previewTicket.current === ticket;
    const removed = markRemoving(id, clip);
    try {
      const outcome = await deleteShownClip(
        {
          releaseVideoHandles,
          settle,
          deleteClip: async (session, place) => {
            const { clips: left } = await api.deleteSessionClip(session, place);
            // A list of this session asked for before now (a refresh, the
            // read after a thumbnail or a publish) may still hold the clip.
            forgetDeleted({ kind: "clip", session, clip });
            return left;
          },
        },
        { clips: clipsRecord(id), sessions: SESSIONS },
        id,
        at,
        clip,
      );
      if (outcome.kind === "unsent") {
        if (stillShown()) setNotice(notSentLine(outcome.reason));
        return;
      }
      if (outcome.kind === "failed") {
        // The preview covers the page, so the failure is shown beside the
        // player; with that preview gone, on the page itself.
        const error = failureSaid(outcome.error, "ui.unableToDeleteClip");
        if (stillShown()) showDeleteFailure(errorLeft(error, [aimOf(clipsRecord(id), (list) => findClip(list, clip) < 0)]));
        else setLoadError(error);
        return;
      }
      // Gone from every view, also where the answer was lost or refused and
      // the list read after it shows the clip gone.
      forgetDeleted({ kind: "clip", session: id, clip });
      storeClips(id, outcome.clips, true);
      // Shown here, or where the session was opened again meanwhile: the
      // fresh list, with the clip the user chose meanwhile.
      if (stillShown() || shows(id)) setView((shown) => followList(shown, outcome.clips));
      const refreshError = outcome.refreshError ? sessionsNotReadAfterDeletion(outcome.refreshError) : null;
      if (!stillShown()) {
        if (refreshError) setLoadError(refreshError);
      } else if (outcome.clips.length === 0) {
        close();
        setView((shown) => ({ ...shown, position: 0 }));
        // With the preview gone the page itself shows what failed.
        setLoadError(refreshError);
      } else {
        setDeleteError(refreshError);
      }
    } finally {
      // The videos were let go before the request, whatever came of it; a
      // preview opened since has its own player, which nothing took away.
      removed();
      if (stillShown()) setEpoch((value) => value + 1);
    }
  };

  const choose = useCallback((at: number, next: SessionClip | undefined) => {
    if (next) preloadClipVideo(next);
    setView((shown) => ({ ...shown, position: at }));
    setNotice(null);
    setDeleteError(null);
  }, []);

  return (
    <Card className="stack" data-testid="page-library">
      <div className="row flex flex-wrap items-start justify-between gap-4">
        <div className="grid gap-1">
          <h2 className="font-heading text-2xl">{t("ui.clipLibrary")}</h2>
          <p className="opacity-70">{t("ui.renderedClipsCanBePreviewedHereWithout")}</p>
        </div>
        <Button tone="cyan" onClick={() => onNavigate("sessions")}>
          <FolderOpen size={18} aria-hidden="true" />
          {t("ui.openSessions")}
        </Button>
      </div>
      {loading || clipsLoading ? <div className="skeleton" style={{ width: 170, height: 14 }} aria-hidden="true" /> : null}
      {loadError ? (
        <ErrorPanel
          error={inWords(t, loadError)}
          onRetry={() => setReload((count) => count + 1)}
          reread={() => setReload((count) => count + 1)}
          onOpenSettings={onOpenSettings}
        />
      ) : null}
      {showsEmptyList(read, sessions.length) ? (
        <div className="empty-state">
          <FolderOpen size={32} aria-hidden="true" />
          <strong>{t("library.noRenderedClips")}</strong>
          <p className="opacity-70">{t("ui.startFromHomeRenderSelectedHighlightsThen")}</p>
          <Button onClick={() => onNavigate("home")}>
            <Play size={18} aria-hidden="true" />
            {t("ui.startFromHome")}
          </Button>
        </div>
      ) : null}
      <SessionGrid sessions={sessions} onOpen={openCard} />
      {selected ? (
        // One modal from the loading card to the player, so focus goes back
        // to the card that opened it whichever of the two closes.
        <Modal
          overlayClassName="library-preview-overlay"
          className={clip ? "library-preview-workspace" : "library-preview-loading-card"}
          label={clip ? t("ui.clipPreview") : clipError ? t("ui.clipPreviewError") : t("ui.loadingClipPreview")}
          onClose={close}
          closeOn="click"
        >
          {clip ? (
            <>
              <div className="library-preview-dialog">
                <div className="row library-preview-header">
                  <div className="grid min-w-0">
                    <small className="opacity-70">{boundedText(selected.title || "") || t("ui.renderedSession")}</small>
                    <h2 className="font-heading">{boundedText(clip.title ?? "")}</h2>
                  </div>
                  <button type="button" className="library-preview-close" aria-label={t("ui.closePreview")} onClick={close}>
                    <X size={18} aria-hidden="true" />
                  </button>
                </div>
                <div className="library-preview-body">
                  <ClipPlayer clip={clip} epoch={epoch} />
                  <div className="library-preview-side">
                    <div className="library-preview-meta">
                      <div className="flex flex-wrap gap-2">
                        <Badge>
                          {t("ui.clipPosition", { index: position + 1, total: clips.length })}
                          {clip.start_time && clip.end_time
                            ? ` · ${displayTimecode(clip.start_time)} - ${displayTimecode(clip.end_time)}`
                            : ""}
                        </Badge>
                        {clip.has_captions ? <Badge>{t("ui.captions")}</Badge> : null}
                        {clip.has_hook ? <Badge>{t("ui.hook")}</Badge> : null}
                        {clip.youtube_publish?.verified ? (
                          <Badge>{`${t("ui.youtube")} ${clip.youtube_publish.privacy_status ?? ""}`}</Badge>
                        ) : null}
                      </div>
                      <div className="cluster library-preview-nav">
                        <Button tone="white" disabled={position === 0 || deleting} onClick={() => choose(position - 1, clips[position - 1])}>
                          <ArrowLeft size={16} aria-hidden="true" />
                          {t("ui.previous")}
                        </Button>
                        <Button tone="white" disabled={position >= clips.length - 1 || deleting} onClick={() => choose(position + 1, clips[position + 1])}>
                          {t("ui.next")}
                          <ArrowRight size={16} aria-hidden="true" />
                        </Button>
                        <Button tone="danger" disabled={deleting} onClick={() => setConfirmDelete(true)}>
                          <Trash size={16} aria-hidden="true" />
                          {deleting ? t("ui.deleting") : t("ui.deleteClip")}
                        </Button>
                      </div>
                      {notice ? <Alert tone="warning" onDismiss={() => setNotice(null)}>{inWords(t, notice)}</Alert> : null}
                      {deleteError ? (
                        <div data-testid="library-delete-error">
                          <ErrorPanel
                            error={inWords(t, deleteError)}
                            onOpenSettings={onOpenSettings}
                            reread={() => {
                              void readAgain(clipsRecord(sessionId));
                              void readAgain(SESSIONS);
                            }}
                          />
                        </div>
                      ) : null}
                    </div>
                    {clips.length > 1 ? <ClipTabs sessionId={sessionId} clips={clips} position={position} onChoose={choose} /> : null}
                  </div>
                </div>
              </div>
              <UploadPanel
                sessionId={sessionId}
                clip={clip}
                position={position}
                total={clips.length}
                accounts={accounts}
                accountsRead={accountsRead}
                onRetryAccounts={loadAccounts}
                accountId={accountId}
                onChooseAccount={setAccountId}
                message={message}
                setMessage={setMessage}
                // Beside the clip tabs, where the list that moved under the
                // command is shown, and where a change of clip does not wipe it.
                onNotSent={setNotice}
                onManageAccounts={() => {
                  close();
                  onNavigate("settings");
                }}
                onDownloadClip={(field) => startDownload("clip", field)}
                onDownloadThumbnail={(field) => startDownload("thumbnail", field)}
                downloadBusy={{ clip: commands.isBusy(downloadKey("clip")), thumbnail: commands.isBusy(downloadKey("thumbnail")) }}
                download={{
                  result: download,
                  folderOpenFailed,
                  onDismiss: () => setDownload(null),
                  onOpenFolder: () => {
                    setFolderOpenFailed(false);
                    revealDownload(download?.path ?? "").catch(() => setFolderOpenFailed(true));
                  },
                }}
              />
              <ConfirmDialog
                open={confirmDelete}
                busy={deleting}
                title={t("dialog.deleteClipTitle")}
                confirmLabel={t("ui.deleteClip")}
                onCancel={() => setConfirmDelete(false)}
                onConfirm={() => void confirmDeletion()}
              >
                <strong>{boundedText(clip.title ?? "") || t("ui.clipNumber", { index: position + 1 })}</strong> {t("dialog.deleteClipBody")}
              </ConfirmDialog>
            </>
          ) : (
            <>
              {clipsLoading ? (
                <>
                  <div className="skeleton" style={{ width: 34, height: 18 }} aria-hidden="true" />
                  <strong>{t("ui.openingClipPreview")}</strong>
                  <small className="opacity-70">{t("ui.usingCachedClipMetadataWhenAvailableThis")}</small>
                </>
              ) : clipError ? (
                <>
                  <ErrorPanel error={inWords(t, clipError)} onOpenSettings={onOpenSettings} reread={() => void openSession(selected)} />
                  <strong>{t("ui.clipPreviewCouldNotBeOpened")}</strong>
                  <small className="opacity-70">{t("ui.theClipIsStillSafeRetryThe")}</small>
                  <div className="cluster">
                    <Button onClick={() => void openSession(selected)}>{t("ui.retry")}</Button>
                    <Button tone="white" onClick={close}>
                      {t("ui.close")}
                    </Button>
                  </div>
                </>
              ) : (
                <>
                  <strong>{t("ui.noClipPreviewAvailable")}</strong>
                  <Button tone="white" onClick={close}>
                    {t("ui.close")}
                  </Button>
                </>
              )}
            </>
          )}
        </Modal>
      ) : null}
    </Card>
  );
});
