import type { Job, SessionDetail } from "../services/records";

export type PageKey = "home" | "highlights" | "processing" | "sessions" | "library" | "caption" | "settings";

export type Navigate = (page: PageKey) => void;

export interface HomeProps {
  onNavigate: Navigate;
  onJobStart: (jobId: string) => void;
  // A start whose answer was lost and whose job ended meanwhile shows what it
  // made: the session found, or the library's view of it.
  onSessionOpen?: (session: SessionDetail) => void;
  onOpenLibraryResult?: (sessionId: string) => void;
  onOpenSettings: (tab: string) => void;
  // Home has been drawn (called on each visit).
  onShown?: () => void;
}

export interface HighlightsProps {
  session: SessionDetail | null;
  onNavigate: Navigate;
  onJobStart: (jobId: string) => void;
  // A render whose answer was lost and that ended meanwhile: its clips.
  onOpenLibraryResult?: (sessionId: string) => void;
  onOpenSettings: (tab: string) => void;
}

export interface ProcessingProps {
  jobId: string | null;
  activeJobs: Job[];
  onSelectJob: (jobId: string) => void;
  onJobStart: (jobId: string) => void;
  onNavigate: Navigate;
  onHighlightsReady: (session: SessionDetail) => void;
  onOpenSettings: (tab: string) => void;
  onOpenLibraryResult: (sessionId: string) => void;
}

export interface SessionsProps {
  onNavigate: Navigate;
  onJobStart: (jobId: string) => void;
  onSessionOpen: (session: SessionDetail) => void;
  onOpenSettings: (tab: string) => void;
}

export interface LibraryProps {
  onNavigate: Navigate;
  initialSessionId: string | null;
  onConsumedInitialSession: () => void;
  onOpenSettings: (tab: string) => void;
}

export interface CaptionStudioProps {
  onOpenSettings: (tab: string) => void;
}

export interface SettingsProps {
  initialTab?: string;
  // Counts the requests for a tab, so a request repeated while the page is
  // open still switches to its tab.
  tabRequest?: number;
}
