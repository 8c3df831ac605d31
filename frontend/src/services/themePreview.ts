import { changes } from "./changes";

// A theme chosen and not saved stays applied while the application runs,
// until a saved configuration changes the theme; a form that shows the theme
// starts from it. Kept apart from the store so nothing else loads with it.
let previewedTheme: string | null = null;
const previewChanges = changes();

export function setThemePreview(theme: string | null): void {
  if (theme === previewedTheme) return;
  previewedTheme = theme;
  previewChanges.changed();
}

export function currentThemePreview(): string | null {
  return previewedTheme;
}

export const onThemePreview = previewChanges.subscribe;

export const endThemePreview = () => setThemePreview(null);
