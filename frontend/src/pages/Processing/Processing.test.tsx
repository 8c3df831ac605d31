import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ProcessingProps } from "../../app/pageProps";
import { runPollTick, sharedJob } from "../../app/jobPoll";
import { I18nProvider } from "../../i18n/I18nProvider";
import type { Job } from "../../services/records";
import { hearActiveJobs } from "../../services/startsUnderWay";
import { stubFetch, type FakeAnswer } from "../../test/fakeShell";
import { Processing } from "./Processing";

// Counts the badges drawn, to see how much of a long clip list a poll redraws.
const drawn = vi.hoisted(() => ({ badges: 0 }));
vi.mock("../../components/ui", async (importOriginal) => {
  const ui = await importOriginal<typeof import("../../components/ui")>();
  return {
    ...ui,
    Badge: (props: Parameters<typeof ui.Badge>[0]) => {
      drawn.badges += 1;
      return ui.Badge(props);
    },
  };
});

function renderBoard(props: Partial<ProcessingProps> = {}) {
  const all: ProcessingProps = {
    jobId: "job-1",
    activeJobs: [],
    onSelectJob: vi.fn(),
    onJobStart: vi.fn(),
    onNavigate: vi.fn(),
    onHighlightsReady: vi.fn(),
    onOpenSettings: vi.fn(),
    onOpenLibraryResult: vi.fn(),
    ...props,
  };
  render(
    <I18nProvider>
      <Processing {...all} />
    </I18nProvider>,
  );
  return all;
}

const tick = (ms = 1_000) => act(() => vi.advanceTimersByTimeAsync(ms));
const running: Job = { id: "job-1", kind: "find_highlights", status: "running", stage: "subtitle", progress: 0.4, logs: ["✓ Source ready"] };

// Answers in turn; the last one repeats.
function answersInTurn(answers: Array<FakeAnswer | Error>) {
  let next = 0;
  return () => answers[Math.min(next++, answers.length - 1)];
}

