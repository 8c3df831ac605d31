import type { HighlightsProps } from "../../app/pageProps";
import { useI18n } from "../../i18n/I18nProvider";
import { PagePlaceholder } from "../PagePlaceholder";

export function Highlights(_props: HighlightsProps) {
  const { t } = useI18n();
  return <PagePlaceholder name="highlights" title={t("ui.selectHighlights")} />;
}
