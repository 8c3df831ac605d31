import type { SessionsProps } from "../../app/pageProps";
import { useI18n } from "../../i18n/I18nProvider";
import { PagePlaceholder } from "../PagePlaceholder";

export function Sessions(_props: SessionsProps) {
  const { t } = useI18n();
  return <PagePlaceholder name="sessions" title={t("nav.sessions")} />;
}
