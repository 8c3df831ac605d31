// Caption presets, sample-sentence layouts and burned preview frames. The
// layout follows the query the way a caption renderer would (size, position,
// display mode, letter case, spacing, box values) and the frames are real
// pictures: the laid-out rows drawn with ffmpeg onto a frame of the sample
// video in a caption font.
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { media, mediaDir, sampleFrame } from "./media.mjs";

export const name = "captions";

const here = dirname(fileURLToPath(import.meta.url));
const FONT_DIRS = [resolve(here, "../../public/fonts"), process.env.QUORVEL_DEJAVU_DIR || "/usr/share/fonts/truetype/dejavu"];

const SENTENCE = "These simple edits change every clip";
const ACTIVE_WORD = 4;

// The renderer's own parameters of each preset, in pixels of a 1080-wide frame.
const PRESETS = {
  blazer: { font_size: 60, font_line_ratio: 1.16, font_name: "Impact", font_color: "#ffffff", highlight_color: "#facc00", stroke_width: 4, stroke_color: "#111111", shadow: 2, text_transform: "uppercase", bold: true, bump: 107 },
  puncher: { font_size: 56, font_line_ratio: 1.16, font_name: "Arial Black", font_color: "#ffffff", highlight_color: "#facc00", border_style: 3, background_color: "#0e0e0e", background_alpha: "48", caption_box_rounded: true, caption_box_radius: 10, caption_box_pad_h: 22, caption_box_pad_v: 8, text_transform: "uppercase", bold: true, bump: 105 },
  marker: { font_size: 56, font_line_ratio: 1.16, font_name: "Arial Black", font_color: "#ffffff", highlight_color: "#facc00", border_style: 3, background_color: "#0e0e0e", caption_active_box: true, caption_box_rounded: true, caption_box_radius: 12, caption_box_radius_effective: 12, caption_box_pad_h: 5, caption_box_pad_v: 3, text_transform: "uppercase", bold: true, bump: 105 },
  storytime: { font_size: 50, font_line_ratio: 1.16, font_name: "Georgia", font_color: "#ffffff", highlight_color: "#facc00", shadow: 2, bold: true, bump: 104 },
  twitch: { font_size: 48, font_line_ratio: 1.16, font_name: "DejaVu Sans", font_color: "#f8f5ff", highlight_color: "#c4a7ff", caption_line_bar: { width: 8, gap: 28, extend: 17, color: "#a970ff" }, bold: true, bump: 104 },
  "modern-podcast": { font_size: 48, font_line_ratio: 1.16, font_name: "DejaVu Sans", font_color: "#ffffff", highlight_color: "#39d6a4", shadow: 1, bold: true, bump: 104 },
  documentary: { font_size: 44, font_line_ratio: 1.2, font_name: "DejaVu Serif", font_color: "#f5f5f5", highlight_color: "#ffffff", shadow: 2, bold: false, bump: 100 },
  "tech-reviewer": { font_size: 46, font_line_ratio: 1.16, font_name: "DejaVu Sans Mono", font_color: "#efffff", highlight_color: "#47e6d1", shadow: 2, bold: true, bump: 103 },
};

const FONT_FILES = {
  "DejaVu Sans": ["DejaVuSans.ttf", "DejaVuSans-Bold.ttf"],
  "DejaVu Serif": ["DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"],
  "DejaVu Sans Mono": ["DejaVuSansMono.ttf", "DejaVuSansMono.ttf"],
  "Alegreya Sans": ["AlegreyaSans-Regular.ttf", "AlegreyaSans-Bold.ttf"],
  "Crimson Pro": ["CrimsonPro-Regular.ttf", "CrimsonPro-Bold.ttf"],
  "Yeseva One": ["YesevaOne-Regular.ttf", "YesevaOne-Regular.ttf"],
  Rakkas: ["Rakkas-Regular.ttf", "Rakkas-Regular.ttf"],
  Georgia: ["DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"],
};

function fontFile(family, bold) {
  const names = FONT_FILES[family] ?? ["DejaVuSans.ttf", "DejaVuSans-Bold.ttf"];
  for (const file of [names[bold ? 1 : 0], "DejaVuSans-Bold.ttf"]) {
    for (const dir of FONT_DIRS) if (existsSync(join(dir, file))) return join(dir, file);
  }
  return null;
}

export function initialState() {
  return { presets: structuredClone(PRESETS) };
}

