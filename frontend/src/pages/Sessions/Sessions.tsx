import { ArrowClockwise, ArrowSquareOut, FileText, Play, Trash } from "@phosphor-icons/react";
import { createContext, memo, useCallback, useContext, useEffect, useRef, useState } from "react";
import type { SessionsProps } from "../../app/pageProps";
import { ConfirmDialog } from "../../components/errors/ConfirmDialog";
import { ErrorPanel } from "../../components/errors/ErrorPanel";
import { Button, Card } from "../../components/ui";
import { useListFocus } from "../../components/ui/listFocus";
import { WindowList } from "../../components/ui/WindowList";
import { useI18n } from "../../i18n/I18nProvider";
import { failureSaid, inWords, isRefusal, type Message } from "../../i18n/message";
import { checked, warmRead } from "../../services/client";
import { renderStartKey, resumeAims, startRender } from "../../services/jobStarts";
import { useCommands } from "../../services/commands";
import { errorLeft, onRead, outcomeFailure, readAgain, runCommand, whenKnown, type ReadAim, type ReadResult } from "../../services/commandRule";
import { saysGone } from "../../services/following";
import { useViewError } from "../../services/leftErrors";
import { askedNow, deletedSince, forgetDeleted, sessionName, subscribeDeletions } from "../../services/libraryCache";
import { showsEmptyList, type ListRead } from "../../services/listRead";
import { api, SESSIONS, sessionDetail, sessionGone } from "../../services/pageApi";
import { keepIfSame, type SessionSummary } from "../../services/records";
import { lookAgain, useStartsUnderWay, type UnderWay } from "../../services/startsUnderWay";
import { releaseVideoHandles } from "../../services/videoHandles";
import { DiagnosticsDialog } from "./DiagnosticsDialog";
import { readLastJob, sessionRows, type Diagnostics, type SessionRow } from "./sessionRow";

// A row with its buttons on one line, before it is measured.
const ROW_ESTIMATE_PX = 72;
// Matches the list's gap in the stylesheet.
const ROW_GAP_PX = 12;
// Rows drawn above and below the visible part, so a quick scroll finds them.
const OVERSCAN_ROWS = 6;

interface Pending {
  id: string;
  title: string;
}

// A deletion disables every row's "View" and "Delete": the rows read it here,
// so starting one redraws those buttons and not the rows around them.
const DeletionRunning = createContext(false);

// The frame starts the list with the page module (see app/pageModules).
export function prefetchPageData(): void {
  warmRead("/api/sessions");
}

