import { useDeferredValue, type CSSProperties, type ReactNode } from "react";
import { Button, Input, Select, cn } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import {
  CAPTION_ALIGNMENTS,
  CAPTION_COLOR_SWATCHES,
  CAPTION_FONT_OPTIONS,
  CAPTION_KARAOKE_MODES,
  CAPTION_POSITIONS,
  CAPTION_TEXT_CASES,
  PRESET_FONT,
  captionFallback,
  captionFontOption,
  captionStyleRow,
  type CaptionSettings,
} from "../../services/captionStyle";
import {
  effectiveActiveColor,
  effectiveBaseColor,
  effectiveCornerRadius,
  effectiveVoiceBump,
} from "../../services/captionRender";
import type { CaptionLayout, CaptionPreset } from "../../services/records";
import {
  boxPadReadout,
  boxRadiusReadout,
  boxSliderValues,
  bumpHint,
  bumpReadout,
  clampSetting,
  lineSpacingReadout,
  wordSpacingReadout,
} from "./studioRules";

const SWATCH_KEYS: Record<string, string> = {
  "#ffffff": "caption.swatchWhite",
  "#f5f2e8": "caption.swatchWarmWhite",
  "#facc00": "caption.swatchYellow",
  "#60a5fa": "caption.swatchBlue",
  "#39d6a4": "caption.swatchGreen",
  "#ff5c68": "caption.swatchRed",
};

export interface CaptionControlsProps {
  settings: CaptionSettings;
  preset: CaptionPreset | undefined;
  layout: CaptionLayout | null;
  change: (changed: Partial<CaptionSettings>) => void;
  saveLabel: string;
  saving: boolean;
  onSave: () => void;
}

function Section({ title, className, children, last }: { title: string; className?: string; children: ReactNode; last?: boolean }) {
  return (
    <section className={cn("caption-control-section", last ? "caption-save-row" : "caption-control-group", className)}>
      <h3 className="caption-control-title">{title}</h3>
      {children}
    </section>
  );
}

function Choice({ active, disabled, title, onClick, children }: { active: boolean; disabled?: boolean; title?: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className={cn("caption-choice", active && "active")} aria-pressed={active} disabled={disabled} title={title} onClick={onClick}>
      {children}
    </button>
  );
}

interface ColorControlProps {
  label: string;
  hint: string;
  inputLabel: string;
  valueLabel: string;
  shown: string;
  override: string;
  onChange: (value: string) => void;
  swatches?: { groupLabel: string; swatchLabel: (name: string) => string };
}

// How many "0" widths a text takes, wide (CJK) letters counting twice.
function textWidthCh(text: string): number {
  let width = 0;
  for (const letter of text) width += (letter.codePointAt(0) ?? 0) >= 0x2e80 ? 2 : 1;
  return width;
}

function ColorControl({ label, hint, inputLabel, valueLabel, shown, override, onChange, swatches }: ColorControlProps) {
  const { t } = useI18n();
  const value = override || t("caption.presetDefault");
  return (
    <div className="caption-control-field">
      <span>{label}</span>
      <small className="caption-control-hint">{hint}</small>
      <div className="caption-color-control">
        <input type="color" aria-label={inputLabel} value={shown} onChange={(event) => onChange(event.target.value.toLowerCase())} />
        <Input readOnly aria-label={valueLabel} value={value} style={{ "--value-ch": textWidthCh(value) } as CSSProperties} />
        <button type="button" className="caption-color-reset" onClick={() => onChange("")}>
          {t("ui.preset")}
        </button>
      </div>
      {swatches && (
        <div className="caption-color-swatches" role="group" aria-label={swatches.groupLabel}>
          {CAPTION_COLOR_SWATCHES.map((swatch) => {
            const name = t(SWATCH_KEYS[swatch.value]);
            return (
              <button
                key={swatch.value}
                type="button"
                className={cn("caption-color-swatch", override === swatch.value && "active")}
                style={{ background: swatch.value }}
                aria-label={swatches.swatchLabel(name)}
                title={name}
                onClick={() => onChange(swatch.value)}
              />
            );
          })}
        </div>
      )}
    </div>
  );
}

interface RangeRowProps {
  label: string;
  hint?: string;
  min: number;
  max: number;
  step: number;
  value: number;
  readout: string;
  onChange: (value: number) => void;
  onReset?: () => void;
}

function RangeRow({ label, hint, min, max, step, value, readout, onChange, onReset }: RangeRowProps) {
  const { t } = useI18n();
  return (
    <div className="caption-control-field">
      <span>{label}</span>
      {hint && <small className="caption-control-hint">{hint}</small>}
      <div className="caption-bump-row">
        <input
          type="range"
          className="caption-size-control"
          aria-label={label}
          min={min}
          max={max}
          step={step}
          value={value}
          onChange={(event) => onChange(Number(event.target.value))}
        />
        <strong>{readout}</strong>
        {onReset && (
          <button type="button" className="caption-color-reset" onClick={onReset}>
            {t("ui.preset")}
          </button>
        )}
      </div>
    </div>
  );
}

