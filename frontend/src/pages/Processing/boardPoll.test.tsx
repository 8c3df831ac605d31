import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runPollTick, sharedJob, type PollMemo } from "../../app/jobPoll";
import type { ProcessingProps } from "../../app/pageProps";
import { I18nProvider } from "../../i18n/I18nProvider";
import type { Job } from "../../services/records";
import { stubFetch } from "../../test/fakeShell";
import { Processing } from "./Processing";

const running: Job = { id: "job-1", kind: "process_clips", status: "running", stage: "render", progress: 0.4, message: "Rendering" };
const finished: Job = { ...running, status: "complete", stage: "complete", progress: 1, message: "Done" };

function board(activeJobs: Job[]) {
  const props: ProcessingProps = {
    jobId: "job-1",
    activeJobs,
    onSelectJob: vi.fn(),
    onJobStart: vi.fn(),
    onNavigate: vi.fn(),
    onHighlightsReady: vi.fn(),
    onOpenSettings: vi.fn(),
    onOpenLibraryResult: vi.fn(),
  };
  return (
    <I18nProvider>
      <Processing {...props} />
    </I18nProvider>
  );
}

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers();
  sharedJob.forget();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// The board beside the frame's own poll, whose answers bring the active
// list; an unchanged answer comes as the very records of the last one.
function frame() {
  const memo: PollMemo = { lastRenderKey: "", lastEndedRenderId: "" };
  let view: ReturnType<typeof render> | null = null;
  const show = (jobs: Job[]) => (view ? view.rerender(board(jobs)) : (view = render(board(jobs))));
  return (jobs: Job[]) =>
    act(() =>
      runPollTick(
        "job-1",
        { activeJobs: async () => ({ jobs }), job: async () => finished },
        memo,
        { setActiveJobs: show, follow: () => {}, followNone: () => {}, openSession: () => {}, invalidateLibraryCache: () => {} },
        () => false,
      ),
    );
}

describe("the board and a job that leaves the active list", () => {
  it("shows the job's end as soon as the list stops bringing it", async () => {
    const fetched = stubFetch({ "GET /api/jobs/job-1": { body: finished } });
    const tick = frame();
    await tick([running]);
    await wait(600);
    expect(fetched.bodiesOf("GET /api/jobs/job-1")).toHaveLength(0);
    await tick([]);
    await wait(0);
    expect(fetched.bodiesOf("GET /api/jobs/job-1")).toHaveLength(1);
    expect(screen.getByText("Finished.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
  });

  it.each([
    ["a job whose progress moves", (second: number) => ({ ...running, progress: 0.4 + second / 10 })],
    ["a job whose answer stays the same", () => ({ ...running })],
  ])("asks nothing while the list brings %s", async (_label, answer) => {
    const fetched = stubFetch({ "GET /api/jobs/job-1": { body: finished } });
    const tick = frame();
    for (let second = 0; second < 5; second += 1) {
      await tick([answer(second)]);
      await wait(1_000);
    }
    expect(fetched.bodiesOf("GET /api/jobs/job-1")).toHaveLength(0);
  });
});
