import type { SettingsProps } from "../../app/pageProps";
import { ErrorPanel } from "../../components/errors/ErrorPanel";
import { useI18n } from "../../i18n/I18nProvider";
import { useConfigState } from "../../services/useConfigState";
import { PagePlaceholder } from "../PagePlaceholder";

export function Settings({ initialTab }: SettingsProps) {
  const { t } = useI18n();
  const { error } = useConfigState();
  return (
    <PagePlaceholder name="settings" title={t("nav.settings")}>
      {error ? <ErrorPanel error={error} /> : null}
      {initialTab ? <p className="muted" data-testid="settings-tab">{initialTab}</p> : null}
    </PagePlaceholder>
  );
}
