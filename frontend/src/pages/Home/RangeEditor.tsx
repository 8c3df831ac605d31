import { Badge } from "../../components/ui/Badge";
import { useI18n } from "../../i18n/I18nProvider";
import type { TimeRange } from "../../services/records";
import { countValid } from "./homeRules";
import { TimeField } from "./TimeField";

export interface RangeEditorProps {
  ranges: TimeRange[];
  count: number;
  onChange: (index: number, range: TimeRange) => void;
}

export function RangeEditor({ ranges, count, onChange }: RangeEditorProps) {
  const { t } = useI18n();
  return (
    <section className="manual-clip-editor tight-stack" aria-label={t("home.manualClipRanges")}>
      <div className="flex flex-wrap items-center justify-between gap-2">
        <div>
          <h3 className="font-heading">{t("home.manualClipRanges")}</h3>
          <small className="muted">{t("home.exactlyRanges", { count })}</small>
        </div>
        <Badge>{t("home.validCount", { current: countValid(ranges), total: count })}</Badge>
      </div>
      <div className="manual-range-list">
        {ranges.map((range, index) => (
          <div key={index} className="manual-range-row">
            <strong className="manual-range-index">{t("home.clipNumber", { index: index + 1 })}</strong>
            <TimeField
              label={t("ui.start")}
              name={t("home.clipStartField", { index: index + 1 })}
              helper={t("home.startExample")}
              placeholder="00:00:00"
              value={range.start_time}
              onChange={(start_time) => onChange(index, { ...range, start_time })}
            />
            <TimeField
              label={t("ui.end")}
              name={t("home.clipEndField", { index: index + 1 })}
              helper={t("home.mustBeAfterStart")}
              placeholder="00:01:30"
              value={range.end_time}
              onChange={(end_time) => onChange(index, { ...range, end_time })}
            />
          </div>
        ))}
      </div>
    </section>
  );
}
