// A bench for the framing pieces of the Highlights page: a small clip list
// standing in for the page, the framing blocks and work areas, and the
// framing fields a render request would carry.
import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";
import { Alert } from "../../src/components/errors/Alert";
import { Button, Card } from "../../src/components/ui";
import { I18nProvider, useI18n } from "../../src/i18n/I18nProvider";
import { inWords, type Message } from "../../src/i18n/message";
import { FrameStylePicker, FramingOptions, FramingWorkAreas, useFraming } from "../../src/pages/Highlights/framing";
import type { Highlight, SessionDetail } from "../../src/services/records";
import { applyTheme } from "../../src/services/useConfigState";
import "./gallery.css";

const params = new URLSearchParams(location.search);
applyTheme(params.get("theme") ?? "light");

const clip = (start: string, end: string, title: string): Highlight => ({ start_time: start, end_time: end, title, virality_score: 80 });

const SESSIONS: SessionDetail[] = [
  {
    url: "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
    session_dir: "/sessions/framing-bench",
    subtitle_lang: "en",
    highlights: [clip("00:00:02,000", "00:00:08,000", "Opening banter"), clip("00:00:04,000", "00:00:10,000", "The big reveal"), clip("00:00:01,000", "00:00:06,500", "Closing words")],
  },
  {
    url: "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
    session_dir: "/sessions/framing-bench-2",
    highlights: [clip("00:00:03,000", "00:00:09,000", "Second session clip")],
  },
];

function Bench() {
  const { t } = useI18n();
  const [sessionAt, setSessionAt] = useState(0);
  const session = SESSIONS[sessionAt];
  const [highlights, setHighlights] = useState(session.highlights);
  const [selection, setSelection] = useState<Set<number>>(() => new Set(session.highlights.map((_, at) => at)));
  const [reframeMode, setReframeMode] = useState(params.get("mode") ?? "gaming_split");
  const [background, setBackground] = useState("black");
  const [pageError, setPageError] = useState<Message | null>(null);
  const [request, setRequest] = useState("");
  const framing = useFraming({ session, highlights, selection, reframeMode, clearPageError: () => setPageError(null) });

  const toggle = (at: number) => {
    framing.rules.clipToggled(at);
    setSelection((current) => {
      const next = new Set(current);
      if (next.has(at)) next.delete(at);
      else next.add(at);
      return next;
    });
  };
  const shiftStart = (at: number) => {
    framing.rules.clipTimesEdited(at);
    setHighlights((list) => list.map((item, n) => (n === at ? { ...item, start_time: "00:00:00,500" } : item)));
  };
  const remove = (at: number) => {
    setHighlights((list) => list.filter((_, n) => n !== at));
    setSelection((current) => new Set([...current].filter((n) => n !== at).map((n) => (n > at ? n - 1 : n))));
    framing.rules.clipRemoved(at);
  };
  const render = () => {
    const refusal = framing.rules.refuseRender();
    if (refusal) return setPageError(refusal);
    setPageError(null);
    setRequest(JSON.stringify(framing.rules.requestFields()));
  };
  const nextSession = () => {
    const at = (sessionAt + 1) % SESSIONS.length;
    setSessionAt(at);
    setHighlights(SESSIONS[at].highlights);
    setSelection(new Set(SESSIONS[at].highlights.map((_, n) => n)));
  };

  return (
    <main className="stack" style={{ padding: 24, maxWidth: 1280 }} data-testid="bench">
      <Card className="stack">
        <div className="row">
          <strong>Clips</strong>
          <Button type="button" tone="white" onClick={nextSession}>
            Next session
          </Button>
        </div>
        {highlights.map((item, at) => (
          <div key={`${item.title}-${at}`} className="row" data-testid={`clip-${at}`}>
            <label className="row" style={{ gap: 8 }}>
              <input type="checkbox" checked={selection.has(at)} onChange={() => toggle(at)} aria-label={`Select ${item.title}`} />
              {at + 1}. {item.title} ({item.start_time} - {item.end_time})
            </label>
            <Button type="button" tone="white" onClick={() => shiftStart(at)}>
              Edit start of {item.title}
            </Button>
            <Button type="button" tone="white" onClick={() => remove(at)}>
              Remove {item.title}
            </Button>
          </div>
        ))}
        {pageError ? (
          <Alert tone="danger">
            <span data-testid="page-error">{inWords(t, pageError)}</span>
          </Alert>
        ) : null}
      </Card>
      <FramingWorkAreas framing={framing} />
      <Card className="stack">
        <FrameStylePicker
          framing={framing}
          centeredBackground={background}
          onChoose={(mode, bg) => {
            setReframeMode(mode);
            setBackground(bg);
          }}
        />
        <FramingOptions framing={framing} onOpenSettings={() => {}} />
        <div className="row">
          <Button type="button" onClick={render}>
            Process selected
          </Button>
        </div>
      </Card>
      <pre data-testid="request" className="mono" style={{ whiteSpace: "pre-wrap" }}>
        {request}
      </pre>
    </main>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <I18nProvider>
      <Bench />
    </I18nProvider>
  </StrictMode>,
);
