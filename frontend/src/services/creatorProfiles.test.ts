import { describe, expect, it } from "vitest";
import { MessageError } from "../i18n/message";
import { NotSent } from "./commandRule";
import {
  activeProfileId,
  applyProfile,
  applyStoredProfile,
  PROFILE_GONE,
  listProfiles,
  makeProfile,
  profileSlug,
  withNewProfile,
  withoutProfile,
  withUpdatedProfile,
  type CreatorProfile,
} from "./creatorProfiles";

const NOW = new Date(Date.UTC(2026, 11, 14, 18, 5, 7, 42));
const STAMP = NOW.getTime().toString(36);

describe("profile id", () => {
  it.each([
    ["  Main Podcast!!  ", "main-podcast"],
    ["Gaming Shorts", "gaming-shorts"],
    ["--a__b--", "a-b"],
    ["Clip #2 (final)", "clip-2-final"],
    ["!!!", "profile"],
    ["播客", "profile"],
    ["", "profile"],
    ["Café Ünïcode", "caf-n-code"],
  ])("%j gives the slug %j", (name, slug) => {
    expect(profileSlug(name)).toBe(slug);
    expect(makeProfile(name, {}, undefined, NOW).id).toBe(`${slug}-${STAMP}`);
  });

  it("keeps a given id, trims the name and stamps the time in UTC with milliseconds", () => {
    const profile = makeProfile("  Main  ", {}, "kept-id", NOW);
    expect(profile).toEqual({ id: "kept-id", name: "Main", updated_at: "2026-12-14T18:05:07.042Z", settings: {} });
  });
});

describe("snapshot", () => {
  const config = {
    caption_template: "bold",
    reframe_mode: "speaker",
    smart_pacing: { enabled: true, gap: 0.3 },
    caption_custom_position: [0.5, 0.8],
    caption_box_color: null,
    caption_font_name: undefined,
    theme: "dark",
    output_dir: "/clips",
  };

  it("copies the profile keys the config has, a null too, and nothing else", () => {
    const { settings } = makeProfile("x", config, undefined, NOW);
    expect(settings).toEqual({
      caption_template: "bold",
      reframe_mode: "speaker",
      smart_pacing: { enabled: true, gap: 0.3 },
      caption_custom_position: [0.5, 0.8],
      caption_box_color: null,
    });
    expect(Object.keys(settings)).not.toContain("caption_font_name");
    expect(Object.keys(settings)).not.toContain("watermark");
  });

  it("copies lists and objects so later edits of the config do not reach the profile", () => {
    const source = structuredClone(config);
    const profile = makeProfile("x", source, undefined, NOW);
    (source.smart_pacing as { enabled: boolean }).enabled = false;
    source.caption_custom_position.push(1);
    expect(profile.settings.smart_pacing).toEqual({ enabled: true, gap: 0.3 });
    expect(profile.settings.caption_custom_position).toEqual([0.5, 0.8]);
  });
});

describe("apply", () => {
  const profile: CreatorProfile = {
    id: "p-1",
    name: "P",
    updated_at: "2026-01-01T00:00:00.000Z",
    settings: { caption_template: "clean", smart_pacing: { enabled: false }, caption_font_name: undefined },
  };

  it.each([
    [
      "overwrites the profile's keys and marks it active",
      { caption_template: "bold", theme: "dark" },
      { caption_template: "clean", theme: "dark", smart_pacing: { enabled: false }, active_creator_profile: "p-1" },
    ],
    [
      "leaves keys the profile lacks, such as the watermark, as they were",
      { watermark: { text: "@me" }, caption_font_name: "Inter" },
      {
        watermark: { text: "@me" },
        caption_font_name: "Inter",
        caption_template: "clean",
        smart_pacing: { enabled: false },
        active_creator_profile: "p-1",
      },
    ],
  ])("%s", (_label, config, expected) => {
    expect(applyProfile(config, profile)).toEqual(expected);
  });

  it("gives the config its own copies, so the stored profile stays as saved", () => {
    const config = applyProfile({}, profile);
    (config.smart_pacing as { enabled: boolean }).enabled = true;
    expect(profile.settings.smart_pacing).toEqual({ enabled: false });
  });

  it("a profile made from a config without a watermark leaves the watermark alone when applied", () => {
    const saved = makeProfile("No mark", { caption_template: "bold" }, undefined, NOW);
    expect(applyProfile({ watermark: "keep" }, saved).watermark).toBe("keep");
  });
});

