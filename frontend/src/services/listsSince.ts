import {
  askedNow,
  clipKey,
  clipListId,
  deletedSince,
  goneSince,
  sessionName,
  type AskedAt,
  type ListedClip,
} from "./libraryCache";
import { idOf } from "./readers";
import { sessionIdFromDir, type SessionSummary, type YoutubeStudioAccount } from "./records";

// Every list a page draws is read through these. A list asked for before a
// deletion may be answered after it, still naming what the backend deleted
// meanwhile; the loaders, caches and polls that draw sessions, clips and
// accounts take their lists only from here, with the mark taken when the
// request went out. (A module of its own: only the API layer needs it, and
// the deletions' record itself is part of what the frame loads first.)

function keptSince<T>(list: T[], asked: AskedAt, gone: (entry: T) => boolean): T[] {
  // Most answers meet no deletion: then none of their entries, ten thousand
  // sessions or more, needs looking up, and the list stays the one that came.
  return askedNow() === asked ? list : list.filter((entry) => !gone(entry));
}

export function sessionsSince<T extends Pick<SessionSummary, "id" | "session_dir">>(sessions: T[], asked: AskedAt): T[] {
  return keptSince(sessions, asked, (session) =>
    [idOf(session.id) ?? "", sessionIdFromDir(session.session_dir ?? "")].some((name) => name !== "" && deletedSince("session", name, asked)),
  );
}

// The clips of a session deleted since are all gone with it.
export function clipsSince<T extends ListedClip>(session: string, clips: T[], asked: AskedAt): T[] {
  if (askedNow() !== asked && deletedSince("session", sessionName(session), asked)) return [];
  return keptSince(clips, asked, (clip) => {
    const id = clipListId(clip);
    return id !== null && goneSince(clipKey(session, id), asked);
  });
}

export function accountsSince<T extends Pick<YoutubeStudioAccount, "account_id">>(accounts: T[], asked: AskedAt): T[] {
  return keptSince(accounts, asked, (account) => deletedSince("account", account.account_id, asked));
}
