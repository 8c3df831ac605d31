import { resolveUrl } from "../../services/client";
import { api } from "../../services/pageApi";
import { setLibraryCacheClearer, subscribeDeletions } from "../../services/libraryCache";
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
  } else if (deleted.kind === "account") {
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

// A list the page no longer knows to be the backend's (a deletion that got
// no answer, a read after a command that failed) is read again next time.
export function forgetClips(sessionId: string): void {
  clipLists.delete(sessionId);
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
        const started = fetchClips(sessionId)
          .then((clips) => {
            storeClips(sessionId, clips);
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
  return session.id ?? session.session_dir ?? "";
}

// A card names its session by id or by folder; a deletion names it by id.
export function isSession(session: Pick<SessionSummary, "id" | "session_dir">, id: string): boolean {
  return sessionKey(session) === id || sessionIdFromDir(session.session_dir ?? "") === id;
}

export function withoutSession(sessions: SessionSummary[], id: string): SessionSummary[] {
  return sessions.filter((session) => !isSession(session, id));
}

export function findInitialSession(sessions: SessionSummary[], wanted: string): SessionSummary | undefined {
  return sessions.find((session) => sessionKey(session) === wanted || session.session_dir === wanted);
}

// ---- clips by what they are, not by where they stand ----

// The backend names a clip by its place in the session's list, and a deletion
// moves every later clip up one place. What stays with a clip is its folder,
// else its video.
export function clipIdentity(clip: Pick<SessionClip, "clip_folder" | "video_url">): string | null {
  if (typeof clip.clip_folder === "string" && clip.clip_folder !== "") return `folder:${clip.clip_folder}`;
  if (typeof clip.video_url === "string" && clip.video_url !== "") return `video:${clip.video_url}`;
  return null;
}

// What a view keys the shown clip by: its identity, else its place.
export function clipKey(clip: SessionClip, position: number): string {
  return clipIdentity(clip) ?? `#${position}`;
}

// Where `clip` stands in `list`, -1 when it is not there. The place it was
// seen at comes first, for lists that hold one video twice.
export function findClip(list: readonly SessionClip[], clip: SessionClip, seenAt = -1): number {
  const identity = clipIdentity(clip);
  if (identity === null) return -1;
  const at = list[seenAt];
  if (at !== undefined && clipIdentity(at) === identity) return seenAt;
  return list.findIndex((entry) => clipIdentity(entry) === identity);
}

export interface ClipView {
  clips: SessionClip[];
  position: number;
}

// A fresh list keeps the clip the user chose, wherever it now stands; a
// chosen clip that is gone gives its place to the next one (the last, at the
// end). `keep` hands back records that did not change, so their tabs are not
// drawn again.
export function followList(view: ClipView, list: SessionClip[], keep = false): ClipView {
  const clips = keep ? keepUnchanged(view.clips, list) : list;
  const chosen = view.clips[view.position];
  const found = chosen ? findClip(clips, chosen, view.position) : -1;
  const position = found >= 0 ? found : Math.min(view.position, Math.max(clips.length - 1, 0));
  return clips === view.clips && position === view.position ? view : { clips, position };
}

// Clip deletions whose answer is still to come, per session: until it comes
// the page does not know the list the backend holds, so no place in it is
// sent. Each names the clip it removes.
interface ClipListChange {
  removing: string | null;
  ended: Promise<void>;
}
const changes = new Map<string, Set<ClipListChange>>();
const changeListeners = new Set<() => void>();
let changeVersion = 0;
const changesMoved = () => {
  changeVersion += 1;
  for (const listener of [...changeListeners]) listener();
};

// Returns the end, called once the answer gave the new list (or failed); a
// second call does nothing.
export function beginClipListChange(sessionId: string, removing: SessionClip): () => void {
  let ended = false;
  let end = () => {};
  const change: ClipListChange = { removing: clipIdentity(removing), ended: new Promise<void>((done) => (end = done)) };
  const running = changes.get(sessionId) ?? new Set<ClipListChange>();
  changes.set(sessionId, running);
  running.add(change);
  changesMoved();
  return () => {
    if (ended) return;
    ended = true;
    running.delete(change);
    if (running.size === 0 && changes.get(sessionId) === running) changes.delete(sessionId);
    changesMoved();
    end();
  };
}

export function clipListChanging(sessionId: string): boolean {
  return (changes.get(sessionId)?.size ?? 0) > 0;
}

// Whether `clip` is one a deletion under way is taking out.
export function clipBeingRemoved(sessionId: string, clip: SessionClip): boolean {
  const identity = clipIdentity(clip);
  if (identity === null) return false;
  for (const change of changes.get(sessionId) ?? []) if (change.removing === identity) return true;
  return false;
}

export function subscribeClipListChanges(listener: () => void): () => void {
  changeListeners.add(listener);
  return () => {
    changeListeners.delete(listener);
  };
}

export function clipListChangeVersion(): number {
  return changeVersion;
}

export type ClipPlace =
  | { kind: "placed"; position: number; clip: SessionClip }
  // The chosen clip is not in the list the deletion left.
  | { kind: "gone" }
  // The list could not be read after the deletion.
  | { kind: "unread"; error: unknown };

// Every command that names a clip by its place asks here just before it
// sends. While a deletion in the session is unanswered it waits for the
// list that deletion leaves, and names the chosen clip's place in it.
export async function placeForCommand(sessionId: string, clip: SessionClip, position: number): Promise<ClipPlace> {
  if (!clipListChanging(sessionId)) return { kind: "placed", position, clip };
  while (clipListChanging(sessionId)) await Promise.all([...(changes.get(sessionId) ?? [])].map((change) => change.ended));
  let list: SessionClip[];
  try {
    list = await getSessionClips(sessionId);
  } catch (error) {
    return { kind: "unread", error };
  }
  // A deletion that began while the list was read moves places again.
  if (clipListChanging(sessionId)) return placeForCommand(sessionId, clip, position);
  const at = findClip(list, clip);
  return at < 0 ? { kind: "gone" } : { kind: "placed", position: at, clip: list[at] };
}
