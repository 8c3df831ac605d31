import { vi } from "vitest";
import { jobReader } from "../services/jobReader";
import { api } from "../services/pageApi";

// A start reads, just before it is sent, what its work would leave behind
// (the sessions, a session and its clips, an account's sign-in), and again
// after it: here the backend holds no work of it, and runs no job.
export function backendHoldsNoWork(): void {
  vi.spyOn(jobReader, "activeJobs").mockResolvedValue({ jobs: [] });
  vi.spyOn(api, "sessions").mockResolvedValue({ sessions: [] });
  vi.spyOn(api, "session").mockImplementation(async (id: string) => ({ session: { url: "", session_dir: `/data/sessions/${id}`, highlights: [] } }));
  vi.spyOn(api, "sessionClips").mockResolvedValue({ clips: [] });
  vi.spyOn(api, "youtubeStudioStatus").mockResolvedValue({ authenticated: false, detail: "" });
}
