// Records as a newer backend might send them: a member this version does not
// know at every level, values of unexpected types, and values no select of
// the pages lists. Whatever the pages send back must carry all of it.

export const OPEN_CONFIG = {
  theme: "neon",
  face_tracking_mode: "dlib",
  ui_language: "en",
  autosave_enabled: true,
  allow_translated_captions: false,
  future_top: { nested: [1, { deep: true }] },
  temperature: "0.7",
  base_url: "https://gw.example/v1",
  api_key: "sk-top",
  model: "m-top",
  tts_model: "voice-1",
  smart_pacing: { enabled: false, gap: 0.4, future: "sp" },
  gpu_acceleration: { enabled: true, device: "cuda:1", future: "gpu" },
  gemini_web: { enabled: false, model: "", future: "gw" },
  ai_providers: {
    highlight_finder: { base_url: "https://gw.example/v1", api_key: "sk-hf", model: "m-hf", future: "hf", headers: { "x-team": "7" } },
    hook_maker: { base_url: "https://tts.example/v1", api_key: "sk-tts", model: "voice-1", future: "hm" },
    future_provider: { base_url: "https://x.example/v1", future: "fp" },
    future: "ap",
  },
  caption_template: "bold",
  caption_position_preset: "custom",
  caption_custom_position: { x: 40, y: 70, future: "cp", unit: "percent" },
  caption_karaoke_mode: "bounce",
  caption_font_color: "#ABCDEF",
  caption_style_scale: "120",
  caption_alignment: "center",
  caption_font_name: "",
  caption_font_style: "",
  caption_highlight_color: "",
  caption_box_color: "",
  caption_box_radius: -1,
  caption_box_pad_h: -1,
  caption_box_pad_v: -1,
  caption_voice_bump_scale: 0,
  caption_word_spacing: 0,
  caption_line_spacing: 0,
  caption_text_case: "preset",
  reframe_mode: "centered",
  centered_background: "blurred",
  creator_profiles: [
    {
      id: "main-1",
      name: "Main",
      updated_at: "2026-01-02T03:04:05.000Z",
      future: "pr",
      settings: { caption_template: "clean", future_setting: "ps", caption_custom_position: { x: 10, y: 20, future: "pcp" } },
    },
    { id: "second-2", name: "Second", updated_at: "2026-01-02T03:04:05.000Z", future: "pr2", settings: { reframe_mode: "centered", future_setting: "ps2" } },
  ],
  active_creator_profile: "main-1",
};

export const OPEN_SESSION = {
  url: "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
  session_dir: "/data/sessions/open-1",
  subtitle_lang: "en",
  future_session: { kept: true },
  highlights: [
    {
      start_time: "00:00:05,000",
      end_time: "00:00:20,000",
      title: "Odd variants",
      virality_score: "87",
      future: "h1",
      hook_variants: [{ style: "question", text: "Why?", future: "v" }, "just a line", { style: 3, text: "odd" }],
      selected_hook_variant: 2,
      caption_words_override: {
        start_time: "00:00:05,000",
        end_time: "00:00:20,000",
        future: "o",
        words: [
          { word: "hi", start: "1", end: 1.5, future: "w" },
          { word: "there", start: 1.5, end: 2, future: "w2" },
        ],
      },
    },
    { start_time: "00:00:30,000", end_time: "00:00:45,000", title: "Plain", is_manual: "yes", duration_seconds: "15", future: { nested: [1] } },
  ],
};

type Path = string;

// Every place where two JSON values differ, by path, with the value on each
// side (undefined where one side lacks it).
export function differences(before: unknown, after: unknown, path: Path = ""): Map<Path, [unknown, unknown]> {
  const found = new Map<Path, [unknown, unknown]>();
  const isContainer = (value: unknown) => value !== null && typeof value === "object";
  if (isContainer(before) && isContainer(after) && Array.isArray(before) === Array.isArray(after)) {
    const a = before as Record<string, unknown>;
    const b = after as Record<string, unknown>;
    for (const key of new Set([...Object.keys(a), ...Object.keys(b)])) {
      const at = path === "" ? key : `${path}.${key}`;
      if (!(key in a) || !(key in b)) found.set(at, [a[key], b[key]]);
      else for (const [inner, pair] of differences(a[key], b[key], at)) found.set(inner, pair);
    }
    return found;
  }
  if (JSON.stringify(before) !== JSON.stringify(after)) found.set(path, [before, after]);
  return found;
}
