import { useCallback, useEffect, useState } from "react";
import type { HomeProps } from "../../app/pageProps";
import { ErrorPanel } from "../../components/errors/ErrorPanel";
import { useI18n } from "../../i18n/I18nProvider";
import { api, withRetry } from "../../services/client";
import { PagePlaceholder } from "../PagePlaceholder";

export function Home({ onOpenSettings }: HomeProps) {
  const { t } = useI18n();
  const [error, setError] = useState<string | null>(null);
  const [round, setRound] = useState(0);

  useEffect(() => {
    let alive = true;
    withRetry(() => api.dependencies()).then(
      () => {
        if (alive) setError(null);
      },
      (failure) => {
        if (alive) setError(failure instanceof Error && failure.message ? failure.message : "Unknown error");
      },
    );
    return () => {
      alive = false;
    };
  }, [round]);

  const retry = useCallback(() => {
    setError(null);
    setRound((value) => value + 1);
  }, []);

  return (
    <PagePlaceholder name="home" title={t("ui.clipWorkflow")}>
      {error ? <ErrorPanel error={error} onRetry={retry} onOpenSettings={onOpenSettings} /> : null}
    </PagePlaceholder>
  );
}
