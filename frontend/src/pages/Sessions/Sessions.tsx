import { ArrowClockwise, ArrowSquareOut, FileText, Play, Trash } from "@phosphor-icons/react";
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { SessionsProps } from "../../app/pageProps";
import { ConfirmDialog } from "../../components/errors/ConfirmDialog";
import { ErrorPanel } from "../../components/errors/ErrorPanel";
import { Button, Card } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { api, UNEXPECTED_RESPONSE_MESSAGE, warmRead } from "../../services/client";
import { isRecord, type SessionDetail, type SessionLastJob, type SessionSummary } from "../../services/records";
import { releaseVideoHandles } from "../../services/videoHandles";
import { DiagnosticsDialog } from "./DiagnosticsDialog";
import { sessionRow, type SessionRow } from "./sessionRow";


export interface Diagnostics {
  title: string;
  lastJob: SessionLastJob | null;
}

interface Pending {
  id: string;
  title: string;
}

async function fetchSession(id: string): Promise<SessionDetail> {
  const answer: unknown = await api.session(id);
  if (!isRecord(answer) || !isRecord(answer.session)) throw new Error(UNEXPECTED_RESPONSE_MESSAGE);
  return answer.session as SessionDetail;
}

// The frame starts the list with the page module (see app/pageModules).
export function prefetchPageData(): void {
  warmRead("/api/sessions");
}

