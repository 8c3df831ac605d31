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
const deletedKeys = new Set<string>();

// Caches and views that hold deleted things register here; every delete
// reports through `forgetDeleted`, so no view keeps drawing what is gone.
export function subscribeDeletions(listener: DeletionListener): () => void {
  forgetters.add(listener);
  return () => {
    forgetters.delete(listener);
  };
}

export function forgetDeleted(deleted: Deleted): void {
  deletedKeys.add(`${deleted.kind}:${deleted.id}`);
  for (const listener of [...forgetters]) listener(deleted);
}

// An answer asked for before a deletion (an open, a list read) must not
// bring the thing back.
export function wasDeleted(kind: Deleted["kind"], id: string): boolean {
  return deletedKeys.has(`${kind}:${id}`);
}

// A thing of the same name made again (an account id reused) is a new one.
export function forgetDeletion(kind: Deleted["kind"], id: string): void {
  deletedKeys.delete(`${kind}:${id}`);
}
