import { resolveUrl } from "../../services/client";
import { changes } from "../../services/changes";
import { api } from "../../services/pageApi";
import { backendRead, NotSent, runCommand, type BackendRead, type CommandSpec, type Settled } from "../../services/commandRule";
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

export function cachedClips(sessionId: string): SessionClip[] | null {
  const clips = clipLists.get(sessionId);
  return clips && clips.length > 0 ? clips : null;
}

// A deletion stores what the backend answered even when nothing is left;
// loads keep only lists that have something to show.
export function storeClips(sessionId: string, clips: SessionClip[], evenEmpty = false): void {
  if (clips.length > 0 || evenEmpty) clipLists.set(sessionId, clips);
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

// The backend names a clip by its place in the session's list, and that list
// changes without this page: a deletion here or elsewhere moves every later
// clip up one place, a render adds clips. What stays with a clip is its
// folder, else its number in the session; never its video address, which a
// backend may number by place.
export function clipIdentity(clip: Pick<SessionClip, "clip_folder" | "index">): string | null {
  if (typeof clip.clip_folder === "string" && clip.clip_folder !== "") return `folder:${clip.clip_folder}`;
  if (typeof clip.index === "number" && Number.isFinite(clip.index)) return `index:${clip.index}`;
  return null;
}

// What a view keys the shown clip by: its identity, else its place.
export function clipKey(clip: SessionClip, position: number): string {
  return clipIdentity(clip) ?? `#${position}`;
}

// Where `clip` stands in `list`, -1 when it is not there. The place it was
// seen at comes first, for lists that name one clip twice.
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

// The session's clip list as the backend holds it now. Every read of it made
// for a command lands in the cache and in the view showing the session.
const clipRecords = new Map<string, BackendRead<SessionClip[]>>();
export function clipsRecord(sessionId: string): BackendRead<SessionClip[]> {
  let record = clipRecords.get(sessionId);
  if (!record) {
    record = backendRead(`clips:${sessionId}`, async () => {
      // The list leaves out what was deleted since it was asked for, the
      // whole list with its session (see listsSince).
      let clips: SessionClip[];
      try {
        clips = await fetchClips(sessionId);
      } catch (failure) {
        forgetClips(sessionId);
        throw failure;
      }
      if (clips.length > 0) storeClips(sessionId, clips);
      else forgetClips(sessionId);
      return clips;
    });
    clipRecords.set(sessionId, record);
  }
  return record;
}

// Why a command naming a clip sent nothing: the clip is not in the list.
export const CLIP_GONE = Symbol("clip gone");

// The chosen clip's place in the list read just now, found by what it is;
// a clip that is not there stops the command before anything is sent.
export function placeIn(list: readonly SessionClip[], chosen: SessionClip, seenAt: number): { position: number; clip: SessionClip } {
  const at = findClip(list, chosen, seenAt);
  if (at < 0) throw new NotSent(CLIP_GONE);
  return { position: at, clip: list[at] };
}

// A command that names a clip by its place: the session's list is read just
// before it is sent, after every command on that list before it has settled
// and been read again, and the clip is found there by what it is. `changes`:
// the records the command may change, read again after it (see CommandSpec
// for `alongside` and `answerHolds`).
export function commandOnClip<A>(
  clips: BackendRead<SessionClip[]>,
  chosen: SessionClip,
  seenAt: number,
  send: (position: number, clip: SessionClip) => Promise<A>,
  more: Pick<CommandSpec<A>, "alongside" | "answerHolds" | "aims"> & { changes?: readonly BackendRead<unknown>[] } = {},
): Promise<Settled<A>> {
  return runCommand({
    records: more.changes ?? [],
    readFirst: [clips],
    alongside: more.alongside,
    answerHolds: more.answerHolds,
    aims: more.aims,
    send: async (fresh) => {
      const place = placeIn(fresh(clips), chosen, seenAt);
      return send(place.position, place.clip);
    },
  });
}

// Clips a deletion under way is taking out, per session: their tabs are not
// offered again meanwhile.
const removing = new Map<string, Map<string, number>>();
const removingChanges = changes();
const removingMoved = removingChanges.changed;

// Returns the end, called once the deletion has settled; a second call does nothing.
export function markRemoving(sessionId: string, clip: SessionClip): () => void {
  const identity = clipIdentity(clip);
  if (identity === null) return () => {};
  const session = removing.get(sessionId) ?? new Map<string, number>();
  removing.set(sessionId, session);
  session.set(identity, (session.get(identity) ?? 0) + 1);
  removingMoved();
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    const count = (session.get(identity) ?? 1) - 1;
    if (count > 0) session.set(identity, count);
    else session.delete(identity);
    if (session.size === 0 && removing.get(sessionId) === session) removing.delete(sessionId);
    removingMoved();
  };
}

export function clipBeingRemoved(sessionId: string, clip: SessionClip): boolean {
  const session = removing.get(sessionId);
  if (session === undefined) return false;
  const identity = clipIdentity(clip);
  return identity !== null && session.has(identity);
}

export const subscribeRemoving = removingChanges.subscribe;
export const removingChangeVersion = removingChanges.version;