export function Sessions({ onNavigate, onJobStart, onSessionOpen, onOpenSettings }: SessionsProps) {
  const { t } = useI18n();
  const [sessions, setSessions] = useState<SessionSummary[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [openingId, setOpeningId] = useState<string | null>(null);
  const [resumingId, setResumingId] = useState<string | null>(null);
  const [deletingId, setDeletingId] = useState<string | null>(null);
  const [pendingDelete, setPendingDelete] = useState<Pending | null>(null);
  const [diagnostics, setDiagnostics] = useState<Diagnostics | null>(null);
  const [diagnosticsLoading, setDiagnosticsLoading] = useState(false);
  const deleting = useRef(false);
  const live = useRef(true);
  const handlers = useRef({ onJobStart, onSessionOpen });
  handlers.current = { onJobStart, onSessionOpen };

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const failWith = useCallback(
    (failure: unknown, fallbackKey: string) => setError(failure instanceof Error ? failure.message : t(fallbackKey)),
    [t],
  );

  const load = useCallback(async () => {
    setLoading(true);
    setError(null);
    try {
      const answer: unknown = await api.sessions();
      if (!isRecord(answer) || !Array.isArray(answer.sessions)) throw new Error(UNEXPECTED_RESPONSE_MESSAGE);
      setSessions(answer.sessions.filter(isRecord) as SessionSummary[]);
    } catch (failure) {
      failWith(failure, "sessions.loadFailed");
    } finally {
      setLoading(false);
    }
  }, [failWith]);

  useEffect(() => {
    void load();
  }, [load]);

  const open = useCallback(
    async (id: string) => {
      setError(null);
      setOpeningId(id);
      try {
        const session = await fetchSession(id);
        if (live.current) handlers.current.onSessionOpen(session);
      } catch (failure) {
        failWith(failure, "sessions.openFailed");
      } finally {
        setOpeningId(null);
      }
    },
    [failWith],
  );

  const resume = useCallback(
    async (id: string) => {
      setError(null);
      setResumingId(id);
      try {
        const answer: unknown = await api.resumeSessionRender(id);
        const jobId = isRecord(answer) && isRecord(answer.job) ? answer.job.id : undefined;
        if (typeof jobId !== "string" || jobId === "") throw new Error(UNEXPECTED_RESPONSE_MESSAGE);
        if (live.current) handlers.current.onJobStart(jobId);
      } catch (failure) {
        failWith(failure, "sessions.openFailed");
      } finally {
        setResumingId(null);
      }
    },
    [failWith],
  );

  const showDiagnostics = useCallback(
    async (id: string, title: string) => {
      setError(null);
      setDiagnosticsLoading(true);
      setDiagnostics({ title, lastJob: null });
      try {
        const session = await fetchSession(id);
        setDiagnostics({ title, lastJob: isRecord(session.last_job) ? session.last_job : null });
      } catch (failure) {
        setDiagnostics(null);
        failWith(failure, "sessions.openFailed");
      } finally {
        setDiagnosticsLoading(false);
      }
    },
    [failWith],
  );

  const askDelete = useCallback((id: string, title: string) => setPendingDelete({ id, title }), []);

  const confirmDelete = async () => {
    if (deleting.current || pendingDelete === null) return;
    const { id } = pendingDelete;
    deleting.current = true;
    setError(null);
    setDeletingId(id);
    try {
      releaseVideoHandles();
      await api.deleteSession(id);
      setSessions((current) => current.filter((summary) => String(summary.id) !== id));
    } catch (failure) {
      failWith(failure, "sessions.deleteFailed");
    } finally {
      deleting.current = false;
      setDeletingId(null);
      setPendingDelete(null);
    }
  };

  const rows = useMemo(() => sessions.map(sessionRow), [sessions]);

  return (
    <Card className="stack">
      <div className="row justify-between">
        <div className="tight-stack">
          <h2>{t("ui.recentSessions")}</h2>
          <p className="muted">{t("ui.renderedWorkAndClipMetadataLiveHere")}</p>
        </div>
        <Button tone="primary" onClick={() => onNavigate("home")}>
          <Play size={18} weight="fill" aria-hidden="true" /> {t("ui.startFromHome")}
        </Button>
      </div>
      {loading ? (
        <div className="rail-item loading-row" data-testid="sessions-loading">
          <span className="skeleton" style={{ width: 170, height: 14 }} />
        </div>
      ) : null}
      {error !== null ? <ErrorPanel error={error} onRetry={() => void load()} onOpenSettings={onOpenSettings} /> : null}
      {!loading && rows.length === 0 ? (
        <div className="empty-state">
          <ArrowSquareOut size={40} aria-hidden="true" />
          <h3>{t("ui.noSessionsYet")}</h3>
          <p className="muted">{t("ui.startFromHomeFindHighlightsThenRender")}</p>
        </div>
      ) : null}
      <div className="status-list">
        {rows.map((row) => (
          <SessionRowView
            key={row.id}
            row={row}
            opening={openingId === row.id}
            resuming={resumingId === row.id}
            deleting={deletingId === row.id}
            anyDeleting={deletingId !== null}
            onOpen={open}
            onResume={resume}
            onLogs={showDiagnostics}
            onDelete={askDelete}
          />
        ))}
      </div>
      {diagnostics ? (
        <DiagnosticsDialog
          diagnostics={diagnostics}
          loading={diagnosticsLoading}
          onClose={() => setDiagnostics(null)}
          onOpenSettings={onOpenSettings}
        />
      ) : null}
      <ConfirmDialog
        open={pendingDelete !== null}
        title={t("dialog.deleteSessionTitle")}
        confirmLabel={t("ui.deleteSession")}
        tone="danger"
        busy={deletingId !== null}
        onCancel={() => setPendingDelete(null)}
        onConfirm={() => void confirmDelete()}
      >
        <strong>{pendingDelete?.title}</strong> {t("dialog.deleteSessionBody")}
      </ConfirmDialog>
    </Card>
  );
}

interface SessionRowViewProps {
  row: SessionRow;
  opening: boolean;
  resuming: boolean;
  deleting: boolean;
  anyDeleting: boolean;
  onOpen: (id: string) => void;
  onResume: (id: string) => void;
  onLogs: (id: string, title: string) => void;
  onDelete: (id: string, title: string) => void;
}

// Rows keep their props stable, so one row's change leaves a long list alone.
const SessionRowView = memo(function SessionRowView({
  row,
  opening,
  resuming,
  deleting,
  anyDeleting,
  onOpen,
  onResume,
  onLogs,
  onDelete,
}: SessionRowViewProps) {
  const { t } = useI18n();
  const busy = opening || resuming || deleting;
  return (
    <div className="rail-item status-row" data-session-id={row.id}>
      <div className="status-copy">
        <strong>{row.title}</strong>
        <small className="muted">{row.statusLine}</small>
      </div>
      <div className="cluster">
        {row.resumable ? (
          <Button tone="cyan" disabled={busy} onClick={() => onResume(row.id)}>
            <ArrowClockwise size={18} weight="bold" aria-hidden="true" /> {t("ui.resumeRender")}
          </Button>
        ) : null}
        {row.hasLogs ? (
          <Button tone="white" disabled={busy} onClick={() => onLogs(row.id, row.title)}>
            <FileText size={18} aria-hidden="true" /> {t("ui.viewLogs")}
          </Button>
        ) : null}
        <Button tone="white" disabled={busy || anyDeleting} onClick={() => onOpen(row.id)}>
          <ArrowSquareOut size={18} aria-hidden="true" /> {opening ? t("ui.opening") : t("ui.view")}
        </Button>
        <Button tone="danger" disabled={anyDeleting || opening} onClick={() => onDelete(row.id, row.title)}>
          <Trash size={18} aria-hidden="true" /> {deleting ? t("ui.deleting") : t("ui.delete")}
        </Button>
      </div>
    </div>
  );
});
