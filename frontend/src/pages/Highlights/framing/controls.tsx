// Small pieces the framing blocks share: toggles, option pickers, the
// progress row and the error row.
import type { ReactNode } from "react";
import { ErrorPanel } from "../../../components/errors/ErrorPanel";
import { Progress } from "../../../components/ui";
import { cn } from "../../../components/ui/cn";
import { useI18n } from "../../../i18n/I18nProvider";
import { inWords, type Message } from "../../../i18n/message";
import type { ProgressView } from "./framingState";

export interface Choice<T extends string> {
  id: T;
  label: string;
  description?: string;
}

export function EdgeToggle<T extends string>({
  label,
  choices,
  value,
  onChoose,
}: {
  label: string;
  choices: ReadonlyArray<Choice<T>>;
  value: string;
  onChoose: (id: T) => void;
}) {
  return (
    <div className="facecam-edge-toggle" role="group" aria-label={label}>
      {choices.map((choice) => (
        <button
          key={choice.id}
          type="button"
          className={cn(choice.id === value && "active")}
          aria-pressed={choice.id === value}
          onClick={() => onChoose(choice.id)}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}

export function OptionPicker<T extends string>({
  label,
  choices,
  isActive,
  onChoose,
  pair = false,
}: {
  label: string;
  choices: ReadonlyArray<Choice<T>>;
  isActive: (id: T) => boolean;
  onChoose: (id: T) => void;
  pair?: boolean;
}) {
  return (
    <div className={cn("render-mode-picker", pair && "render-mode-picker-pair")} role="group" aria-label={label}>
      {choices.map((choice) => (
        <button
          key={choice.id}
          type="button"
          className={cn("render-mode-option", isActive(choice.id) && "active")}
          aria-pressed={isActive(choice.id)}
          onClick={() => onChoose(choice.id)}
        >
          <strong>{choice.label}</strong>
          {choice.description ? <small>{choice.description}</small> : null}
        </button>
      ))}
    </div>
  );
}

// A button that trades its label for a longer one while it works keeps one
// size: both labels hold their place and the one not in use is hidden, from
// assistive technology too, so the row around it does not wrap anew.
export function SwapLabel({ busy, idle, working }: { busy: boolean; idle: ReactNode; working: ReactNode }) {
  return (
    <span className="swap-label">
      <span className={cn(busy && "swap-label-off")} aria-hidden={busy || undefined}>
        {idle}
      </span>
      <span className={cn(!busy && "swap-label-off")} aria-hidden={!busy || undefined}>
        {working}
      </span>
    </span>
  );
}

export function GroupHeading({ title, hint }: { title: string; hint: string }) {
  return (
    <div className="tight-stack render-choice-heading">
      <strong>{title}</strong>
      <small className="muted">{hint}</small>
    </div>
  );
}

export function ProgressRow({ progress }: { progress: ProgressView | null }) {
  const { t } = useI18n();
  if (!progress) return null;
  return (
    <div className="facecam-progress">
      <Progress value={progress.value / 100} />
      <span className="facecam-progress-label">{t(progress.key, { percent: Math.round(progress.value) })}</span>
    </div>
  );
}

export function ErrorRow({ message, onRetry, onOpenSettings }: { message: Message | null; onRetry: () => void; onOpenSettings: (tab: string) => void }) {
  const { t } = useI18n();
  const text = message ? inWords(t, message) : "";
  if (!text) return null;
  return (
    <div className="facecam-load-error">
      <ErrorPanel error={text} onRetry={onRetry} onOpenSettings={onOpenSettings} />
    </div>
  );
}

export function PreviewFrame({ image, alt, empty }: { image: string | null; alt: string; empty: ReactNode }) {
  return (
    <div className="facecam-composite-frame">
      {image ? <img src={image} alt={alt} /> : <div className="facecam-composite-empty">{empty}</div>}
    </div>
  );
}