export function Sessions({ onNavigate, onJobStart, onSessionOpen, onOpenSettings }: SessionsProps) {
  const { t } = useI18n();
  const [rows, setRows] = useState<SessionRow[]>([]);
  const [loading, setLoading] = useState(true);
  const [read, setRead] = useState<ListRead>("waiting");
  // The page's one error. One a row's command left ends, besides with the
  // next action, with the first read that shows what it asked for (a render
  // of the session running, the session gone), made here or by any view.
  const [shownError, showError] = useViewError();
  const error = shownError as Message | null;
  // Each row is busy with its own command until that command's answer.
  const commands = useCommands();
  // Of several Views on their way, only the one pressed last opens.
  const latestOpen = useRef(0);
  const [pendingDelete, setPendingDelete] = useState<Pending | null>(null);
  const [diagnostics, setDiagnostics] = useState<Diagnostics | null>(null);
  const [diagnosticsLoading, setDiagnosticsLoading] = useState(false);
  // The diagnostics request whose answer the dialog waits for; closing the
  // dialog or asking for another row's logs makes earlier answers stale.
  const diagnosticsRequest = useRef(0);
  const loadRequest = useRef(0);
  const handlers = useRef({ onJobStart, onSessionOpen });
  handlers.current = { onJobStart, onSessionOpen };

  const failWith = useCallback(
    (failure: unknown, fallbackKey: string, aims: readonly ReadAim[] = []) => showError(errorLeft(failureSaid(failure, fallbackKey), aims)),
    [showError],
  );
  // A row's command failed. A session the backend no longer knows left
  // every view as it answered; its "not found" goes once the list, read
  // again now, shows it gone.
  const rowFailed = useCallback(
    (id: string, failure: unknown, fallbackKey: string, aims: readonly ReadAim[] = []) => {
      const gone = saysGone(failure);
      failWith(failure, fallbackKey, gone ? [...aims, sessionGone(id)] : aims);
      if (gone) void readAgain(SESSIONS);
    },
    [failWith],
  );

  const load = useCallback(async () => {
    const request = ++loadRequest.current;
    setLoading(true);
    showError(null);
    try {
      const listed = checked(sessionRows({ sessions: await SESSIONS.read() }));
      if (request === loadRequest.current) {
        setRows(listed);
        setRead("answered");
      }
    } catch (failure) {
      if (request === loadRequest.current) {
        setRead("failed");
        failWith(failure, "sessions.loadFailed");
      }
    } finally {
      if (request === loadRequest.current) setLoading(false);
    }
  }, [failWith, showError]);

  useEffect(() => {
    void load();
  }, [load]);

  // A session deleted anywhere, or answered as unknown, leaves the list.
  useEffect(
    () =>
      subscribeDeletions((deleted) => {
        if (deleted.kind !== "session") return;
        // The other rows keep their objects, so none of them is drawn again.
        setRows((current) => (current.some((row) => sessionName(row.id) === deleted.id) ? current.filter((row) => sessionName(row.id) !== deleted.id) : current));
      }),
    [],
  );

  // The list read again after a command shows what the backend holds.
  const showListed = useCallback((read: ReadResult<SessionSummary[]> | undefined): SessionRow[] | null => {
    const listed = read?.ok ? sessionRows({ sessions: read.value }) : null;
    if (listed !== null) {
      // Rows that did not change keep their objects, so they are not drawn again.
      setRows((current) => {
        const shown = new Map(current.map((row) => [row.id, row]));
        return keepIfSame(current, listed.map((row) => keepIfSame(shown.get(row.id) ?? row, row)));
      });
      setRead("answered");
    }
    return listed;
  }, []);

  const { run } = commands;
  const open = useCallback(
    (id: string) =>
      void run(`open:${id}`, async () => {
        const ticket = ++latestOpen.current;
        const asked = askedNow();
        showError(null);
        try {
          const session = await sessionDetail(id);
          if (ticket !== latestOpen.current || deletedSince("session", id, asked)) return;
          // The frame opens it only while the user is still on this page.
          handlers.current.onSessionOpen(session);
        } catch (failure) {
          if (ticket === latestOpen.current) rowFailed(id, failure, "sessions.openFailed");
        }
      }),
    [rowFailed, run, showError],
  );

  const resume = useCallback(
    (id: string) =>
      void run(`resume:${id}`, async () => {
        showError(null);
        // An answer that is lost is not a failure when the jobs read again
        // show the render it started, or the session shows one that ended
        // meanwhile; it is never sent a second time. A refusal is none
        // either when the reads after it show the session rendering, or with
        // nothing left to render: another window resumed it first.
        const aims = resumeAims(id);
        const start = await startRender(id, () => api.resumeSessionRender(id), [SESSIONS], aims);
        if (start.kind === "busy") return;
        showListed(start.settled?.after(SESSIONS));
        // Followed also after the user left; they are moved only from here.
        if (start.kind === "started") handlers.current.onJobStart(start.id);
        else if (start.kind === "ended") void load();
        else if (!start.settled.through) rowFailed(id, start.error, "sessions.openFailed", aims);
      }),
    [load, rowFailed, run, showError],
  );

  const showDiagnostics = useCallback(
    async (id: string, title: string) => {
      const request = ++diagnosticsRequest.current;
      showError(null);
      setDiagnosticsLoading(true);
      setDiagnostics({ title, lastJob: null });
      try {
        const session = await sessionDetail(id);
        if (request !== diagnosticsRequest.current) return;
        setDiagnostics({ title, lastJob: readLastJob(session.last_job) });
      } catch (failure) {
        if (request !== diagnosticsRequest.current) return;
        setDiagnostics(null);
        rowFailed(id, failure, "sessions.openFailed");
      } finally {
        if (request === diagnosticsRequest.current) setDiagnosticsLoading(false);
      }
    },
    [rowFailed, showError],
  );

  const closeDiagnostics = useCallback(() => {
    diagnosticsRequest.current += 1;
    setDiagnostics(null);
    setDiagnosticsLoading(false);
  }, []);

  const askDelete = useCallback((id: string, title: string) => setPendingDelete({ id, title }), []);

  // Every read of the list made after a command shows what the backend holds.
  useEffect(() => onRead(SESSIONS, (result) => void showListed(result)), [showListed]);

  // One deletion at a time, and never of a row whose own command runs. The
  // dialog is busy until the deletion's answer; the list read again after it
  // says what a lost answer came to, and no row offers another deletion
  // until that read has landed.
  const [listReading, setListReading] = useState(false);
  const confirmDelete = () => {
    if (pendingDelete === null || commands.anyBusy("delete:") || listReading || rowBusy(commands.isBusy, pendingDelete.id)) return;
    const { id } = pendingDelete;
    void run(`delete:${id}`, async () => {
      showError(null);
      try {
        releaseVideoHandles();
        // The session leaves every view as soon as the backend says it went.
        const gone = () => forgetDeleted({ kind: "session", id: sessionName(id) });
        // A deletion whose answer was lost, or that was refused, went
        // through when the list read again no longer holds the session.
        const aims = [sessionGone(id)];
        const command = runCommand({
          records: [SESSIONS],
          aims,
          send: () => api.deleteSession(id),
          answered: (outcome) => outcome.kind === "done" && gone(),
        });
        setListReading(true);
        void command.finally(() => setListReading(false));
        await whenKnown(command, (settled) => {
          const { outcome } = settled;
          if (outcome.kind === "done") return;
          if (settled.through) gone();
          else failWith(outcomeFailure(outcome), "sessions.deleteFailed", aims);
        });
      } finally {
        setPendingDelete(null);
      }
    });
  };
  const deletingId = pendingDelete !== null && commands.isBusy(`delete:${pendingDelete.id}`) ? pendingDelete.id : null;
  // A resume whose outcome no read could tell yet (asked for here, or on the
  // board) holds its row and says so; its Retry reads again.
  const renders = useStartsUnderWay();
  const rowBusyAt = useCallback((key: string) => commands.isBusy(key) || (key.startsWith("resume:") && renders(renderStartKey(key.slice("resume:".length))) !== null), [commands.isBusy, renders]);
  const unread = unreadResume(rows, renders);
  const keepFocus = useListFocus(".status-row");

  return (
    <Card ref={keepFocus} className="stack">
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
      {unread !== null ? (
        <ErrorPanel
          error={inWords(t, unread.message)}
          onRetry={() => lookAgain(renderStartKey(unread.id))}
          reread={() => lookAgain(renderStartKey(unread.id))}
          onOpenSettings={onOpenSettings}
        />
      ) : error !== null ? (
        <ErrorPanel error={inWords(t, error)} refused={isRefusal(error)} onRetry={() => void load()} reread={() => void load()} onOpenSettings={onOpenSettings} />
      ) : null}
      {showsEmptyList(read, rows.length) ? (
        <div className="empty-state">
          <ArrowSquareOut size={40} aria-hidden="true" />
          <h3>{t("ui.noSessionsYet")}</h3>
          <p className="muted">{t("ui.startFromHomeFindHighlightsThenRender")}</p>
        </div>
      ) : null}
      <DeletionRunning.Provider value={commands.anyBusy("delete:") || listReading}>
        <SessionList
          rows={rows}
          isBusy={rowBusyAt}
          onOpen={open}
          onResume={resume}
          onLogs={showDiagnostics}
          onDelete={askDelete}
        />
      </DeletionRunning.Provider>
      {diagnostics ? (
        <DiagnosticsDialog
          diagnostics={diagnostics}
          loading={diagnosticsLoading}
          onClose={closeDiagnostics}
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

interface RowActions {
  onOpen: (id: string) => void;
  onResume: (id: string) => void;
  onLogs: (id: string, title: string) => void;
  onDelete: (id: string, title: string) => void;
}

interface SessionListProps extends RowActions {
  rows: SessionRow[];
  isBusy: (key: string) => boolean;
}

function unreadResume(rows: SessionRow[], renders: (key: string) => UnderWay | null): { id: string; message: Message } | null {
  for (const row of rows) {
    const under = renders(renderStartKey(row.id));
    if (under?.looking && under.failure !== null) return { id: row.id, message: failureSaid(under.failure, "sessions.openFailed") };
  }
  return null;
}

const ROW_COMMANDS = ["open", "resume", "delete"] as const;
const rowBusy = (isBusy: (key: string) => boolean, id: string) => ROW_COMMANDS.some((command) => isBusy(`${command}:${id}`));

// Only the rows near the view are drawn: a long history holds thousands.
function SessionList({ rows, isBusy, ...actions }: SessionListProps) {
  const keyOf = useCallback((index: number) => rows[index].id, [rows]);
  return (
    <WindowList
      className="status-list"
      count={rows.length}
      keyOf={keyOf}
      estimate={ROW_ESTIMATE_PX}
      gap={ROW_GAP_PX}
      overscan={OVERSCAN_ROWS}
      renderItem={(index) => {
        const row = rows[index];
        return (
          <SessionRowView
            row={row}
            opening={isBusy(`open:${row.id}`)}
            resuming={isBusy(`resume:${row.id}`)}
            deleting={isBusy(`delete:${row.id}`)}
            {...actions}
          />
        );
      }}
    />
  );
}

interface SessionRowViewProps extends RowActions {
  row: SessionRow;
  opening: boolean;
  resuming: boolean;
  deleting: boolean;
}

// Rows keep their props stable, so one row's change leaves a long list alone.
const SessionRowView = memo(function SessionRowView({
  row,
  opening,
  resuming,
  deleting,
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
        <DeletionGuarded row={row} opening={opening} deleting={deleting} busy={busy} onOpen={onOpen} onDelete={onDelete} />
      </div>
    </div>
  );
});

interface DeletionGuardedProps extends Pick<RowActions, "onOpen" | "onDelete"> {
  row: SessionRow;
  opening: boolean;
  deleting: boolean;
  busy: boolean;
}

function DeletionGuarded({ row, opening, deleting, busy, onOpen, onDelete }: DeletionGuardedProps) {
  const { t } = useI18n();
  const anyDeleting = useContext(DeletionRunning);
  return (
    <>
      <Button tone="white" disabled={busy || anyDeleting} onClick={() => onOpen(row.id)}>
        <ArrowSquareOut size={18} aria-hidden="true" /> {opening ? t("ui.opening") : t("ui.view")}
      </Button>
      <Button tone="danger" disabled={anyDeleting || busy} onClick={() => onDelete(row.id, row.title)}>
        <Trash size={18} aria-hidden="true" /> {deleting ? t("ui.deleting") : t("ui.delete")}
      </Button>
    </>
  );
}
