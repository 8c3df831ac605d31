// Video elements keep their file open on Windows, which makes deleting a
// session's clips fail. The ones in the document are let go of here; a module
// that holds video elements outside the document (the library's preloads)
// registers how to let go of them. Pages that delete clip files call
// releaseVideoHandles first.
type Releaser = () => void;

const releasers = new Set<Releaser>();

export function registerVideoHandleReleaser(release: Releaser): () => void {
  releasers.add(release);
  return () => {
    releasers.delete(release);
  };
}

// One stuck element must not keep the others, or the deletion, waiting.
const ignoring = (step: () => void) => {
  try {
    step();
  } catch {
    // nothing to keep
  }
};

export function releaseVideo(video: HTMLVideoElement): void {
  ignoring(() => video.pause());
  ignoring(() => video.removeAttribute("src"));
  ignoring(() => video.load());
}

export function releaseVideoHandles(): void {
  for (const video of document.querySelectorAll("video")) releaseVideo(video);
  for (const release of [...releasers]) ignoring(release);
}
