import { changes } from "./changes";
import { sessionIdFromDir, type SessionClip } from "./records";

type Listener = () => void;

let clearer: Listener | null = null;
const cacheChanges = changes();

export function setLibraryCacheClearer(clear: Listener | null): void {
  clearer = clear;
}

export const subscribeLibraryCache = cacheChanges.subscribe;

export function invalidateLibraryCache(): void {
  clearer?.();
  cacheChanges.changed();
}

// What the backend said it deleted: a session by the last segment of its
// folder, a YouTube Studio account by its id, a rendered clip of a session
// by what stays with it in the session's list (`clipListId`).
export type Deleted =
  | { kind: "session"; id: string }
  | { kind: "account"; id: string }
  | { kind: "clip"; session: string; clip: ListedClip };

// What tells a clip from the others of its session: its own number
// (`index`), and before that its folder where it has one, which stays with
// it whatever a backend numbers. Never its video address, which a backend
// may number by place.
export type ListedClip = Pick<SessionClip, "clip_folder" | "index">;

export function clipListId(clip: ListedClip): string | null {
  if (typeof clip.clip_folder === "string" && clip.clip_folder !== "") return `folder:${clip.clip_folder}`;
  return typeof clip.index === "number" && Number.isFinite(clip.index) ? `index:${clip.index}` : null;
}

type DeletionListener = (deleted: Deleted) => void;
const forgetters = new Set<DeletionListener>();
// When each thing was deleted, counted in deletions; reads made later show
// whatever the backend then says, a thing of the same name made again too.
let deletions = 0;
const deletedAt = new Map<string, number>();

// Views name a session by its id or by its folder; both end in the same name.
export const sessionName = (session: string) => sessionIdFromDir(session);
export const clipKey = (session: string, id: string) => `clip:${JSON.stringify([sessionName(session), id])}`;

function keyOf(deleted: Deleted): string | null {
  if (deleted.kind !== "clip") return deleted.id === "" ? null : `${deleted.kind}:${deleted.id}`;
  const id = clipListId(deleted.clip);
  return id === null ? null : clipKey(deleted.session, id);
}

// Caches and views that hold deleted things register here; every delete
// reports through `forgetDeleted`, so no view keeps drawing what is gone.
export function subscribeDeletions(listener: DeletionListener): () => void {
  forgetters.add(listener);
  return () => {
    forgetters.delete(listener);
  };
}

export function forgetDeleted(deleted: Deleted): void {
  deletions += 1;
  const key = keyOf(deleted);
  if (key !== null) deletedAt.set(key, deletions);
  for (const listener of [...forgetters]) listener(deleted);
}

// Taken when a read is asked for: an answer asked for before a deletion (an
// open, a list read) must not bring the deleted thing back.
export type AskedAt = number;
export function askedNow(): AskedAt {
  return deletions;
}

export const goneSince = (key: string, asked: AskedAt) => (deletedAt.get(key) ?? 0) > asked;

export function deletedSince(kind: "session" | "account", id: string, asked: AskedAt): boolean {
  return goneSince(`${kind}:${id}`, asked);
}
