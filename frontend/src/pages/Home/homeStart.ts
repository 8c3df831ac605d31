import { told } from "../../i18n/message";
import { api, sessionsMadeSince } from "../../services/pageApi";
import { endedWithout, startJob } from "../../services/jobStarts";
import type { SessionDetail } from "../../services/records";
import { HOME_START_KEY, type StartRequest } from "./homeRules";

// The job kind each start makes.
const KINDS: Record<StartRequest["kind"], string> = { ai: "find_highlights", manual: "manual_highlights", gaming_compilation: "gaming_compilation" };

export type HomeStart =
  // The job it made, which the frame follows.
  | { kind: "job"; id: string }
  // Its answer was lost and its job has already ended: the session it made.
  | { kind: "session"; session: SessionDetail; sessionId: string }
  // A start from Home is under way: nothing was sent.
  | { kind: "busy" };

// Starts the job Home asks for. Loaded with the first start: Home shows
// without it. A start is never sent twice: when its answer is lost, the jobs
// running are read (a job of its kind that was not running before is its
// job) and so are the sessions (a session that was not there before is what
// its job made, having ended meanwhile). Fails when nothing was made, or
// when what was made ended without finishing, saying how.
export async function startHighlightJob(request: StartRequest): Promise<HomeStart> {
  const start = await startJob({
    key: HOME_START_KEY,
    send: () =>
      request.kind === "manual"
        ? api.createManualHighlights(request.body)
        : request.kind === "gaming_compilation"
          ? api.createGamingCompilation(request.body)
          : api.findHighlights(request.body),
    made: (job) => job.kind === KINDS[request.kind],
    leaves: {
      record: sessionsMadeSince(),
      found: (_before, after) => (after.made && after.madeId ? { session: after.made, sessionId: after.madeId } : null),
      // A search that was cancelled or failed leaves its session too.
      endedWith: (left) => endedWithout(left.session.last_job),
    },
    withoutJob: told("The backend accepted the job without an id."),
  });
  if (start.kind === "failed") throw start.error;
  if (start.kind === "busy") return start;
  if (start.kind === "ended") return { kind: "session", ...start.left };
  return { kind: "job", id: start.id };
}
