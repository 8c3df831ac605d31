import { told } from "../../i18n/message";
import { api } from "../../services/pageApi";
import { startJob } from "../../services/jobStarts";
import type { StartRequest } from "./homeRules";

// The job kind each start makes.
const KINDS: Record<StartRequest["kind"], string> = { ai: "find_highlights", manual: "manual_highlights", gaming_compilation: "gaming_compilation" };

// Starts the job Home asks for and answers its id. Loaded with the first
// start: Home shows without it. An answer that is lost is not a failure when
// a job of its kind that was not running before is running now; it is never
// sent twice.
export async function startHighlightJob(request: StartRequest): Promise<string> {
  const start = await startJob({
    send: () =>
      request.kind === "manual"
        ? api.createManualHighlights(request.body)
        : request.kind === "gaming_compilation"
          ? api.createGamingCompilation(request.body)
          : api.findHighlights(request.body),
    made: (job) => job.kind === KINDS[request.kind],
    withoutJob: told("The backend accepted the job without an id."),
  });
  if (start.kind === "failed") throw start.error;
  return start.id;
}
