type Listener = () => void;

let clearer: Listener | null = null;
const listeners = new Set<Listener>();

export function setLibraryCacheClearer(clear: Listener | null): void {
  clearer = clear;
}

export function subscribeLibraryCache(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function invalidateLibraryCache(): void {
  clearer?.();
  for (const listener of [...listeners]) listener();
}

// What the backend said it deleted: a session by the last segment of its
// folder, a YouTube Studio account by its id.
export interface Deleted {
  kind: "session" | "account";
  id: string;
}

type DeletionListener = (deleted: Deleted) => void;
const forgetters = new Set<DeletionListener>();
// When each thing was deleted, counted in deletions; reads made later show
// whatever the backend then says, a thing of the same name made again too.
let deletions = 0;
const deletedAt = new Map<string, number>();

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
  deletedAt.set(`${deleted.kind}:${deleted.id}`, deletions);
  for (const listener of [...forgetters]) listener(deleted);
}

// Taken when a read is asked for: an answer asked for before a deletion (an
// open, a list read) must not bring the deleted thing back.
export type AskedAt = number;
export function askedNow(): AskedAt {
  return deletions;
}

export function deletedSince(kind: Deleted["kind"], id: string, asked: AskedAt): boolean {
  return (deletedAt.get(`${kind}:${id}`) ?? 0) > asked;
}
