import { resolveUrl } from "../../services/client";
import { api } from "../../services/pageApi";
import { askedNow, deletedSince, setLibraryCacheClearer, subscribeDeletions, type AskedAt } from "../../services/libraryCache";
import { keepIfSame, sessionIdFromDir, type SessionClip, type SessionSummary, type YoutubeStudioAccount } from "../../services/records";
import { readYoutubeAccountCache } from "../../services/youtubeAccountCache";
import { registerVideoHandleReleaser, releaseVideo, releaseVideoHandles } from "../../services/videoHandles";

// Kept for the life of the document, so a revisit of the library shows the
// cards and clip lists at once and refreshes them in the background.
export const libraryState: {
  sessions: SessionSummary[] | null;
  accounts: YoutubeStudioAccount[] | null;
} = {
  sessions: null,
  accounts: readYoutubeAccountCache()?.accounts ?? null,
};
const clipLists = new Map<string, SessionClip[]>();
const inFlight = new Map<string, Promise<SessionClip[]>>();
const preloaded = new Map<string, HTMLVideoElement>();

setLibraryCacheClearer(() => {
  libraryState.sessions = null;
  clipLists.clear();
});

// Registered with the module, before any page view: a session or account
// deleted anywhere leaves the cards, clip lists and accounts kept here.
subscribeDeletions((deleted) => {
  if (deleted.kind === "session") {
    libraryState.sessions = libraryState.sessions ? withoutSession(libraryState.sessions, deleted.id) : null;
    clipLists.delete(deleted.id);
    inFlight.delete(deleted.id);
  } else {
    libraryState.accounts = libraryState.accounts?.filter((account) => account.account_id !== deleted.id) ?? null;
  }
});

type ClipsListener = (sessionId: string, clips: SessionClip[]) => void;
const clipsListeners = new Set<ClipsListener>();

export function cachedClips(sessionId: string): SessionClip[] | null {
  const clips = clipLists.get(sessionId);
  return clips && clips.length > 0 ? clips : null;
}

// A deletion stores what the backend answered even when nothing is left;
// loads keep only lists that have something to show.
export function storeClips(sessionId: string, clips: SessionClip[], evenEmpty = false): void {
  if (clips.length > 0 || evenEmpty) clipLists.set(sessionId, clips);
}

// Work that outlives the page view (a publish) hands its fresh list to the
// page that may be showing the session.
export function replaceClips(sessionId: string, clips: SessionClip[]): void {
  storeClips(sessionId, clips);
  for (const listener of [...clipsListeners]) listener(sessionId, clips);
}

export function subscribeClipsReplaced(listener: ClipsListener): () => void {
  clipsListeners.add(listener);
  return () => {
    clipsListeners.delete(listener);
  };
}

export async function fetchClips(sessionId: string): Promise<SessionClip[]> {
  return (await api.sessionClips(sessionId)).clips;
}

// A refresh that brings nothing new hands back what is shown, record by
// record, so the cards and tabs that did not change are not drawn again.
export function keepUnchanged<T>(shown: readonly T[], fresh: readonly T[]): T[] {
  const merged = fresh.map((record, at) => (at < shown.length ? keepIfSame(shown[at], record) : record));
  return merged.length === shown.length && merged.every((record, at) => record === shown[at]) ? (shown as T[]) : merged;
}

export function getSessionClips(sessionId: string, preload = false): Promise<SessionClip[]> {
  if (sessionId === "") return Promise.resolve([]);
  const cached = cachedClips(sessionId);
  let pending: Promise<SessionClip[]>;
  if (cached) {
    pending = Promise.resolve(cached);
  } else {
    pending =
      inFlight.get(sessionId) ??
      (() => {
        const asked = askedNow();
        const started = fetchClips(sessionId)
          .then((clips) => {
            if (!deletedSince("session", sessionId, asked)) storeClips(sessionId, clips);
            return clips;
          })
          .finally(() => inFlight.delete(sessionId));
        inFlight.set(sessionId, started);
        return started;
      })();
  }
  return preload
    ? pending.then((clips) => {
        if (clips[0]) preloadClipVideo(clips[0]);
        return clips;
      })
    : pending;
}

export function preloadClipVideo(clip: SessionClip): void {
  if (!clip.video_url || preloaded.has(clip.video_url)) return;
  const video = document.createElement("video");
  video.preload = "metadata";
  video.muted = true;
  const fallback = clip.video_fallback_url ? resolveUrl(clip.video_fallback_url) : null;
  let switched = false;
  video.addEventListener("error", () => {
    if (switched || !fallback || video.src === fallback) return;
    switched = true;
    video.src = fallback;
    video.load();
  });
  video.src = resolveUrl(clip.video_url);
  preloaded.set(clip.video_url, video);
  video.load();
}

registerVideoHandleReleaser(() => {
  for (const video of preloaded.values()) releaseVideo(video);
  preloaded.clear();
});

export { releaseVideoHandles };

export function preloadedVideoCount(): number {
  return preloaded.size;
}

export function sessionKey(session: Pick<SessionSummary, "id" | "session_dir">): string {
  return session.id !== undefined && session.id !== null ? String(session.id) : (session.session_dir ?? "");
}

// A card names its session by id or by folder; a deletion names it by id.
export function isSession(session: Pick<SessionSummary, "id" | "session_dir">, id: string): boolean {
  return sessionKey(session) === id || sessionIdFromDir(session.session_dir ?? "") === id;
}

export function withoutSession(sessions: SessionSummary[], id: string): SessionSummary[] {
  return sessions.filter((session) => !isSession(session, id));
}

// A list asked for before a deletion may still name what was deleted.
export function withoutDeleted(sessions: SessionSummary[], asked: AskedAt): SessionSummary[] {
  // Most lists meet no deletion (the count is where it was when the list was
  // asked for): then none of their sessions, ten thousand or more, needs
  // looking up.
  if (askedNow() === asked) return sessions;
  const gone = (id: string) => deletedSince("session", id, asked);
  return sessions.filter((session) => !gone(sessionKey(session)) && !gone(sessionIdFromDir(session.session_dir ?? "")));
}

export function findInitialSession(sessions: SessionSummary[], wanted: string): SessionSummary | undefined {
  return sessions.find((session) => sessionKey(session) === wanted || session.session_dir === wanted);
}