describe("the profile list", () => {
  const good = { id: "a", name: "A", settings: {} };
  it.each([
    [undefined, []],
    [{ creator_profiles: "nope" }, []],
    [{ creator_profiles: { a: good } }, []],
    [
      {
        creator_profiles: [
          good,
          null,
          "x",
          { id: 1, name: "B", settings: {} },
          { id: "c", name: "C", settings: null },
          { id: "d", name: "D", settings: [] },
          { id: "e", settings: {} },
          { id: "f", name: "F", settings: { reframe_mode: "fit" } },
        ],
      },
      [good, { id: "f", name: "F", settings: { reframe_mode: "fit" } }],
    ],
  ])("%j lists %j", (config, expected) => {
    expect(listProfiles(config as Record<string, unknown> | undefined)).toEqual(expected);
  });

  const a: CreatorProfile = { id: "a", name: "A", updated_at: "t0", settings: { reframe_mode: "fit" } };
  const b: CreatorProfile = { id: "b", name: "B", updated_at: "t0", settings: {} };
  const base = { creator_profiles: [a, "broken", b], active_creator_profile: "b", reframe_mode: "speaker" };

  it("a new profile goes last, becomes active, and broken entries are dropped", () => {
    const c: CreatorProfile = { id: "c", name: "C", updated_at: "t1", settings: {} };
    expect(withNewProfile(base, c)).toMatchObject({ creator_profiles: [a, b, c], active_creator_profile: "c" });
  });

  it("an update keeps id, name and place, takes a new snapshot and becomes active", () => {
    const next = withUpdatedProfile(base, "a", NOW);
    expect(next.creator_profiles).toEqual([
      { id: "a", name: "A", updated_at: NOW.toISOString(), settings: { reframe_mode: "speaker" } },
      b,
    ]);
    expect(next.active_creator_profile).toBe("a");
  });

  it.each([
    ["the active one empties the active id", "b", ""],
    ["another one leaves the active id", "a", "b"],
  ])("deleting %s", (_label, id, active) => {
    const next = withoutProfile(base, id);
    expect(listProfiles(next).map((p) => p.id)).toEqual(["a", "b"].filter((x) => x !== id));
    expect(activeProfileId(next)).toBe(active);
  });
});

describe("a profile action on what is stored now", () => {
  const a: CreatorProfile = { id: "a", name: "A", updated_at: "t0", settings: { reframe_mode: "fit" } };
  const stored = { creator_profiles: [a], active_creator_profile: "a" };

  it.each<[string, (config: Record<string, unknown>) => unknown]>([
    ["Apply", (config) => applyStoredProfile(config, "gone")],
    ["Update", (config) => withUpdatedProfile(config, "gone", NOW)],
    ["Delete", (config) => withoutProfile(config, "gone")],
  ])("%s of a profile no longer stored sends nothing and says why", (_name, act) => {
    let thrown: unknown = null;
    try {
      act(stored);
    } catch (failure) {
      thrown = failure;
    }
    expect(thrown).toBeInstanceOf(NotSent);
    const reason = (thrown as NotSent).reason;
    expect(reason).toBeInstanceOf(MessageError);
    expect((reason as MessageError).said).toEqual({ key: PROFILE_GONE, values: undefined });
  });

  it("a new profile made again from the same press takes its own place, not a second", () => {
    const made = makeProfile("New", { caption_template: "bold" }, undefined, NOW);
    const once = withNewProfile(stored, made);
    expect(withNewProfile(once, made)).toEqual(once);
    expect(listProfiles(once).map((profile) => profile.id)).toEqual(["a", made.id]);
  });
});
