// A theme chosen and not saved stays applied while the application runs,
// until a saved configuration changes the theme; a form that shows the theme
// starts from it. Kept apart from the store so nothing else loads with it.
let previewedTheme: string | null = null;
const listeners = new Set<() => void>();

export function setThemePreview(theme: string | null): void {
  if (theme === previewedTheme) return;
  previewedTheme = theme;
  for (const listener of [...listeners]) listener();
}

export function currentThemePreview(): string | null {
  return previewedTheme;
}

export function onThemePreview(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export const endThemePreview = () => setThemePreview(null);
