import { describe, expect, it } from "vitest";
import {
  addSpeaker,
  chipActive,
  commitFacecamDraw,
  facecamThreshold,
  FRAME_CHIPS,
  moveSpeakerBox,
  normalisedPointer,
  normaliseSpeakerBox,
  rectBetween,
  removeSpeaker,
  resizeSpeakerBox,
  sliderValue,
  speakerAccent,
  type Corner,
} from "./boxes";
import type { SpeakerBox, SpeakerId } from "./types";

const box = (id: SpeakerId, x: number, y = 0.2, width = 0.14, height = 0.24): SpeakerBox => ({ id, x, y, width, height });

describe("facecam drawing on a 900 x 506 surface", () => {
  const W = 900;
  const H = 506;
  const surface = { left: 40, top: 30, width: W, height: H };
  // Pixel drags from (100, 100) inside the surface.
  const cases: Array<[string, number, number, "clear" | "commit"]> = [
    ["a plain click", 0, 0, "clear"],
    ["20 wide, 5 high", 20, 5, "clear"],
    ["20 wide, 6 high (exactly the threshold)", 20, 6, "commit"],
    ["10 wide, 30 high (10 px is below 6/506 of 900)", 10, 30, "clear"],
    ["11 wide, 6 high", 11, 6, "commit"],
    ["300 by 200", 300, 200, "commit"],
  ];
  for (const [name, dx, dy, outcome] of cases) {
    it(`${name} -> ${outcome}`, () => {
      const anchor = normalisedPointer(surface.left + 100, surface.top + 100, surface);
      const point = normalisedPointer(surface.left + 100 + dx, surface.top + 100 + dy, surface);
      const committed = commitFacecamDraw(rectBetween(anchor, point), W, H);
      if (outcome === "clear") expect(committed).toBeNull();
      else expect(committed).toEqual(rectBetween(anchor, point));
    });
  }

  it("threshold is 6 px of the shorter displayed side, at least 1 px", () => {
    expect(facecamThreshold(900, 506)).toBeCloseTo(6 / 506, 12);
    expect(facecamThreshold(300, 800)).toBeCloseTo(6 / 300, 12);
    expect(facecamThreshold(0, 0)).toBe(6);
  });

  it("gives the same box whichever way the pointer goes", () => {
    const a = { x: 0.2, y: 0.3 };
    const b = { x: 0.6, y: 0.7 };
    expect(rectBetween(b, a)).toEqual(rectBetween(a, b));
    expect(rectBetween({ x: 0.5, y: 0.5 }, { x: 0.3, y: 0.8 })).toEqual({ x: 0.3, y: 0.5, width: 0.2, height: 0.30000000000000004 });
  });

  it("limits the pointer to the surface and survives a zero-sized one", () => {
    expect(normalisedPointer(-50, 2000, surface)).toEqual({ x: 0, y: 1 });
    expect(normalisedPointer(10, 10, { left: 0, top: 0, width: 0, height: 0 })).toEqual({ x: 1, y: 1 });
  });
});

describe("speaker box normalising", () => {
  const cases: Array<[string, Omit<SpeakerBox, "id">, Omit<SpeakerBox, "id">]> = [
    ["kept as it is", { x: 0.1, y: 0.2, width: 0.3, height: 0.4 }, { x: 0.1, y: 0.2, width: 0.3, height: 0.4 }],
    ["too wide: 0.65", { x: 0.1, y: 0.1, width: 0.9, height: 0.4 }, { x: 0.1, y: 0.1, width: 0.65, height: 0.4 }],
    ["too wide near the right edge: moved back in", { x: 0.5, y: 0.1, width: 0.7, height: 0.4 }, { x: 0.35, y: 0.1, width: 0.65, height: 0.4 }],
    ["too small", { x: 0.1, y: 0.1, width: 0.01, height: 0.01 }, { x: 0.1, y: 0.1, width: 0.05, height: 0.08 }],
    ["too tall", { x: 0, y: 0.5, width: 0.2, height: 0.95 }, { x: 0, y: 0.15, width: 0.2, height: 0.85 }],
    ["off the top left", { x: -0.2, y: -0.1, width: 0.2, height: 0.2 }, { x: 0, y: 0, width: 0.2, height: 0.2 }],
    ["rounded to 4 places", { x: 0.123456, y: 0.654321, width: 0.2000049, height: 0.3 }, { x: 0.1235, y: 0.6543, width: 0.2, height: 0.3 }],
  ];
  for (const [name, given, expected] of cases) {
    it(name, () => expect(normaliseSpeakerBox({ id: "A", ...given })).toEqual({ id: "A", ...expected }));
  }
});