export function control(body, ctx) {
  if (body.captionPresets && typeof body.captionPresets === "object") ctx.area.presets = body.captionPresets;
}

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));
const numberParam = (query, key, fallback) => {
  const value = Number(query.get(key));
  return query.has(key) && Number.isFinite(value) ? value : fallback;
};

const POSITIONS = {
  top: { anchor: "top", margin: 10.417 },
  upper_middle: { anchor: "top", margin: 27.083 },
  center: { anchor: "middle", margin: 0 },
  lower_middle: { anchor: "bottom", margin: 31.25 },
  bottom: { anchor: "bottom", margin: 20.833 },
};

// Rows of word indexes for the display mode: two balanced rows, one row of
// the active word's half, or the active word alone.
function rowsFor(mode, count) {
  const all = [...Array(count).keys()];
  if (mode === "word") return [[ACTIVE_WORD]];
  const half = Math.ceil(count / 2);
  if (mode === "single") return [ACTIVE_WORD < half ? all.slice(0, half) : all.slice(half)];
  return [all.slice(0, half), all.slice(half)];
}

export function layoutFor(key, query, presets) {
  const preset = presets[key] ?? {};
  const scale = clamp(numberParam(query, "scale", 100), 60, 250);
  const position = query.get("position") ?? "bottom";
  const textCase = query.get("text_case") ?? "preset";
  const transform = textCase === "uppercase" || textCase === "lowercase" ? textCase : preset.text_transform === "uppercase" ? "uppercase" : "";
  const words = SENTENCE.split(" ").map((word) => (transform === "uppercase" ? word.toUpperCase() : transform === "lowercase" ? word.toLowerCase() : word));
  const fontSize = (preset.font_size ?? 56) * (scale / 100);
  // The widest row must fit 90% of the frame; a bigger size is scaled back.
  const rows = rowsFor(query.get("karaoke_mode"), words.length);
  const widest = Math.max(...rows.map((row) => row.map((i) => words[i]).join(" ").length));
  const rowWidth = widest * fontSize * 0.5 + numberParam(query, "word_spacing", 0) * (scale / 100) * (widest / 5);
  const fit = Math.min(1, 972 / rowWidth);
  const halfWidth = Math.min(40, ((rowWidth * fit) / 1080) * 50 + 4.63);
  const xBounds = [Math.round(Math.max(8, halfWidth) * 100) / 100, Math.round(Math.min(92, 100 - halfWidth) * 100) / 100];
  const placement = POSITIONS[position] ?? POSITIONS.bottom;
  const requestedBump = numberParam(query, "voice_bump_scale", 0);
  const radius = numberParam(query, "box_radius", -1);
  const padH = numberParam(query, "box_pad_h", -1);
  const padV = numberParam(query, "box_pad_v", -1);
  return {
    words,
    lines: rows,
    active: ACTIVE_WORD,
    bump: requestedBump >= 100 && requestedBump <= 112 ? requestedBump : (preset.bump ?? 100),
    pitch_ratio: 1.02,
    font_line_ratio: preset.font_line_ratio ?? 1.16,
    fit_scale: Math.round(fit * 1000) / 1000,
    x_bounds: xBounds,
    y_bounds: [8, 92],
    custom_position_x: clamp(numberParam(query, "x", 50), xBounds[0], xBounds[1]),
    custom_position_y: clamp(numberParam(query, "y", 82), 8, 92),
    // The renderer keeps the corner radius within half the box height.
    caption_box_radius: radius >= 0 ? Math.min(radius, 18) : (preset.caption_box_radius_effective ?? preset.caption_box_radius ?? null),
    caption_box_pad_h: padH >= 0 ? padH : (preset.caption_box_pad_h ?? null),
    caption_box_pad_v: padV >= 0 ? padV : (preset.caption_box_pad_v ?? null),
    caption_line_bar: preset.caption_line_bar ?? null,
    anchor: placement.anchor,
    margin_v_percent: placement.margin,
    edge_margin_percent: 4.63,
    text_transform: textCase === "preset" ? transform : "",
  };
}

const HEX = /^#[0-9a-f]{6}$/i;
const ffColor = (value, fallback) => (HEX.test(value ?? "") ? `0x${value.slice(1)}` : fallback);

function frameSize(text) {
  const match = /^(\d{2,4})x(\d{2,4})$/.exec(text ?? "");
  if (!match) return [424, 752];
  return [clamp(Number(match[1]), 64, 1080) & ~1, clamp(Number(match[2]), 112, 1920) & ~1];
}

