import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../../i18n/I18nProvider";
import { api } from "../../services/pageApi";
import { backendHoldsNoWork } from "../../test/startReads";
import type { Highlight, ProcessClipsRequest, SessionDetail } from "../../services/records";
import { Highlights } from "./Highlights";

const override = {
  start_time: "00:00:09,000",
  end_time: "00:00:11,000",
  words: [{ word: "fixed", start: 9, end: 9.5 }],
};

const clips: Highlight[] = [
  { start_time: "00:00:02,000", end_time: "00:00:08,500", title: "First", virality_score: 87, backend_only: "kept" },
  { start_time: "00:00:09,000", end_time: "00:00:11,000", title: "Second", virality_score: 74, caption_words_override: override },
];

const session = (extra: Partial<SessionDetail> = {}): SessionDetail => ({
  url: "https://www.youtube.com/watch?v=abc123",
  session_dir: "/data/sessions/s1",
  highlights: clips,
  ...extra,
});

function renderPage(given = session()) {
  const onJobStart = vi.fn();
  render(
    <I18nProvider>
      <Highlights session={given} onNavigate={() => {}} onJobStart={onJobStart} onOpenSettings={() => {}} />
    </I18nProvider>,
  );
  return { onJobStart };
}

const card = (title: string) => screen.getByRole("heading", { name: title }).closest<HTMLElement>("[role=checkbox]")!;

async function renderedRequest(): Promise<ProcessClipsRequest> {
  const processClips = vi.spyOn(api, "processClips").mockResolvedValue({ job: { id: "job-9", kind: "process_clips", status: "queued" } });
  fireEvent.click(screen.getByRole("button", { name: "Process selected" }));
  await vi.waitFor(() => expect(processClips).toHaveBeenCalledTimes(1));
  return processClips.mock.calls[0][0];
}

