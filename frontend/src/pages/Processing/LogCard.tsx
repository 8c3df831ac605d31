import { ArrowDown, Clock } from "@phosphor-icons/react";
import { memo, useCallback, useEffect, useRef, useState } from "react";
import { Badge, Button, Card } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { isNearBottom } from "./jobView";
import { parseLogLines, type LogKind } from "./logLines";

function scrollToBottom(panel: HTMLElement | null) {
  if (panel && typeof panel.scrollTo === "function") panel.scrollTo({ top: panel.scrollHeight, behavior: "smooth" });
}

export function LogCard({ logs }: { logs: unknown }) {
  const { t } = useI18n();
  const [following, setFollowing] = useState(true);
  const panel = useRef<HTMLDivElement>(null);
  const lastTop = useRef(0);

  // Every poll brings a new list; only new lines are worth a scroll, and
  // scrolling on every answer would pull the panel back under a reader who
  // has just scrolled up.
  const lines = parseLogLines(logs);
  const contentKey = `${lines.length}:${lines[lines.length - 1]?.text}`;
  useEffect(() => {
    if (following) scrollToBottom(panel.current);
  }, [contentKey, following]);

  // The panel's own smooth scroll toward new lines also fires scroll events
  // while it is still more than the slack away from the bottom; only a
  // move upwards is the reader leaving the bottom.
  const onScroll = useCallback(() => {
    const element = panel.current;
    if (!element) return;
    const top = element.scrollTop;
    if (isNearBottom(element.scrollHeight, top, element.clientHeight)) setFollowing(true);
    else if (top < lastTop.current) setFollowing(false);
    lastTop.current = top;
  }, []);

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
        {lines.map((line, index) => (
          <LogLineView key={index} kind={line.kind} mark={line.mark} text={line.text} detail={line.detail} />
        ))}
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
      <span className="log-line-text">{text}</span>
    </div>
  );
});