describe("speaker box dragging", () => {
  it("moves against the right edge and stops at 1 - width", () => {
    expect(moveSpeakerBox(box("A", 0.7), 0.5, 0)).toEqual(box("A", 0.86));
    expect(moveSpeakerBox(box("B", 0.3, 0.3), -0.9, -0.9)).toEqual(box("B", 0, 0));
  });

  const origin = box("A", 0.3, 0.3, 0.2, 0.2); // right 0.5, bottom 0.5
  const resizes: Array<[Corner, number, number, Omit<SpeakerBox, "id">]> = [
    ["se", 0.1, 0.1, { x: 0.3, y: 0.3, width: 0.3, height: 0.3 }],
    ["nw", -0.1, -0.1, { x: 0.2, y: 0.2, width: 0.3, height: 0.3 }],
    // West corner dragged past the east edge stops 0.05 short of it.
    ["nw", 0.5, 0, { x: 0.45, y: 0.3, width: 0.05, height: 0.2 }],
    ["sw", 0.4, 0.5, { x: 0.45, y: 0.3, width: 0.05, height: 0.7 }],
    // North corner past the bottom stops 0.08 short.
    ["ne", 0, 0.5, { x: 0.3, y: 0.42, width: 0.2, height: 0.08 }],
    // Wider than 0.65: 0.65 wide from its left edge.
    ["se", 0.6, 0, { x: 0.3, y: 0.3, width: 0.65, height: 0.2 }],
    // Wider than 0.65 far right: moved back inside the frame.
    ["ne", 0.9, 0, { x: 0.3, y: 0.3, width: 0.65, height: 0.2 }],
    ["nw", -0.9, 0, { x: 0, y: 0.3, width: 0.5, height: 0.2 }],
  ];
  for (const [corner, dx, dy, expected] of resizes) {
    it(`resizes ${corner} by (${dx}, ${dy})`, () => {
      expect(resizeSpeakerBox(origin, corner, dx, dy)).toEqual({ id: "A", ...expected });
    });
  }

  it("a box grown past 0.65 from the west keeps its new left edge", () => {
    expect(resizeSpeakerBox(box("A", 0.6, 0.3, 0.2, 0.2), "nw", -0.6, 0)).toEqual({ id: "A", x: 0, y: 0.3, width: 0.65, height: 0.2 });
  });
});

describe("adding and removing speakers", () => {
  const lefts: Array<[number, number]> = [
    [0, 0.16],
    [1, 0.34],
    [2, 0.52],
    [3, 0.7],
    [4, 0.16],
    [5, 0.34],
  ];
  const ids: SpeakerId[] = ["A", "B", "C", "D", "E", "F"];
  for (const [count, left] of lefts) {
    it(`adds to ${count} boxes at left ${left}`, () => {
      const list = ids.slice(0, count).map((id, n) => box(id, n * 0.1));
      const added = addSpeaker(list)!;
      expect(added).toHaveLength(count + 1);
      expect(added.slice(0, count)).toEqual(list);
      expect(added[count]).toEqual({ id: ids[count], x: left, y: 0.22, width: 0.14, height: 0.24 });
    });
  }

  it("fills the first free id and centres on a point", () => {
    const added = addSpeaker([box("A", 0), box("B", 0.2), box("D", 0.4)], { x: 0.5, y: 0.5 })!;
    expect(added[3]).toEqual({ id: "C", x: 0.43, y: 0.38, width: 0.14, height: 0.24 });
    expect(addSpeaker([], { x: 0.99, y: 0.01 })![0]).toEqual({ id: "A", x: 0.86, y: 0, width: 0.14, height: 0.24 });
  });

  it("adds nothing to six boxes", () => {
    expect(addSpeaker(ids.map((id) => box(id, 0.1)))).toBeNull();
    expect(addSpeaker(ids.map((id) => box(id, 0.1)), { x: 0.5, y: 0.5 })).toBeNull();
  });

  it("never removes the last box; removing the selected one selects the first left", () => {
    expect(removeSpeaker([box("A", 0.1)], "A", "A")).toBeNull();
    expect(removeSpeaker([box("A", 0.1), box("B", 0.3), box("C", 0.5)], "A", "A")).toEqual({
      speakers: [box("B", 0.3), box("C", 0.5)],
      selectedId: "B",
    });
    expect(removeSpeaker([box("A", 0.1), box("B", 0.3), box("C", 0.5)], "C", "A")).toEqual({
      speakers: [box("A", 0.1), box("B", 0.3)],
      selectedId: "A",
    });
  });
});

describe("frame position controls", () => {
  const chips: Array<[number, number | null]> = [
    [0.26, 0.25],
    [0.275, null],
    [0.05, 0.05],
    [0.9, 0.9],
    [0.5249, 0.5],
    [0.15, null],
  ];
  for (const [position, active] of chips) {
    it(`at ${position} the active chip is ${active}`, () => {
      expect(FRAME_CHIPS.filter((chip) => chipActive(position, chip))).toEqual(active === null ? [] : [active]);
    });
  }

  it("the slider shows the position within 0.02-0.9", () => {
    expect(sliderValue(0.01)).toBe(0.02);
    expect(sliderValue(0.5)).toBe(0.5);
    expect(sliderValue(0.95)).toBe(0.9);
  });

  it("speaker accents fall back to the theme colour", () => {
    expect(speakerAccent("A")).toBe("#8b5cf6");
    expect(speakerAccent("F")).toBe("#eab308");
    expect(speakerAccent("Z")).toBe("var(--main)");
  });
});
