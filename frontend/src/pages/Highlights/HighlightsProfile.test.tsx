import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { Message } from "../../i18n/message";
import type { AppConfig, ConfigState, ConfigUpdate } from "../../services/useConfigState";

// The review page over a store whose settings the page saw at mount and that
// another page has saved again since: a choice made here must build on the
// newer settings the save starts from, not on the copy the page drew.
const store = vi.hoisted(() => ({ state: null as unknown as ConfigState }));
vi.mock("../../services/useConfigState", () => ({ useConfigState: () => store.state }));

const { Highlights } = await import("./Highlights");
const { I18nProvider } = await import("../../i18n/I18nProvider");

const profile = { id: "p-1", name: "Gaming", created_at: "", updated_at: "", settings: { caption_template: "bold" } };
const drawn: AppConfig = { creator_profiles: [profile], active_creator_profile: "", output_dir: "/old" };
const newer: AppConfig = { ...drawn, output_dir: "/chosen/since", ai_api_key: "kept" };
// The profile as another window updated it since.
const updatedSince: AppConfig = { ...newer, creator_profiles: [{ ...profile, settings: { caption_template: "puncher", reframe_mode: "centered" } }] };

describe("the review page's creator profile choice", { timeout: 120_000 }, () => {
  it.each<[string, string, AppConfig, AppConfig?]>([
    ["choosing a profile", "p-1", { caption_template: "bold", active_creator_profile: "p-1" }],
    ["choosing none", "", { active_creator_profile: "" }],
    ["choosing a profile updated since", "p-1", { caption_template: "puncher", reframe_mode: "centered", active_creator_profile: "p-1" }, updatedSince],
  ])("%s saves a change on top of the stored settings", async (_label, choice, expected, since = newer) => {
    const save = vi.fn<(update: ConfigUpdate, message: Message) => Promise<boolean>>(async () => true);
    store.state = { config: { ...drawn, active_creator_profile: choice ? "" : "p-1" }, read: { state: "read" }, retryRead: () => {}, error: null, saving: false, feedback: null, downloadDirError: null, save, clearFeedback: () => {} };
    render(
      <I18nProvider>
        <Highlights
          session={{ url: "https://www.youtube.com/watch?v=abc123", session_dir: "/s", highlights: [{ start_time: "00:00:01,000", end_time: "00:00:05,000", title: "One" }] }}
          onNavigate={() => {}}
          onJobStart={() => {}}
          onOpenSettings={() => {}}
        />
      </I18nProvider>,
    );
    const user = userEvent.setup();
    await user.click(screen.getByRole("combobox", { name: "Channel profile" }));
    await user.click(await screen.findByRole("option", { name: choice ? "Gaming" : "Current settings" }));
    await waitFor(() => expect(save).toHaveBeenCalledTimes(1));
    const update = save.mock.calls[0][0];
    expect(typeof update).toBe("function");
    const stored = (update as (current: AppConfig) => AppConfig)(since);
    expect(stored).toMatchObject({ ...expected, output_dir: "/chosen/since", ai_api_key: "kept" });
  });
});
