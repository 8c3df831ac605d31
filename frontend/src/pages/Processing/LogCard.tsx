import { ArrowDown, Clock } from "@phosphor-icons/react";
import { measureElement, observeElementRect, useVirtualizer, type Rect, type Virtualizer } from "@tanstack/react-virtual";
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Badge, Button, Card } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { isNearBottom, scrollToBottom, useNewestLine } from "../../services/useNewestLine";
import { extendParsedLog, type LogKind, type ParsedLog } from "./logLines";

// One line of the panel at the default font size; wrapped lines are measured.
const LINE_ESTIMATE_PX = 27;
// Lines drawn above and below the visible part, so a quick scroll finds them.
const OVERSCAN_LINES = 20;
// How long the panel must be still before a following panel finishes its way
// down to lines measured during a glide.
const SETTLE_MS = 150;
// A panel without a layout (hidden, or a document that lays nothing out)
// still shows its last lines as if it had its tallest height.
const UNLAID_PANEL: Rect = { width: 640, height: 340 };

function measureLine(element: Element, entry: ResizeObserverEntry | undefined, instance: Virtualizer<HTMLDivElement, Element>) {
  const size = measureElement(element, entry, instance);
  return size > 0 ? size : LINE_ESTIMATE_PX;
}

function observePanel(instance: Virtualizer<HTMLDivElement, Element>, report: (rect: Rect) => void) {
  return observeElementRect(instance, (rect) => report(rect.height > 0 ? rect : UNLAID_PANEL));
}

export function LogCard({ logs }: { logs: unknown }) {
  const { t } = useI18n();
  const [following, setFollowing] = useState(true);
  const panel = useRef<HTMLDivElement>(null);
  const lastTop = useRef(0);

  // Every poll brings a new list; only new lines are worth a scroll, and
  // scrolling on every answer would pull the panel back under a reader who
  // has just scrolled up.
  const parsed = useRef<ParsedLog | null>(null);
  const lines = useMemo(() => {
    parsed.current = extendParsedLog(parsed.current, logs);
    return parsed.current.lines;
  }, [logs]);

  // Only the lines in view are drawn: a long job writes a hundred thousand.
  const lister = useVirtualizer({
    count: lines.length,
    getScrollElement: () => panel.current,
    // The first drawing already holds the newest lines.
    initialOffset: () => lines.length * LINE_ESTIMATE_PX,
    estimateSize: () => LINE_ESTIMATE_PX,
    overscan: OVERSCAN_LINES,
    observeElementRect: observePanel,
    measureElement: measureLine,
  });
  // A measured line moving the scroll position would read as the reader
  // scrolling up and stop the following.
  lister.shouldAdjustScrollPositionOnItemSizeChange = () => false;
  const totalSize = lister.getTotalSize();

  // A log the panel has not shown before (the board just opened, another
  // job, a restarted log) opens at its newest line, and keeps to it while
  // its lines are measured. Lines added to the shown log glide in. After the
  // lister, which sets its own first position as it mounts.
  const { keeping: placing, onScroll: placingScroll } = useNewestLine(panel, lines[0] ?? null, {
    handOverOn: lines.length,
    onNewLog: () => setFollowing(true),
  });

  // A reader's scroll is handled by onScroll one frame after it happened; a
  // glide asked for in between (by new lines, or by the wait for the panel to
  // settle) would pull the reader back down before the panel knows they left.
  const readerMovedUp = (element: HTMLElement) => element.scrollTop < lastTop.current;

  const contentKey = `${lines.length}:${lines[lines.length - 1]?.text}`;
  useEffect(() => {
    const element = panel.current;
    if (following && !placing.current && element && !readerMovedUp(element)) scrollToBottom(element);
  }, [contentKey, following]);

  // Lines measured on the way down change the panel's height. Aiming the
  // glide anew at each of them would restart it line by line, so the panel
  // waits until it has come to rest and then finishes the way down.
  const lastScroll = useRef(0);
  useEffect(() => {
    if (!following || placing.current) return;
    let timer = 0;
    const settle = () => {
      const element = panel.current;
      if (!element) return;
      if (performance.now() - lastScroll.current < SETTLE_MS) timer = window.setTimeout(settle, SETTLE_MS);
      else if (readerMovedUp(element)) return;
      else if (element.scrollHeight - element.scrollTop - element.clientHeight > 1) scrollToBottom(element);
    };
    timer = window.setTimeout(settle, SETTLE_MS);
    return () => window.clearTimeout(timer);
  }, [totalSize, following]);

  // The panel's own smooth scroll toward new lines also fires scroll events
  // while it is still more than the slack away from the bottom; only a
  // move upwards is the reader leaving the bottom.
  const onScroll = useCallback(() => {
    const element = panel.current;
    if (!element) return;
    placingScroll();
    const top = element.scrollTop;
    lastScroll.current = performance.now();
    if (isNearBottom(element.scrollHeight, top, element.clientHeight)) setFollowing(true);
    else if (top < lastTop.current) setFollowing(false);
    lastTop.current = top;
  }, [placingScroll]);

  const jump = () => {
    setFollowing(true);
    scrollToBottom(panel.current);
  };

  return (
    <Card className="stack">
      <div className="row justify-between items-start">
        <div className="tight-stack min-w-0 flex-1 basis-64">
          <h2>{t("ui.liveBackendNotes")}</h2>
          <p className="muted">{t("ui.usefulLogsStayAvailableWithoutDominatingThe")}</p>
        </div>
        <div className="cluster">
          {following ? (
            <Badge>Following</Badge>
          ) : (
            <Button tone="white" onClick={jump}>
              <ArrowDown size={16} weight="bold" aria-hidden="true" /> {t("ui.jumpToLatest")}
            </Button>
          )}
          <Clock size={22} aria-hidden="true" />
        </div>
      </div>
      <div ref={panel} className="mono log-panel rounded-base border-2 p-5 shadow-shadow" data-testid="job-log" onScroll={onScroll}>
        <div className="log-lines" style={{ position: "relative", height: totalSize }}>
          {lister.getVirtualItems().map((item) => {
            const line = lines[item.index];
            return (
              <div
                key={item.key}
                data-index={item.index}
                ref={lister.measureElement}
                className="log-line-slot"
                style={{ position: "absolute", top: 0, left: 0, width: "100%", transform: `translateY(${item.start}px)` }}
              >
                <LogLineView kind={line.kind} mark={line.mark} text={line.text} detail={line.detail} />
              </div>
            );
          })}
        </div>
      </div>
    </Card>
  );
}

const LogLineView = memo(function LogLineView({ kind, mark, text, detail }: { kind: LogKind; mark: string; text: string; detail: boolean }) {
  return (
    <div className={`log-line is-${kind}${detail ? " is-detail" : ""}`}>
      <span className="log-line-mark" aria-hidden="true">
        {mark}
      </span>
      <span className="log-line-text shown-text">{text}</span>
    </div>
  );
});
