import { CheckCircle, Play, Subtitles, Trash } from "@phosphor-icons/react";
import type { KeyboardEvent, SyntheticEvent } from "react";
import { Badge, Field, Input, Select, TimecodeInput, cn } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { boundedText } from "../../services/boundedText";
import { highlightTitle, type Highlight } from "../../services/records";
import { displayTimecode } from "../../services/timecode";
import { chosenHookVariant, hasOverride, hookVariantChoices, scoreText, type TimeField } from "./clipList";

export interface ClipCardProps {
  // The clip read in the types the card draws, and the record as it came,
  // whose hook variants and score keep their places and values: each as its
  // bounded copy, since the card only draws them.
  clip: Highlight;
  received: Highlight;
  position: number;
  selected: boolean;
  canPreview: boolean;
  captionsPossible: boolean;
  onToggle: (position: number) => void;
  onPreview: (position: number) => void;
  onTranscript: (position: number) => void;
  onRemove: (position: number) => void;
  onTitle: (position: number, text: string) => void;
  onTimeTyped: (position: number, field: TimeField, text: string) => void;
  onTimeLeft: (position: number, field: TimeField) => void;
  onHookVariant: (position: number, index: number) => void;
}

// Inner controls keep their clicks: choosing a time must not toggle the clip.
const keepInside = (event: SyntheticEvent) => event.stopPropagation();

export function ClipCard(props: ClipCardProps) {
  const { clip, position, selected } = props;
  const { t } = useI18n();
  const title = highlightTitle(clip);
  const edited = hasOverride(clip);
  const variants = hookVariantChoices(props.received);
  const score = scoreText(props.received);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    props.onToggle(position);
  };

  const timeField = (field: TimeField, label: string) => (
    <div onClick={keepInside}>
    <Field label={label}>
      <TimecodeInput
        value={typeof clip[field] === "string" ? clip[field] : ""}
        display={displayTimecode}
        onChange={(event) => props.onTimeTyped(position, field, event.target.value)}
        onBlur={() => props.onTimeLeft(position, field)}
      />
    </Field>
    </div>
  );

  return (
    <div
      role="checkbox"
      aria-checked={selected}
      tabIndex={0}
      data-clip-position={position}
      className={cn("clip-card rounded-base border-2 border-border p-5 shadow-shadow", selected ? "selected" : "deselected")}
      onClick={() => props.onToggle(position)}
      onKeyDown={onKeyDown}
    >
      <div className="clip-card-header">
        <h3 className="clip-card-title">{title}</h3>
        <div className="clip-card-status-cluster">
          {selected ? (
            <Badge>
              <CheckCircle size={16} weight="bold" aria-hidden="true" /> {t("ui.selected")}
            </Badge>
          ) : (
            <Badge>{t("ui.skipped")}</Badge>
          )}
          <Badge>{score === null ? t("ui.manual") : t("ui.clipScore", { value: score })}</Badge>
          {props.canPreview && (
            <button
              type="button"
              className="clip-card-action-btn"
              onClick={(event) => {
                keepInside(event);
                props.onPreview(position);
              }}
            >
              <Play size={14} weight="fill" aria-hidden="true" /> {t("ui.previewSegment")}
            </button>
          )}
          {props.captionsPossible && (
            <button
              type="button"
              className={cn("clip-card-action-btn", edited && "is-edited")}
              onClick={(event) => {
                keepInside(event);
                props.onTranscript(position);
              }}
            >
              <Subtitles size={14} weight="bold" aria-hidden="true" /> {t("ui.editTranscript")}
              {edited && ` (${t("ui.transcriptEdited")})`}
            </button>
          )}
          <button
            type="button"
            className="clip-card-remove"
            title={t("ui.removeClip")}
            aria-label={`${t("ui.removeClip")}: ${title}`}
            onClick={(event) => {
              keepInside(event);
              props.onRemove(position);
            }}
          >
            <Trash size={15} weight="bold" aria-hidden="true" />
          </button>
        </div>
      </div>
      <div className="clip-card-body">
        <div onClick={keepInside}>
        <Field label={t("ui.customTitleOptional")} helper={t("ui.leaveEmptyToKeepTheAiTitle")}>
          <Input
            value={typeof clip.custom_title === "string" ? clip.custom_title : ""}
            maxLength={120}
            placeholder={clip.title}
            onChange={(event) => props.onTitle(position, event.target.value)}
          />
        </Field>
        </div>
        <div className="clip-time-grid">
          {timeField("start_time", t("ui.start"))}
          {timeField("end_time", t("ui.end"))}
        </div>
        {variants.length > 0 ? (
          <div onClick={keepInside}>
            <Field label={t("ui.hookVariant")}>
              <Select
                aria-label={t("ui.hookVariant")}
                value={chosenHookVariant(props.received)}
                onChange={(event) => {
                  // The held value that no variant has is kept as it is.
                  const index = Number(event.target.value);
                  if (Number.isInteger(index) && index >= 0 && index < variants.length) props.onHookVariant(position, index);
                }}
              >
                {variants.map(({ index, variant }) => (
                  <option key={index} value={String(index)}>
                    {variant ? `${boundedText(variant.style)}: ${boundedText(variant.text)}` : t("ui.hookVariantUnreadable", { index: index + 1 })}
                  </option>
                ))}
              </Select>
            </Field>
          </div>
        ) : (
          <p className="muted">{t("ui.hookVariantFallback", { value: clip.hook_text ?? clip.title })}</p>
        )}
      </div>
    </div>
  );
}
