import { useI18n } from "../i18n/I18nProvider";

// Shows the provider's language and one translated text, and offers switches.
export function LanguageProbe() {
  const { language, setLanguage, t } = useI18n();
  return (
    <div>
      <span data-testid="lang">{language}</span>
      <span data-testid="text">{t("nav.home")}</span>
      <button onClick={() => setLanguage("ms")}>ms</button>
      <button onClick={() => setLanguage("id")}>id</button>
    </div>
  );
}
