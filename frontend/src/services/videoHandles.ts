// Video elements keep their file open on Windows, which makes deleting a
// session's clips fail. Whatever module holds video elements beyond its own
// page view (the library's preloads) registers here how to let go of them;
// pages that delete clip files call releaseVideoHandles first.
type Releaser = () => void;

const releasers = new Set<Releaser>();

export function registerVideoHandleReleaser(release: Releaser): () => void {
  releasers.add(release);
  return () => {
    releasers.delete(release);
  };
}

export function releaseVideoHandles(): void {
  for (const release of [...releasers]) {
    try {
      release();
    } catch {
      // One stuck element must not keep the others, or the deletion, waiting.
    }
  }
}
