import { ArrowDown, ArrowUp, Copy, Play, Plus, Trash } from "@phosphor-icons/react";
import { useRef, type ReactNode } from "react";
import { Badge } from "../../components/ui";
import { useListFocus } from "../../components/ui/listFocus";
import { useI18n } from "../../i18n/I18nProvider";
import type { TimeRange } from "../../services/records";
import { parseTimecode } from "../../services/timecode";
import { formatPlayerTime } from "../../services/youtubeIframe";
import { MAX_MOMENTS, countValid, isValidRange, rangeSeconds, selectedSeconds } from "./homeRules";
import { SLIDER_STEP, boundFromSeconds, endSlider, overviewBlocks, percentOf, startSlider } from "./momentSliders";
import type { SourcePlayer } from "./useSourcePlayer";
import { TimeField } from "./TimeField";

export type MomentAction = "duplicate" | "up" | "down" | "remove";

export interface MomentEditorProps {
  moments: TimeRange[];
  player: SourcePlayer;
  onChange: (index: number, range: TimeRange) => void;
  onAction: (index: number, action: MomentAction) => void;
  onAdd: () => void;
}

export function MomentEditor({ moments, player, onChange, onAction, onAdd }: MomentEditorProps) {
  const { t } = useI18n();
  const { duration, playhead, ready } = player;
  const selected = formatPlayerTime(selectedSeconds(moments));
  const preview = (moment: TimeRange) => {
    if (!isValidRange(moment)) return;
    player.preview(parseTimecode(moment.start_time) as number, parseTimecode(moment.end_time) as number);
  };
  const full = moments.length >= MAX_MOMENTS;
  const addButton = useRef<HTMLButtonElement>(null);
  const keepFocus = useListFocus(".gaming-range-row", addButton);

  return (
    <section ref={keepFocus} className="manual-clip-editor gaming-editor" aria-label={t("ui.compilationMoments")}>
      <div className="flex flex-wrap items-start justify-between gap-2">
        <div>
          <h3 className="font-heading">{t("ui.compilationMoments")}</h3>
          <small className="muted">{t("ui.useThePlayerPlayheadTextTimestampsOr")}</small>
        </div>
        <button ref={addButton} type="button" className="compact-action" onClick={onAdd} disabled={full}>
          <Plus size={16} weight="bold" aria-hidden="true" />
          {t("ui.addMoment")}
        </button>
      </div>

      {duration > 0 ? (
        <div className="gaming-editor-overview">
          <div className="gaming-overview-timeline" role="group" aria-label={t("ui.compilationTimelineOverview")}>
            {overviewBlocks(moments, duration).map((block) => (
              <button
                key={block.index}
                type="button"
                className="gaming-overview-range"
                style={{ left: `${block.left}%`, width: `${block.width}%` }}
                title={t("home.previewMomentTitle", { index: block.index + 1 })}
                aria-label={t("home.previewMomentTitle", { index: block.index + 1 })}
                onClick={() => preview(moments[block.index])}
              >
                {block.index + 1}
              </button>
            ))}
            <span className="gaming-playhead-marker" style={{ left: `${percentOf(playhead, duration)}%` }} aria-hidden="true" />
          </div>
          <div className="gaming-overview-meta">
            <span>
              {t("ui.playhead")} <strong>{formatPlayerTime(playhead)}</strong>
            </span>
            <span>
              {t("home.source")} <strong>{formatPlayerTime(duration)}</strong>
            </span>
            <span>
              {t("ui.selected")} <strong>{selected}</strong>
            </span>
          </div>
        </div>
      ) : (
        <Badge className="gaming-player-hint">{ready ? t("home.playerReady") : t("home.loadVideoForPlayhead")}</Badge>
      )}

      <div className="manual-range-list">
        {moments.map((moment, index) => (
          <MomentRow
            key={index}
            index={index}
            moment={moment}
            count={moments.length}
            player={player}
            onChange={(range) => onChange(index, range)}
            onAction={(action) => onAction(index, action)}
            onPreview={() => preview(moment)}
          />
        ))}
      </div>

      <div className="flex flex-wrap gap-2">
        <Badge>{t("home.validCount", { current: countValid(moments), total: moments.length })}</Badge>
        <Badge>{t("home.momentsSelected", { count: moments.length, total: selected })}</Badge>
      </div>
    </section>
  );
}