// The ffmpeg arguments that burn the laid-out rows onto a 9:16 crop of a
// sample frame. Texts go through files, so nothing in them is parsed.
function burnArgs(source, layout, preset, query, [width, height], textFiles) {
  const scale = clamp(numberParam(query, "scale", 100), 60, 250);
  const family = query.get("font_name") || preset.font_name;
  const bold = (query.get("font_style") ?? "").includes("bold") || (!query.get("font_name") && preset.bold !== false);
  const font = fontFile(family, bold);
  const px = Math.max(8, Math.round(((preset.font_size ?? 56) * (scale / 100) * layout.fit_scale * width) / 1080));
  const pitch = Math.round(px * 1.02 + (numberParam(query, "line_spacing", 0) * (scale / 100) * width) / 1080);
  const blockHeight = pitch * (layout.lines.length - 1) + px;
  let top;
  if (query.get("position") === "custom") top = (layout.custom_position_y / 100) * height - blockHeight / 2;
  else if (layout.anchor === "top") top = (layout.margin_v_percent / 100) * height;
  else if (layout.anchor === "middle") top = (height - blockHeight) / 2;
  else top = height - (layout.margin_v_percent / 100) * height - blockHeight;
  const centreX = query.get("position") === "custom" ? `${(layout.custom_position_x / 100).toFixed(4)}*w-text_w/2` : "(w-text_w)/2";
  const colour = ffColor(query.get("font_color"), ffColor(preset.font_color, "white"));
  const stroke = Math.max(1, Math.round(((preset.stroke_width ?? 2) * width) / 1080));
  const boxed = preset.border_style === 3 && !preset.caption_active_box;
  const filters = [`crop=ih*9/16:ih`, `scale=${width}:${height}`];
  layout.lines.forEach((_row, index) => {
    const options = [
      font ? `fontfile=${font}` : "",
      `textfile=${textFiles[index]}`,
      `fontsize=${px}`,
      `fontcolor=${colour}`,
      `borderw=${stroke}`,
      `bordercolor=0x111111`,
      boxed ? `box=1:boxcolor=0x0e0e0e@0.72:boxborderw=${Math.round(px * 0.25)}` : "",
      `x=${centreX}`,
      `y=${Math.round(top + index * pitch)}`,
    ].filter(Boolean);
    filters.push(`drawtext=${options.join(":")}`);
  });
  return (out) => ["-i", source, "-vf", filters.join(","), "-frames:v", "1", "-q:v", "3", out];
}

async function burnedFrame(key, query, presets) {
  const preset = presets[key] ?? {};
  const layout = layoutFor(key, query, presets);
  const size = frameSize(query.get("size"));
  const rows = layout.lines.map((row) => row.map((index) => layout.words[index]).join(" "));
  const id = createHash("sha256").update(JSON.stringify([key, [...query.entries()], preset])).digest("hex").slice(0, 24);
  mkdirSync(mediaDir, { recursive: true });
  const textFiles = rows.map((row, index) => {
    const file = join(mediaDir, `caption-${id}-${index}.txt`);
    writeFileSync(file, row);
    return file;
  });
  const source = await sampleFrame(4, 640);
  return media(`caption-${id}.jpg`, burnArgs(source, layout, preset, query, size, textFiles));
}

const knownKey = (ctx) => {
  const key = decodeURIComponent(ctx.match[1]);
  return Object.hasOwn(ctx.area.presets, key) ? key : null;
};

export const routes = [
  {
    method: "GET",
    path: "/api/caption-presets",
    handle: (ctx) => ctx.send(200, { presets: ctx.area.presets }),
  },
  {
    method: "GET",
    path: /^\/api\/caption-preset-layout\/([^/]+)$/,
    handle: (ctx) => {
      const key = knownKey(ctx);
      if (!key) return ctx.send(404, { error: "Unknown caption preset" });
      return ctx.send(200, layoutFor(key, ctx.url.searchParams, ctx.area.presets));
    },
  },
  {
    method: "GET",
    path: /^\/api\/caption-preset-frame\/([^/]+)$/,
    handle: async (ctx) => {
      const key = knownKey(ctx);
      if (!key) return ctx.send(404, { error: "Unknown caption preset" });
      try {
        return ctx.sendFile(await burnedFrame(key, ctx.url.searchParams, ctx.area.presets), "image/jpeg");
      } catch (error) {
        return ctx.send(500, { error: String(error.message ?? error) });
      }
    },
  },
];
