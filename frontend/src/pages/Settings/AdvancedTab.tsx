import { CheckCircle, Plugs } from "@phosphor-icons/react";
import { Badge, Card } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import type { AppConfig } from "../../services/records";
import { providerNames } from "./preferences";

export function AdvancedTab({ config }: { config: AppConfig }) {
  const { t } = useI18n();
  const names = providerNames(config);
  return (
    <Card className="settings-section">
      <div className="section-heading">
        <h3>{t("settings.connections")}</h3>
        <p className="muted">{t("ui.providerNamesOnlyApiKeysStayHidden")}</p>
      </div>
      {names.length === 0 ? (
        <div className="empty-state">
          <Plugs size={42} aria-hidden="true" className="mx-auto" />
          <h3>{t("ui.noProvidersConfigured")}</h3>
          <p className="muted">{t("settings.openAiProvidersFirst")}</p>
        </div>
      ) : (
        <div className="grid-3">
          {names.map((name) => (
            <div key={name} className="stack connections-card">
              <CheckCircle size={28} aria-hidden="true" />
              <strong>{name.replaceAll("_", " ")}</strong>
              <Badge>{t("ui.configuredCheck")}</Badge>
              <small className="muted">{t("settings.storedLocally")}</small>
            </div>
          ))}
        </div>
      )}
    </Card>
  );
}
