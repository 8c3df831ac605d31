import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { I18nProvider } from "../../i18n/I18nProvider";
import type { AppConfig } from "../../services/records";
import { ConfigProvider } from "../../services/useConfigState";
import { storedSettings, stubFetch } from "../../test/fakeShell";
import { Settings } from "./Settings";

// Apply, Update and Delete act on the profile as the settings read just
// before the save hold it, since another window may have changed or deleted
// it after this page read them.

const OTHER = { id: "other", name: "Other", updated_at: "2024-01-01T00:00:00.000Z", settings: {} };
const READ: AppConfig = {
  caption_template: "blazer",
  reframe_mode: "centered",
  centered_background: "black",
  creator_profiles: [
    { id: "main", name: "Main", updated_at: "2024-01-01T00:00:00.000Z", settings: { caption_template: "bold", reframe_mode: "face_tracking" } },
    OTHER,
  ],
  active_creator_profile: "",
};
// The other window updated the profile (and renamed it) and applied it.
const CHANGED: AppConfig = {
  ...READ,
  caption_template: "documentary",
  creator_profiles: [
    {
      id: "main",
      name: "Main podcast",
      updated_at: "2024-02-01T00:00:00.000Z",
      future: "kept",
      settings: { caption_template: "puncher", centered_background: "blurred", future_setting: 1 },
    },
    OTHER,
  ],
  active_creator_profile: "main",
};
const DELETED: AppConfig = { ...READ, creator_profiles: [OTHER] };

type Action = "Apply" | "Update" | "Delete";

async function press(action: Action) {
  const row = screen.getAllByTestId("creator-profile").find((entry) => entry.querySelector("strong")?.textContent === "Main");
  if (!row) throw new Error("no row for Main");
  if (action === "Delete") {
    fireEvent.click(within(row).getByRole("button", { name: "Delete profile Main" }));
    fireEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Delete profile" }));
  } else {
    fireEvent.click(within(row).getByRole("button", { name: action }));
  }
}

const settle = () =>
  act(async () => {
    for (let round = 0; round < 30; round += 1) await Promise.resolve();
  });

// What the save of each action on the changed profile sends.
const SENT_AFTER_CHANGE: Record<Action, (sent: AppConfig) => void> = {
  // The stored profile's settings, not this page's old copy of it.
  Apply: (sent) => {
    expect(sent).toMatchObject({ caption_template: "puncher", centered_background: "blurred", reframe_mode: "centered", active_creator_profile: "main" });
  },
  // The stored entry keeps its name and members and takes a snapshot of what is stored now.
  Update: (sent) => {
    const [entry, second] = sent.creator_profiles as Array<Record<string, unknown>>;
    expect(entry).toMatchObject({
      id: "main",
      name: "Main podcast",
      future: "kept",
      settings: { caption_template: "documentary", reframe_mode: "centered", centered_background: "black", future_setting: 1 },
    });
    expect(entry.updated_at).not.toBe("2024-02-01T00:00:00.000Z");
    expect(second).toEqual(OTHER);
    expect(sent.active_creator_profile).toBe("main");
  },
  // Applied elsewhere meanwhile: deleting it leaves no profile active.
  Delete: (sent) => {
    expect(sent).toMatchObject({ creator_profiles: [OTHER], active_creator_profile: "" });
  },
};

describe("creator profile actions on the profile as stored now", { timeout: 30_000 }, () => {
  const cases = (["Apply", "Update", "Delete"] as const).flatMap((action) =>
    (["changed", "deleted"] as const).map((elsewhere) => [action, elsewhere] as const),
  );
  it.each(cases)("%s on a profile %s in another window", async (action, elsewhere) => {
    const routes = storedSettings(READ);
    const backend = stubFetch(routes);
    render(
      <I18nProvider>
        <ConfigProvider>
          <Settings />
        </ConfigProvider>
      </I18nProvider>,
    );
    await settle();
    fireEvent.click(screen.getByRole("button", { name: /Creator profiles/ }));
    await routes["POST /api/config"]({ config: elsewhere === "changed" ? CHANGED : DELETED }, {});

    await press(action);
    await settle();
    const sent = backend.bodiesOf("POST /api/config").map((body) => (body as { config: AppConfig }).config);
    if (elsewhere === "changed") {
      expect(sent).toHaveLength(1);
      SENT_AFTER_CHANGE[action](sent[0]);
      return;
    }
    // Neither made again nor made active: nothing is sent, the page says
    // why, and the list is the one stored.
    expect(sent).toHaveLength(0);
    expect(document.querySelector(".config-save-toast")).toHaveTextContent("This creator profile is no longer saved");
    expect(screen.getAllByTestId("creator-profile").map((row) => row.querySelector("strong")?.textContent)).toEqual(["Other"]);
  });
});
