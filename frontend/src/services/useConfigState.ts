// Theme handling shared by the configuration store, the settings page and the
// inline boot script in index.html, which must follow exactly these rules.
export const THEME_STORAGE_KEY = "quorvel.theme";

export const THEMES = ["system", "light", "dark", "sakura", "lavender", "mint", "sky", "midnight", "slate"] as const;
export type ThemeName = (typeof THEMES)[number];

const THEME_CLASSES = ["dark", "theme-sakura", "theme-lavender", "theme-mint", "theme-sky", "theme-midnight", "theme-slate"];

export function applyTheme(theme: string): void {
  const classes = document.documentElement.classList;
  classes.remove(...THEME_CLASSES);
  // A stored value with white space cannot be a class name; adding it would
  // throw and leave a blank window at every start, so it counts as light.
  if (/\s/.test(theme)) return;
  if (theme === "system") {
    if (window.matchMedia("(prefers-color-scheme: dark)").matches) classes.add("dark");
  } else if (theme === "dark") {
    classes.add("dark");
  } else if (theme === "midnight" || theme === "slate") {
    classes.add("dark", `theme-${theme}`);
  } else if (theme !== "light") {
    classes.add(`theme-${theme}`);
  }
}

export function readStoredTheme(): string | null {
  try {
    return window.localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    return null;
  }
}

export function writeStoredTheme(theme: string): void {
  try {
    window.localStorage.setItem(THEME_STORAGE_KEY, theme);
  } catch {
    // The next successful load or save writes it again.
  }
}