interface MomentRowProps {
  index: number;
  moment: TimeRange;
  count: number;
  player: SourcePlayer;
  onChange: (range: TimeRange) => void;
  onAction: (action: MomentAction) => void;
  onPreview: () => void;
}

function MomentRow({ index, moment, count, player, onChange, onAction, onPreview }: MomentRowProps) {
  const { t } = useI18n();
  const n = index + 1;
  const length = rangeSeconds(moment);
  const { duration, playhead, ready } = player;
  const bound = (seconds: number) => boundFromSeconds(seconds, duration);
  const start = startSlider(moment, duration);
  const end = endSlider(moment, duration);
  const actions: Array<{ action: MomentAction | "preview"; label: string; icon: ReactNode; disabled: boolean }> = [
    { action: "preview", label: t("home.previewMomentN", { index: n }), icon: <Play size={22} weight="bold" />, disabled: !ready || length === null },
    { action: "duplicate", label: t("home.duplicateMomentN", { index: n }), icon: <Copy size={22} weight="bold" />, disabled: count >= MAX_MOMENTS },
    { action: "up", label: t("home.moveMomentUpN", { index: n }), icon: <ArrowUp size={22} weight="bold" />, disabled: index === 0 },
    { action: "down", label: t("home.moveMomentDownN", { index: n }), icon: <ArrowDown size={22} weight="bold" />, disabled: index === count - 1 },
    { action: "remove", label: t("home.removeMomentN", { index: n }), icon: <Trash size={22} weight="bold" />, disabled: count <= 1 },
  ];

  return (
    <div className="gaming-range-row">
      <div className="gaming-moment-summary">
        <strong>{t("home.momentNumber", { index: n })}</strong>
        <small>{length === null ? t("home.setBoundaries") : formatPlayerTime(length)}</small>
      </div>
      <div className="gaming-start-field grid gap-1">
        <TimeField
          className="gaming-range-field"
          label={t("ui.start")}
          helper={t("home.timecodeHint")}
          placeholder="00:00:00"
          value={moment.start_time}
          onChange={(start_time) => onChange({ ...moment, start_time })}
        />
        {ready ? (
          <button type="button" className="gaming-playhead-button" onClick={() => onChange({ ...moment, start_time: bound(playhead) })}>
            {t("home.setStartAt", { position: formatPlayerTime(playhead) })}
          </button>
        ) : null}
      </div>
      <div className="gaming-end-field grid gap-1">
        <TimeField
          className="gaming-range-field"
          label={t("ui.end")}
          helper={t("home.mustBeAfterStart")}
          placeholder="00:01:30"
          value={moment.end_time}
          onChange={(end_time) => onChange({ ...moment, end_time })}
        />
        {ready ? (
          <button type="button" className="gaming-playhead-button" onClick={() => onChange({ ...moment, end_time: bound(playhead) })}>
            {t("home.setEndAt", { position: formatPlayerTime(playhead) })}
          </button>
        ) : null}
      </div>
      <div className="gaming-range-actions" role="group" aria-label={t("home.momentActions", { index: n })}>
        {actions.map(({ action, label, icon, disabled }) => (
          <button
            type="button"
            key={action}
            className={action === "preview" ? "is-preview" : undefined}
            aria-label={label}
            title={label}
            disabled={disabled}
            onClick={() => (action === "preview" ? onPreview() : onAction(action))}
          >
            {icon}
          </button>
        ))}
      </div>
      {duration > 0 ? (
        <div className="gaming-range-scrubbers">
          <label>
            <span>{t("home.startHandle")}</span>
            <input
              type="range"
              aria-label={t("home.momentStartHandle", { index: n })}
              min={start.min}
              max={start.max}
              step={SLIDER_STEP}
              value={start.value}
              onChange={(event) => onChange({ ...moment, start_time: bound(Number(event.target.value)) })}
            />
          </label>
          <label>
            <span>{t("home.endHandle")}</span>
            <input
              type="range"
              aria-label={t("home.momentEndHandle", { index: n })}
              min={end.min}
              max={end.max}
              step={SLIDER_STEP}
              value={end.value}
              onChange={(event) => onChange({ ...moment, end_time: bound(Number(event.target.value)) })}
            />
          </label>
        </div>
      ) : null}
    </div>
  );
}
