import type { ProcessingProps } from "../../app/pageProps";
import { useI18n } from "../../i18n/I18nProvider";
import { PagePlaceholder } from "../PagePlaceholder";

export function Processing(_props: ProcessingProps) {
  const { t } = useI18n();
  return <PagePlaceholder name="processing" title={t("ui.processing")} />;
}
