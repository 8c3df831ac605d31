import { memo, useSyncExternalStore } from "react";
import { boundedText } from "../../services/boundedText";
import type { SessionClip } from "../../services/records";
import { clipBeingRemoved, clipKey, preloadClipVideo, removingChangeVersion, subscribeRemoving } from "./libraryStore";

interface TabProps {
  entry: SessionClip;
  at: number;
  active: boolean;
  // A clip being deleted is not loaded again: its file is on its way out.
  removing: boolean;
  onChoose: (at: number, clip: SessionClip) => void;
}

const ClipTab = memo(function ClipTab({ entry, at, active, removing, onChoose }: TabProps) {
  return (
    <button
      type="button"
      className={active ? "active" : undefined}
      disabled={removing}
      onPointerEnter={() => removing || preloadClipVideo(entry)}
      onFocus={() => removing || preloadClipVideo(entry)}
      onClick={() => onChoose(at, entry)}
    >
      {`${at + 1}. ${boundedText(entry.title ?? "")}`}
    </button>
  );
});

function tabKey(keys: Set<string>, identity: string, at: number): string {
  const key = keys.has(identity) ? `${identity}|${at}` : identity;
  keys.add(key);
  return key;
}

// A session may hold hundreds of clips: a tab is drawn again only when its
// own clip, place or state changes, not whenever the page does (a command
// taking its busy state, a deletion beginning), which would hold up the
// command's own request.
export const ClipTabs = memo(function ClipTabs({
  sessionId,
  clips,
  position,
  onChoose,
}: {
  sessionId: string;
  clips: SessionClip[];
  position: number;
  onChoose: (at: number, clip: SessionClip) => void;
}) {
  // Drawn again as deletions begin and end: the tabs of clips being taken out are held.
  useSyncExternalStore(subscribeRemoving, removingChangeVersion);
  // Keyed by what each clip is, so a deletion takes out one tab instead of
  // making every later one anew; a clip named twice keeps its place as well.
  const keys = new Set<string>();
  return (
    <div className="library-clip-tabs">
      {clips.map((entry, at) => (
        <ClipTab
          key={tabKey(keys, clipKey(entry, at), at)}
          entry={entry}
          at={at}
          active={at === position}
          removing={clipBeingRemoved(sessionId, entry)}
          onChoose={onChoose}
        />
      ))}
    </div>
  );
});
