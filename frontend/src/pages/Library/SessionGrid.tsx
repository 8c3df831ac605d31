import { ArrowSquareOut, Play } from "@phosphor-icons/react";
import { memo, useCallback, useEffect, useState } from "react";
import { Badge } from "../../components/ui";
import { WindowList } from "../../components/ui/WindowList";
import { useI18n } from "../../i18n/I18nProvider";
import { boundedText } from "../../services/boundedText";
import type { SessionSummary } from "../../services/records";
import { getSessionClips, sessionKey } from "./libraryStore";
import { SessionThumbnail } from "./SessionThumbnail";

// Matches the grid's gap in the stylesheet.
const GRID_GAP_PX = 16;
// A card's text below its 9:16 picture, before a row is measured.
const CARD_TEXT_PX = 170;
const CARD_WIDTH_PX = 320;
// Rows drawn above and below the visible part; a row of cards is tall.
const OVERSCAN_ROWS = 2;

// One card per session; it is drawn again only when its record changes.
const SessionCard = memo(function SessionCard({ session, onOpen }: { session: SessionSummary; onOpen: (session: SessionSummary) => void }) {
  const { t } = useI18n();
  const prefetch = () => {
    if (session.preview_available) getSessionClips(sessionKey(session), true).catch(() => {});
  };
  return (
    <button
      type="button"
      className="library-card"
      onClick={() => onOpen(session)}
      onPointerEnter={prefetch}
      onPointerDown={prefetch}
      onFocus={prefetch}
    >
      <div className="library-card-thumb">
        <SessionThumbnail {...session} />
      </div>
      <div className="library-card-info">
        <strong className="font-heading">{boundedText(session.title || session.id || "") || t("ui.renderedClips")}</strong>
        <Badge className="justify-self-start">{boundedText(session.status || "") || t("ui.statusSaved")}</Badge>
        <small className="opacity-70">{boundedText(session.created_at || "") || t("ui.savedSession")}</small>
        <small>{t("common.clipCount", { count: session.clips_processed ?? 0 })}</small>
        <span className="flex items-center gap-2 font-heading">
          {session.preview_available ? <Play size={16} aria-hidden="true" /> : <ArrowSquareOut size={16} aria-hidden="true" />}
          {session.preview_available ? t("ui.previewClips") : t("library.openSession")}
        </span>
      </div>
    </button>
  );
});

interface GridShape {
  columns: number;
  cardWidth: number;
}

// The stylesheet decides how many cards a row holds at the list's width; the
// list reads that from the laid-out grid. A document that lays nothing out
// reads as one column.
function gridShape(element: HTMLElement): GridShape {
  const tracks = getComputedStyle(element)
    .gridTemplateColumns.split(" ")
    .map((track) => Number.parseFloat(track))
    .filter((width) => width > 0);
  return tracks.length === 0 ? { columns: 1, cardWidth: CARD_WIDTH_PX } : { columns: tracks.length, cardWidth: tracks[0] };
}

// Only the rows of cards near the view are drawn, as on the Sessions page: a
// long history holds thousands of sessions. Drawn again only when its cards
// change: the list measures where it stands after every drawing, which lays
// out the whole document, preview included, and a command's busy state
// would pay for that before its request goes.
export const SessionGrid = memo(function SessionGrid({ sessions, onOpen }: { sessions: SessionSummary[]; onOpen: (session: SessionSummary) => void }) {
  const [shape, setShape] = useState<GridShape>({ columns: 1, cardWidth: CARD_WIDTH_PX });
  const [list, setList] = useState<HTMLDivElement | null>(null);
  useEffect(() => {
    if (!list) return;
    const read = () =>
      setShape((shown) => {
        const next = gridShape(list);
        return next.columns === shown.columns && next.cardWidth === shown.cardWidth ? shown : next;
      });
    read();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(read);
    observer.observe(list);
    return () => observer.disconnect();
  }, [list]);

  const { columns, cardWidth } = shape;
  const rows = Math.ceil(sessions.length / columns);
  // A row is named by its first card and the number it holds, so rows are
  // measured again when the window changes how many fit.
  const keyOf = useCallback((row: number) => `${columns}|${sessionKey(sessions[row * columns])}`, [sessions, columns]);
  return (
    <WindowList
      className="library-grid status-list"
      listRef={setList}
      count={rows}
      keyOf={keyOf}
      estimate={Math.round((cardWidth * 16) / 9) + CARD_TEXT_PX}
      gap={GRID_GAP_PX}
      overscan={OVERSCAN_ROWS}
      renderItem={(row) => (
        <div className="library-grid">
          {sessions.slice(row * columns, row * columns + columns).map((session) => (
            <SessionCard key={sessionKey(session)} session={session} onOpen={onOpen} />
          ))}
        </div>
      )}
    />
  );
});