beforeEach(() => {
  vi.useFakeTimers();
  sharedJob.forget();
  // jsdom plays no media; the page only needs the calls to exist.
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("Processing poll", () => {
  it("drops a failed poll's error once a later poll gets through", async () => {
    stubFetch({ "GET /api/jobs/job-1": answersInTurn([{ body: running }, { status: 500, body: { error: "Database is locked" } }, { body: running }]) });
    renderBoard();
    await tick(0);
    await tick();
    expect(screen.getByText("Database is locked")).toBeInTheDocument();
    await tick();
    expect(screen.queryByText("Database is locked")).not.toBeInTheDocument();
    expect(screen.getByText("Subtitle extraction")).toBeInTheDocument();
  });

  it("keeps the job's own error while polls succeed", async () => {
    const failed: Job = { ...running, status: "error", error: "yt-dlp exited with code 1" };
    stubFetch({ "GET /api/jobs/job-1": { body: failed } });
    const props = renderBoard();
    await tick(0);
    await tick();
    await tick();
    expect(screen.getByText("yt-dlp exited with code 1")).toBeInTheDocument();
    fireEvent.click(screen.getAllByRole("button", { name: /Back to Home/ })[0]);
    expect(props.onNavigate).toHaveBeenCalledWith("home");
  });

  it("keeps a failed resume's text across later polls", async () => {
    const cancelled: Job = { id: "job-1", kind: "process_clips", status: "cancelled", session_dir: "/s/abc", detail: { clips: [] } };
    stubFetch({
      "GET /api/jobs/job-1": { body: cancelled },
      "POST /api/sessions/abc/resume": { status: 409, body: { error: "Session is busy" } },
      // What a render leaves in its session, read before the resume.
      "GET /api/sessions/abc": { body: { session: { url: "", session_dir: "/s/abc", highlights: [] } } },
      "GET /api/sessions/abc/clips": { body: { clips: [] } },
    });
    renderBoard();
    await tick(0);
    fireEvent.click(screen.getByRole("button", { name: /Resume remaining/ }));
    await tick(0);
    await tick();
    await tick();
    expect(screen.getByText("Session is busy")).toBeInTheDocument();
  });

  // The other window resumed the session first: the refusal goes with the
  // first read of the running jobs that shows its render, the one right
  // after it or the frame's next poll, and is never told as a render that
  // did not finish.
  it.each<[string, boolean]>([
    ["the read right after it shows the render", true],
    ["the frame's next poll shows the render", false],
  ])("a resume refused while the session renders: %s", async (_name, renderRead) => {
    const cancelled: Job = { id: "job-1", kind: "process_clips", status: "cancelled", session_dir: "/s/abc", detail: { clips: [] } };
    const render: Job = { id: "job-2", kind: "process_clips", status: "running", session_dir: "/s/abc", progress: 0.33 };
    stubFetch({
      "GET /api/jobs/job-1": { body: cancelled },
      "POST /api/sessions/abc/resume": { status: 409, body: { error: "This session is already rendering." } },
      "GET /api/sessions/abc": { body: { session: { url: "", session_dir: "/s/abc", highlights: [] } } },
      "GET /api/sessions/abc/clips": { body: { clips: [] } },
      "GET /api/jobs/active": { body: { jobs: renderRead ? [render] : [] } },
      "GET /api/sessions": { body: { sessions: [{ id: "abc", status: "partial", resumable: true, resumable_clips: 1 }] } },
    });
    const props = renderBoard();
    await tick(0);
    fireEvent.click(screen.getByRole("button", { name: /Resume remaining/ }));
    await tick(0);
    await tick();
    if (!renderRead) {
      // In the backend's own words, no classified title beside them.
      expect(screen.getByText("This session is already rendering.").closest('[role="alert"]')).toHaveTextContent(/^This session is already rendering\.$/);
      act(() => hearActiveJobs([render]));
    }
    expect(screen.queryByText(/already rendering/)).not.toBeInTheDocument();
    expect(screen.queryByText(/The render did not finish/)).not.toBeInTheDocument();
    expect(props.onJobStart).not.toHaveBeenCalled();
  });

  it("hands a finished highlight job over once while polling goes on", async () => {
    const result = { url: "https://example.test/v", session_dir: "/s/abc", highlights: [] };
    const fetched = stubFetch({ "GET /api/jobs/job-1": { body: { ...running, status: "complete", stage: "complete", result } } });
    const props = renderBoard();
    await tick(0);
    await tick();
    await tick();
    expect(fetched.bodiesOf("GET /api/jobs/job-1").length).toBeGreaterThanOrEqual(3);
    expect(props.onHighlightsReady).toHaveBeenCalledTimes(1);
    expect(props.onHighlightsReady).toHaveBeenCalledWith(result);
    fireEvent.click(screen.getByRole("button", { name: /Review clips/ }));
    expect(props.onNavigate).toHaveBeenCalledWith("highlights");
  });

  it("shows a running job from the frame's active list and asks for it only once the list goes quiet", async () => {
    const fetched = stubFetch({ "GET /api/jobs/job-1": { body: { ...running, stage: "analysis" } } });
    // The frame's poll has just brought the list the board is shown with.
    const ignore = () => {};
    await runPollTick(
      null,
      { activeJobs: async () => ({ jobs: [running] }), job: async () => running },
      { lastRenderKey: "", lastEndedRenderId: "" },
      { setActiveJobs: ignore, follow: ignore, followNone: ignore, openSession: ignore, invalidateLibraryCache: ignore },
      () => false,
    );
    renderBoard({ activeJobs: [running] });
    await tick(0);
    expect(screen.getByText("Subtitle extraction").closest(".processing-stage-card")).toHaveClass("active");
    expect(fetched.bodiesOf("GET /api/jobs/job-1")).toHaveLength(0);
    await tick(2_000);
    expect(fetched.bodiesOf("GET /api/jobs/job-1").length).toBeGreaterThan(0);
    expect(screen.getByText("AI highlight analysis").closest(".processing-stage-card")).toHaveClass("active");
  });

  it("asks nothing without a job", async () => {
    const fetched = stubFetch({});
    renderBoard({ jobId: null });
    await tick();
    expect(fetched.fetch).not.toHaveBeenCalled();
    expect(screen.getByText("No active job")).toBeInTheDocument();
  });

  it("shows the defaults before the first answer", async () => {
    stubFetch({ "GET /api/jobs/job-1": new Promise(() => {}) as unknown as FakeAnswer });
    renderBoard();
    for (const text of ["Highlight discovery", "queued", "0:00", "Loading job status", "Loading backend logs"]) {
      expect(screen.getByText(text)).toBeInTheDocument();
    }
    expect(screen.getAllByText("n/a")).toHaveLength(2);
    expect(screen.getByRole("button", { name: /Cancel/ })).toBeInTheDocument();
  });
});

describe("Processing queue and previews", () => {
  it("switches jobs from the queue only with two or more", async () => {
    stubFetch({ "GET /api/jobs/job-1": { body: running } });
    const queued: Job = { id: "job-2", kind: "process_clips", status: "queued", detail: { queue_position: 3 } };
    const props = renderBoard({ activeJobs: [running, queued] });
    await tick(0);
    const group = screen.getByRole("group", { name: "Active queue" });
    expect(group.querySelector(".queue-switcher-pill.active")?.textContent).toBe("#1 · 40%");
    fireEvent.click(screen.getByRole("button", { name: "#2 · Queued (#3)" }));
    expect(props.onSelectJob).toHaveBeenCalledWith("job-2");
  });

  it("plays a finished clip and tries its fallback once", async () => {
    const render: Job = {
      id: "job-1",
      kind: "process_clips",
      status: "running",
      session_dir: "/s/abc",
      detail: {
        clips: [
          { clip_id: "a", clip_index: 1, title: "", render_status: "completed", output_path: "out/clip_01/final.mp4" },
          { clip_id: "b", clip_index: 2, title: "Second", render_status: "running" },
        ],
      },
    };
    stubFetch({
      "GET /api/jobs/job-1": { body: render },
      "GET /api/sessions/abc/clips": { body: { clips: [{ index: 0, clip_folder: "clip_01", video_url: "/v/1.mp4", video_fallback_url: "/v/1.webm" }] } },
    });
    renderBoard();
    await tick(0);
    await tick(0);
    fireEvent.click(screen.getByRole("button", { name: /Preview/ }));
    const dialog = screen.getByRole("dialog", { name: "Clip 1" });
    const video = dialog.querySelector("video")!;
    expect(video.getAttribute("src")).toMatch(/\/v\/1\.mp4$/);
    fireEvent.error(video);
    expect(video.getAttribute("src")).toMatch(/\/v\/1\.webm$/);
    fireEvent.error(video);
    expect(video.getAttribute("src")).toMatch(/\/v\/1\.webm$/);
    // The dialog is the panel; the backdrop around it closes.
    expect(dialog).toHaveClass("processing-preview-dialog");
    fireEvent.mouseDown(dialog);
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    fireEvent.mouseDown(dialog.parentElement!);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(video.hasAttribute("src")).toBe(false);
  });
});

describe("Processing: Open library", () => {
  it.each<[string, Partial<Job>, string | null]>([
    ["a render opens the library on its result's session", { kind: "process_clips", result: { session_dir: "/s/abc" }, session_dir: "/s/old" }, "/s/abc"],
    ["a compilation without a result opens its own session", { kind: "gaming_compilation", session_dir: "/s/comp" }, "/s/comp"],
    ["a render without a session opens the library's list", { kind: "process_clips" }, null],
  ])("%s", async (_name, fields, folder) => {
    stubFetch({
      "GET /api/jobs/job-1": { body: { id: "job-1", status: "complete", stage: "complete", progress: 1, ...fields } },
      "GET /api/sessions/abc/clips": { body: { clips: [] } },
    });
    const props = renderBoard();
    await tick(0);
    fireEvent.click(screen.getByRole("button", { name: /Open library/ }));
    if (folder === null) {
      expect(props.onOpenLibraryResult).not.toHaveBeenCalled();
      expect(props.onNavigate).toHaveBeenCalledWith("library");
    } else {
      expect(props.onOpenLibraryResult).toHaveBeenCalledTimes(1);
      expect(props.onOpenLibraryResult).toHaveBeenCalledWith(folder);
      expect(props.onNavigate).not.toHaveBeenCalled();
    }
  });
});

// One bad member must not blank the board: it reads as missing.
describe("Processing with members of the wrong type", () => {
  const base: Job = { id: "job-1", kind: "process_clips", status: "running", stage: "render", message: "Rendering" };
  it.each<[string, Record<string, unknown>, string[]]>([
    ["an object for a notice's message", { notices: [{ code: "reframe", message: {} }, { code: "crop", message: "Used a centre crop" }] }, ["Used a centre crop"]],
    ["a null notice", { notices: [null, { code: "crop", message: "Used a centre crop" }] }, ["Used a centre crop"]],
    ["an object for the notices", { notices: { code: "crop", message: "x" } }, ["Rendering"]],
    ["an object for a clip's title", { detail: { clips: [{ clip_id: "a", clip_index: 1, title: {}, render_status: "running" }] } }, ["Clip 1", "Rendering"]],
    ["a null clip row", { detail: { clips: [null, { clip_id: "b", clip_index: 2, title: "Second" }] } }, ["Second"]],
    ["an object for the clips", { detail: { clips: { a: { clip_id: "a" } } } }, ["Rendering"]],
    ["an object for the message and the stage", { message: {}, stage: {} }, ["Loading job status", "queued"]],
    ["an object for a log line and the counters", { logs: [{}, "✓ Ready"], detail: { current: {}, total: 3 } }, ["Ready", "n/a"]],
    ["text for the logs", { logs: "✓ Ready" }, ["Loading backend logs"]],
  ])("%s", async (_name, fields, shown) => {
    stubFetch({ "GET /api/jobs/job-1": { body: { ...base, ...fields } } });
    renderBoard();
    await tick(0);
    expect(screen.getByRole("heading", { name: "Processing board" })).toBeInTheDocument();
    for (const text of shown) expect(screen.getAllByText(text).length).toBeGreaterThan(0);
  });
});

describe("Processing with a thousand clips", () => {
  it("leaves unchanged clip rows and log lines alone on a poll", async () => {
    const clips = Array.from({ length: 1000 }, (_, i) => ({ clip_id: `c${i}`, clip_index: i + 1, title: `Clip ${i + 1}`, render_status: "pending" as const }));
    const logs = Array.from({ length: 1000 }, (_, i) => `✓ Line ${i}`);
    const job: Job = { id: "job-1", kind: "process_clips", status: "running", stage: "render", logs, detail: { clips } };
    stubFetch({ "GET /api/jobs/job-1": () => ({ body: job }) });
    renderBoard();
    await tick(0);
    expect(document.querySelectorAll(".processing-clip-row")).toHaveLength(1000);
    drawn.badges = 0;
    await tick();
    // The percent badge, the stage badges and nothing of the list.
    expect(drawn.badges).toBeLessThan(10);
  }, 30_000);
});
