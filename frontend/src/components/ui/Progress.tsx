import { useI18n } from "../../i18n/I18nProvider";

export function progressPercent(value: number): number {
  const percent = value * 100;
  if (!Number.isFinite(percent)) return 0;
  return Math.min(100, Math.max(0, percent));
}

export function Progress({ value }: { value: number }) {
  const { t } = useI18n();
  const percent = progressPercent(value);
  return (
    <div
      role="progressbar"
      aria-label={t("ui.progress")}
      aria-valuenow={Math.round(percent)}
      aria-valuemin={0}
      aria-valuemax={100}
      className="h-4 overflow-hidden rounded-base border-2 border-border bg-secondary-background shadow-shadow"
    >
      <span className="block h-full bg-main" style={{ width: `${percent}%` }} />
    </div>
  );
}
