import { CheckCircle } from "@phosphor-icons/react";
import { Alert } from "../../components/errors/Alert";
import { Button, useFieldText } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { inWords, type Message } from "../../i18n/message";
import { UNKNOWN } from "../../services/pageReaders";
import { Overlay } from "./Overlay";
import { shownWords, type EditedWord } from "./transcriptWords";

export interface TranscriptEditorState {
  index: number;
  title: string;
  startTime: string;
  endTime: string;
  loading: boolean;
  available: boolean;
  words: EditedWord[];
  error: Message | null;
}

export interface TranscriptEditorProps {
  state: TranscriptEditorState;
  edited: boolean;
  onWord: (position: number, text: string) => void;
  onApply: () => void;
  onReset: () => void;
  onClose: () => void;
}

function WordField({ word, onChange }: { word: string; onChange: (text: string) => void }) {
  return <input {...useFieldText(word, (event: { target: { value: string } }) => onChange(event.target.value))} />;
}

export function TranscriptEditor({ state, edited, onWord, onApply, onReset, onClose }: TranscriptEditorProps) {
  const { t } = useI18n();
  let body;
  if (state.loading) body = <p className="muted">{t("ui.working")}</p>;
  else if (state.error) body = <Alert tone="warning">{inWords(t, state.error)}</Alert>;
  else if (!state.available || state.words.length === 0) body = <Alert tone="warning">{t("ui.transcriptUnavailable")}</Alert>;
  else {
    body = (
      <div className="transcript-word-grid">
        {shownWords(state.words).map((word, position) => (
          <label key={position} className="transcript-word-item">
            <span className="mono">{word.start === undefined ? UNKNOWN : `${word.start.toFixed(1)}s`}</span>
            <WordField word={word.word} onChange={(text) => onWord(position, text)} />
          </label>
        ))}
      </div>
    );
  }
  return (
    <Overlay
      label={t("ui.transcriptEditorTitle")}
      heading={t("ui.transcriptEditorTitle")}
      subtitle={`${state.title} · ${t("ui.transcriptEditorHint")}`}
      onClose={onClose}
    >
      {body}
      <div className="cluster transcript-editor-actions">
        {edited && (
          <Button tone="white" onClick={onReset}>
            {t("ui.resetTranscript")}
          </Button>
        )}
        <Button tone="white" onClick={onClose}>
          {t("ui.cancel")}
        </Button>
        <Button tone="cyan" disabled={state.loading || !state.available} onClick={onApply}>
          <CheckCircle size={18} weight="bold" aria-hidden="true" /> {t("ui.applyTranscript")}
        </Button>
      </div>
    </Overlay>
  );
}
