import type { CaptionStudioProps } from "../../app/pageProps";
import { useI18n } from "../../i18n/I18nProvider";
import { PagePlaceholder } from "../PagePlaceholder";

export function CaptionStudio(_props: CaptionStudioProps) {
  const { t } = useI18n();
  return <PagePlaceholder name="caption" title={t("nav.captionStudio")} />;
}