// A whole page in jsdom takes many seconds on a loaded machine: the bound
// only catches a hang.
describe("Highlights page", { timeout: 120_000 }, () => {
  // The jobs are read again after every render request: the backend runs none.
  beforeEach(backendHoldsNoWork);

  it("keeps the edited words when a time field is left without a change", async () => {
    renderPage();
    const start = within(card("Second")).getByLabelText("Start");
    fireEvent.focus(start);
    expect(start).toHaveValue("00:00:09,000");
    fireEvent.blur(start);
    expect(within(card("Second")).getByRole("button", { name: /Transcript \(Edited\)/ })).toBeInTheDocument();
    const sent = await renderedRequest();
    expect(sent.highlights[1].caption_words_override).toEqual(override);
  });

  it("drops the edited words when leaving a field normalises its time", async () => {
    renderPage();
    const start = within(card("Second")).getByLabelText("Start");
    fireEvent.focus(start);
    fireEvent.change(start, { target: { value: "0:09" } });
    fireEvent.blur(start);
    expect(start).toHaveValue("00:00:09");
    const sent = await renderedRequest();
    expect(sent.highlights[1]).not.toHaveProperty("caption_words_override");
    expect(sent.highlights[1].start_time).toBe("00:00:09,000");
  });

  // Job results and stored sessions are the backend's word.
  it.each<[string, Record<string, unknown>, number]>([
    ["a null entry", { highlights: [null, clips[0]] }, 1],
    [
      "records where texts are expected",
      { highlights: [{ ...clips[0], title: {}, custom_title: { x: 1 }, hook_text: [], hook_variants: [{ style: {}, text: "t" }], caption_words_override: { words: {} } }], subtitle_lang: {} },
      1,
    ],
    ["a record where the list is expected", { highlights: { 0: clips[0] }, selection_mode: [] }, 0],
  ])("still shows the page for a session with %s", async (_what, members, cards) => {
    renderPage({ ...session(), ...members } as unknown as SessionDetail);
    expect(screen.getByRole("heading", { name: "Select clips" })).toBeInTheDocument();
    expect(screen.queryAllByRole("checkbox")).toHaveLength(cards);
    if (cards > 0) {
      const sent = await renderedRequest();
      expect(sent.subtitle_lang).toBe("id");
      expect(sent.highlights).toHaveLength(1);
    }
  });

  it("toggles a clip by click and by key, and sends the whole record of the rest", async () => {
    const { onJobStart } = renderPage();
    fireEvent.click(card("Second"));
    expect(card("Second")).toHaveAttribute("aria-checked", "false");
    fireEvent.keyDown(card("Second"), { key: " " });
    expect(card("Second")).toHaveAttribute("aria-checked", "true");
    fireEvent.keyDown(card("Second"), { key: "Enter" });
    expect(card("Second")).toHaveAttribute("aria-checked", "false");
    fireEvent.click(within(card("First")).getByLabelText(/Custom title/));
    expect(card("First")).toHaveAttribute("aria-checked", "true");
    const sent = await renderedRequest();
    expect(sent.highlights).toEqual([{ ...clips[0], duration_seconds: 6.5 }]);
    await vi.waitFor(() => expect(onJobStart).toHaveBeenCalledWith("job-9"));
  });

  it("adds manual clips up to ten, and numbers them by the list", () => {
    renderPage();
    const add = screen.getByRole("button", { name: "Add manual clip" });
    for (let n = 0; n < 8; n += 1) fireEvent.click(add);
    expect(screen.getByRole("heading", { name: "Manual clip 10" })).toBeInTheDocument();
    expect(within(card("Manual clip 3")).getByLabelText("Start")).toHaveValue("00:00:11");
    fireEvent.click(add);
    expect(screen.getByText("Maximum 10 clips per session.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Remove clip: Manual clip 4" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Remove clip" }));
    expect(screen.queryByText("Maximum 10 clips per session.")).not.toBeInTheDocument();
    fireEvent.click(add);
    expect(screen.getAllByRole("heading", { name: "Manual clip 10" })).toHaveLength(2);
  });

  it("starts one render for a quick double press, and another once the first has answered", async () => {
    const props = renderPage();
    let answer: (value: { job: { id: string } }) => void = () => {};
    const processClips = vi
      .spyOn(api, "processClips")
      .mockImplementation(() => new Promise((done) => (answer = done as typeof answer)) as ReturnType<typeof api.processClips>);
    const button = screen.getByRole("button", { name: "Process selected" });
    act(() => {
      button.click();
      button.click();
    });
    fireEvent.click(button);
    await vi.waitFor(() => expect(processClips).toHaveBeenCalledTimes(1));
    // Held until its answer: a press meanwhile sends nothing.
    expect(button).toBeDisabled();
    fireEvent.click(button);
    await act(async () => answer({ job: { id: "job-9" } }));
    expect(props.onJobStart).toHaveBeenCalledWith("job-9");
    await vi.waitFor(() => expect(button).toBeEnabled());
    fireEvent.click(button);
    await vi.waitFor(() => expect(processClips).toHaveBeenCalledTimes(2));
    await act(async () => answer({ job: { id: "job-10" } }));
    expect(props.onJobStart).toHaveBeenCalledWith("job-10");
  });

  it("refuses a selected clip whose range is not valid, naming its place among the selected", async () => {
    renderPage(session({ highlights: [clips[0], { ...clips[1], end_time: "00:00:09" }] }));
    const processClips = vi.spyOn(api, "processClips");
    fireEvent.click(screen.getByRole("button", { name: "Process selected" }));
    expect(await screen.findByText("Clip 2 has an invalid Start/End range.")).toBeInTheDocument();
    expect(processClips).not.toHaveBeenCalled();
  });

  it("without a subtitle source hides the transcript buttons and renders without captions", async () => {
    renderPage(session({ caption_available: false }));
    expect(screen.getByText("Captions unavailable")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /Transcript/ })).not.toBeInTheDocument();
    expect((await renderedRequest()).add_captions).toBe(false);
  });
});
