import type { LibraryProps } from "../../app/pageProps";
import { useI18n } from "../../i18n/I18nProvider";
import { PagePlaceholder } from "../PagePlaceholder";

export function Library(_props: LibraryProps) {
  const { t } = useI18n();
  return <PagePlaceholder name="library" title={t("ui.clipLibrary")} />;
}
