import { fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { differences, OPEN_CONFIG, OPEN_SESSION } from "../../test/openRecords";
import type { ProcessClipsRequest, SessionDetail } from "../../services/records";
import type { AppConfig, ConfigState } from "../../services/useConfigState";

// The review page over a store the test sets: the settings can arrive after
// the page showed.
const store = vi.hoisted(() => ({ state: null as unknown as ConfigState }));
vi.mock("../../services/useConfigState", () => ({ useConfigState: () => store.state }));

const { Highlights } = await import("./Highlights");
const { I18nProvider } = await import("../../i18n/I18nProvider");
const { api } = await import("../../services/pageApi");
const { backendHoldsNoWork } = await import("../../test/startReads");

const storeWith = (config: AppConfig): ConfigState => ({
  config,
  read: { state: "read" },
  retryRead: () => {},
  error: null,
  saving: false,
  feedback: null,
  downloadDirError: null,
  save: async () => true,
  clearFeedback: () => {},
});

const page = (session: unknown) => (
  <I18nProvider>
    <Highlights session={session as SessionDetail} onNavigate={() => {}} onJobStart={() => {}} onOpenSettings={() => {}} />
  </I18nProvider>
);

async function renderedRequest(): Promise<ProcessClipsRequest> {
  const processClips = vi.spyOn(api, "processClips").mockResolvedValue({ job: { id: "job-9", kind: "process_clips", status: "queued" } });
  fireEvent.click(screen.getByRole("button", { name: "Process selected" }));
  await vi.waitFor(() => expect(processClips).toHaveBeenCalledTimes(1));
  return processClips.mock.calls[0][0];
}

const card = (title: string) => screen.getByRole("heading", { name: title }).closest<HTMLElement>("[role=checkbox]")!;

describe("the render request sends the highlights as they came", { timeout: 120_000 }, () => {
  // The jobs are read again after every render request: the backend runs none.
  beforeEach(() => {
    backendHoldsNoWork();
  });

  it("keeps every member of every type, and the places of the hook variants; what the user changed is the only difference", async () => {
    store.state = storeWith(JSON.parse(JSON.stringify(OPEN_CONFIG)));
    const session = JSON.parse(JSON.stringify(OPEN_SESSION));
    render(page(session));
    const odd = card("Odd variants");
    // The chosen variant is one the page cannot draw: it says so, and shows
    // no other variant in its place.
    expect(within(odd).getByRole("combobox", { name: "Hook variant" })).toHaveTextContent("Variant 3 (this version cannot show it)");
    expect(within(odd).getByText("Score 87")).toBeInTheDocument();
    fireEvent.change(within(card("Plain")).getByLabelText(/^Custom title/), { target: { value: "Mine" } });

    const sent = await renderedRequest();
    expect(session).toEqual(OPEN_SESSION);
    expect(sent).toMatchObject({ reframe_mode: "centered", centered_background: "blurred", subtitle_lang: "en" });
    expect(sent.highlights).toHaveLength(2);
    // Beside the user's title, only the render's own duration differs.
    expect(Object.fromEntries(differences(OPEN_SESSION.highlights, sent.highlights))).toEqual({
      "0.duration_seconds": [undefined, 15],
      "1.duration_seconds": ["15", 15],
      "1.custom_title": [undefined, "Mine"],
    });
  });

  it("takes the frame style from the settings when they arrive after the page showed", async () => {
    store.state = storeWith({});
    const { rerender } = render(page(JSON.parse(JSON.stringify(OPEN_SESSION))));
    store.state = storeWith({ reframe_mode: "centered", centered_background: "blurred" });
    rerender(page(JSON.parse(JSON.stringify(OPEN_SESSION))));
    expect(await renderedRequest()).toMatchObject({ reframe_mode: "centered", centered_background: "blurred" });
  });
});