export function CaptionControls({ settings, preset, layout, change, saveLabel, saving, onSave }: CaptionControlsProps) {
  const { t } = useI18n();
  // The controls after the colours lie below the panel's first screen: they
  // come a render after the rest, so the page's first frame styles and lays
  // out only what it shows.
  const below = useDeferredValue(true, false);
  const row = captionStyleRow(settings.template);
  const custom = settings.position === "custom";
  const font = captionFontOption(settings.font);
  const fontStyle = font?.styles.find((style) => style.key === settings.fontStyle);
  const bump = effectiveVoiceBump(settings);
  const marker = settings.template === "marker";
  const box = boxSliderValues(settings, preset);
  const fontHint =
    settings.font === PRESET_FONT
      ? t("caption.presetHint", { value: captionFallback(settings.template).fontHint })
      : t("caption.overrideHint", { value: settings.font + (fontStyle ? ` · ${fontStyle.label}` : "") });

  return (
    <aside className="caption-control-panel" aria-label={t("ui.captionPlacementControls")}>
      <Section title={t("ui.placement")}>
        <p className="caption-placement-line">{row.placement}</p>
        <small>{row.note}</small>
      </Section>

      <Section title={t("ui.position")}>
        <div className="caption-control-grid">
          {CAPTION_POSITIONS.map((option) => (
            <Choice key={option.value} active={settings.position === option.value} onClick={() => change({ position: option.value })}>
              {t(option.labelKey)}
            </Choice>
          ))}
        </div>
      </Section>

      <Section title={t("ui.alignment")}>
        <div className="caption-control-grid">
          {CAPTION_ALIGNMENTS.map((alignment) => (
            <Choice
              key={alignment}
              active={settings.alignment === alignment}
              disabled={custom}
              title={custom ? t("ui.alignmentFixedOnCustomPosition") : undefined}
              onClick={() => change({ alignment })}
            >
              {alignment[0].toUpperCase() + alignment.slice(1)}
            </Choice>
          ))}
        </div>
        {custom && <small className="caption-muted-note">{t("ui.alignmentFixedOnCustomPosition")}</small>}
      </Section>

      <Section title={t("ui.appearance")} className="caption-appearance-controls">
        <div className="caption-appearance-summary">
          <span>{row.identity}</span>
          <span className="caption-appearance-meta">
            <span>{t("caption.highlightSummary", { value: row.highlight })}</span>
            <span>{t("caption.voiceBumpSummary", { value: row.voiceBump === 100 ? t("ui.off") : `+${row.voiceBump - 100}%` })}</span>
          </span>
        </div>

        <div className="caption-control-field">
          <span>{t("ui.font")}</span>
          <Select
            aria-label={t("ui.font")}
            value={settings.font}
            onChange={(event) => {
              const chosen = captionFontOption(event.target.value);
              change({ font: event.target.value, fontStyle: chosen?.styles[0]?.key ?? "regular" });
            }}
          >
            {CAPTION_FONT_OPTIONS.map((option) => (
              <option key={option.value} value={option.value}>
                <span className="caption-font-option-preview">
                  <span style={{ fontFamily: option.stack ?? undefined, fontWeight: option.weight, fontStyle: option.style }}>{option.label}</span>
                  <span className="caption-font-option-glyphs" style={{ fontFamily: option.stack ?? undefined }}>
                    Aa
                  </span>
                </span>
              </option>
            ))}
          </Select>
          <small className="caption-control-hint">{fontHint}</small>
        </div>

        {font && font.value !== PRESET_FONT && font.styles.length > 1 && (
          <div className="caption-appearance-styles" role="group" aria-label={t("ui.fontStyle")}>
            {font.styles.map((style) => (
              <Choice key={style.key} active={settings.fontStyle === style.key} onClick={() => change({ fontStyle: style.key })}>
                {style.label}
              </Choice>
            ))}
          </div>
        )}

        <div className="caption-appearance-colors">
          <ColorControl
            label={t("ui.baseTextColor")}
            hint={t("ui.wordsThatAreNotCurrentlyActive")}
            inputLabel={t("ui.captionTextColor")}
            valueLabel={t("caption.textColorValue")}
            shown={effectiveBaseColor(settings, preset)}
            override={settings.fontColor}
            onChange={(fontColor) => change({ fontColor })}
            swatches={{ groupLabel: t("caption.textColorPresets"), swatchLabel: (name) => name }}
          />
          <ColorControl
            label={t("ui.activeBumpWordColor")}
            hint={t("ui.theWordBeingSpokenRightNow")}
            inputLabel={t("ui.activeCaptionWordColor")}
            valueLabel={t("caption.activeColorValue")}
            shown={effectiveActiveColor(settings, preset)}
            override={settings.highlightColor}
            onChange={(highlightColor) => change({ highlightColor })}
            swatches={{ groupLabel: t("caption.activeColorPresets"), swatchLabel: (name) => t("caption.activeSwatch", { value: name }) }}
          />
          {marker && (
            <ColorControl
              label={t("ui.activeBoxColor")}
              hint={t("ui.activeBoxColorHint")}
              inputLabel={t("ui.activeBoxColor")}
              valueLabel={t("caption.boxColorValue")}
              shown={settings.boxColor || "#0e0e0e"}
              override={settings.boxColor}
              onChange={(boxColor) => change({ boxColor })}
            />
          )}
        </div>

        {below && marker && (
          <>
            <RangeRow
              label={t("ui.boxRadius")}
              hint={t("ui.boxRadiusHint")}
              min={0}
              max={30}
              step={1}
              value={box.radius}
              readout={boxRadiusReadout(settings.boxRadius, effectiveCornerRadius(preset, layout), t)}
              onChange={(value) => change({ boxRadius: clampSetting.boxRadius(value) })}
              onReset={() => change({ boxRadius: -1, boxPadH: -1, boxPadV: -1 })}
            />
            <RangeRow
              label={t("ui.boxPadX")}
              hint={t("ui.boxPadXHint")}
              min={0}
              max={20}
              step={1}
              value={box.padH}
              readout={boxPadReadout(settings.boxPadH, t)}
              onChange={(value) => change({ boxPadH: clampSetting.boxPad(value) })}
            />
            <RangeRow
              label={t("ui.boxPadY")}
              hint={t("ui.boxPadYHint")}
              min={0}
              max={20}
              step={1}
              value={box.padV}
              readout={boxPadReadout(settings.boxPadV, t)}
              onChange={(value) => change({ boxPadV: clampSetting.boxPad(value) })}
            />
          </>
        )}

        {below && (
          <>
            <RangeRow
              label={t("ui.voiceBumpSize")}
              hint={bumpHint(bump, t)}
              min={100}
              max={112}
              step={1}
              value={bump}
              readout={bumpReadout(bump, t)}
              onChange={(voiceBump) => change({ voiceBump })}
              onReset={() => change({ voiceBump: 0 })}
            />

            <div className="caption-control-field">
              <span>{t("ui.karaokeMode")}</span>
              <small className="caption-control-hint">{t("ui.karaokeModeHint")}</small>
              <div className="caption-segmented-controls caption-control-grid">
                {CAPTION_KARAOKE_MODES.map((option) => (
                  <Choice key={option.value} active={settings.karaokeMode === option.value} onClick={() => change({ karaokeMode: option.value })}>
                    {t(option.labelKey)}
                  </Choice>
                ))}
              </div>
            </div>

            <div className="caption-control-field">
              <span>{t("ui.textCase")}</span>
              <small className="caption-control-hint">{t("ui.textCaseHint")}</small>
              <div className="caption-segmented-controls caption-control-grid">
                {CAPTION_TEXT_CASES.map((option) => (
                  <Choice key={option.value} active={settings.textCase === option.value} onClick={() => change({ textCase: option.value })}>
                    {t(option.labelKey)}
                  </Choice>
                ))}
              </div>
            </div>

            <RangeRow
              label={t("ui.wordSpacing")}
              hint={t("ui.wordSpacingHint")}
              min={0}
              max={40}
              step={1}
              value={settings.wordSpacing}
              readout={wordSpacingReadout(settings.wordSpacing, t)}
              onChange={(value) => change({ wordSpacing: clampSetting.wordSpacing(value) })}
              onReset={() => change({ wordSpacing: 0 })}
            />
            <RangeRow
              label={t("ui.lineSpacing")}
              hint={t("ui.lineSpacingHint")}
              min={-40}
              max={120}
              step={2}
              value={settings.lineSpacing}
              readout={lineSpacingReadout(settings.lineSpacing, t)}
              onChange={(value) => change({ lineSpacing: clampSetting.lineSpacing(value) })}
              onReset={() => change({ lineSpacing: 0 })}
            />
          </>
        )}
      </Section>

      {below && (
        <>
          <Section title={t("ui.size")}>
            <input
              type="range"
              className="caption-size-control"
              aria-label={t("caption.sizeLabel")}
              min={60}
              max={250}
              step={5}
              value={settings.scale}
              onChange={(event) => change({ scale: clampSetting.scale(Number(event.target.value)) })}
            />
            <span className="caption-size-readout">{settings.scale}%</span>
          </Section>

          <Section title={t("ui.actions")} last>
            <Button tone="cyan" disabled={saving} onClick={onSave}>
              {saveLabel}
            </Button>
          </Section>
        </>
      )}
    </aside>
  );
}
