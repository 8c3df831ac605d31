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
