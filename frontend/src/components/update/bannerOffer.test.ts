import { describe, expect, it } from "vitest";
import { bannerOffer } from "./bannerOffer";

const answer = (state: string, target: unknown, current: unknown = "1.0.0") => ({
  state,
  target_version: target,
  current_version: current,
  changelog: [],
  progress: { downloaded: 0, total: null, percent: null },
});

describe("whether the rail offers an update", () => {
  const cases: Array<[string, unknown, string | null, { ready: boolean; target: string; current: string } | null]> = [
    ["nothing loaded", null, null, null],
    ["not an update state", "AVAILABLE", null, null],
    ["available", answer("AVAILABLE", "2.0.0"), null, { ready: false, target: "2.0.0", current: "1.0.0" }],
    ["ready", answer("READY", "2.0.0"), null, { ready: true, target: "2.0.0", current: "1.0.0" }],
    ["ready after another version was ignored", answer("READY", "2.0.0"), "1.9.0", { ready: true, target: "2.0.0", current: "1.0.0" }],
    ["ready, this version ignored", answer("READY", "2.0.0"), "2.0.0", null],
    ["available, this version ignored", answer("AVAILABLE", "2.0.0"), "2.0.0", null],
    ["ignored text differs only in case", answer("AVAILABLE", "2.0.0-RC"), "2.0.0-rc", { ready: false, target: "2.0.0-RC", current: "1.0.0" }],
    ["no target version", answer("AVAILABLE", null), null, null],
    ["an empty target version", answer("READY", ""), null, null],
    ["a target that is not text", answer("READY", 2), null, null],
    ["no current version", answer("AVAILABLE", "2.0.0", null), null, { ready: false, target: "2.0.0", current: "" }],
    ["downloading", answer("DOWNLOADING", "2.0.0"), null, null],
    ["up to date", answer("NO_UPDATE", null), null, null],
    ["failed", answer("FAILED", "2.0.0"), null, null],
  ];
  it.each(cases)("%s", (_name, state, ignored, offer) => {
    expect(bannerOffer(state, ignored)).toEqual(offer);
  });
});
