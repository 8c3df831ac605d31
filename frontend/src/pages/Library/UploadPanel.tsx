import { ArrowSquareOut, DownloadSimple, UploadSimple, YoutubeLogo } from "@phosphor-icons/react";
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { Alert } from "../../components/errors/Alert";
import { ConfirmDialog } from "../../components/errors/ConfirmDialog";
import { Badge, Button, Field, Input, Progress, Select, Textarea } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { failureSaid, inWords, told } from "../../i18n/message";
import { boundedText, textStart } from "../../services/boundedText";
import { checked } from "../../services/client";
import { showsEmptyList, type ListRead } from "../../services/listRead";
import { loadOnce } from "../../services/loadOnce";
import { api } from "../../services/pageApi";
import type { Job, SessionClip, TrustSetting, YoutubeStudioAccount } from "../../services/records";
import { openExternal } from "../../services/shellBridge";
import { useStartUnderWay } from "../../services/startsUnderWay";
import { useNewestLine } from "../../services/useNewestLine";
import {
  accountStatusFromRecord,
  afterExperimentalNotice,
  buildPublishRequest,
  formatElapsed,
  publishButton,
  publishedWatchUrl,
  saidLine,
  stageText,
  visibleLogLines,
  type AccountStatus,
  type MessageLine,
  type Privacy,
} from "./publish";
import { clipKey } from "./libraryStore";
import { confirmedPublish, currentPublish, isPublishOf, PUBLISH_START_KEY, runPublish, subscribePublish } from "./publishRun";
import { ThumbnailCard } from "./ThumbnailCard";
import { DownloadResult, type DownloadResultProps } from "./DownloadResult";

// The title field takes what YouTube takes; a longer clip title starts cut to
// it, with no mark of the cut, since what the field shows is what goes out.
const TITLE_MAX_CHARS = 100;

export interface UploadPanelProps {
  sessionId: string;
  clip: SessionClip;
  position: number;
  total: number;
  accounts: YoutubeStudioAccount[];
  accountsRead: ListRead;
  onRetryAccounts: () => void;
  accountId: string;
  onChooseAccount: (id: string) => void;
  message: MessageLine | null;
  setMessage: (message: MessageLine | null) => void;
  // Says that a command held for a deletion found no clip to send it for.
  onNotSent: (line: MessageLine) => void;
  onManageAccounts: () => void;
  onDownloadClip: (title: string) => void;
  onDownloadThumbnail: (title: string) => void;
  // A download held until a deletion in the session is answered.
  downloadBusy: { clip: boolean; thumbnail: boolean };
  download: DownloadResultProps;
}

export function UploadPanel(props: UploadPanelProps) {
  const { sessionId, clip, position, accounts, accountId, message, setMessage } = props;
  const { t } = useI18n();
  const run = useSyncExternalStore(subscribePublish, currentPublish);
  const [title, setTitle] = useState("");
  const [description, setDescription] = useState("");
  const [tags, setTags] = useState("");
  const [privacy, setPrivacy] = useState<Privacy>("private");
  const [trust, setTrust] = useState<TrustSetting>("inherit");
  const [noticeOpen, setNoticeOpen] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [status, setStatus] = useState<AccountStatus | null>(null);
  const [shownJob, setShownJob] = useState<Job | null>(null);

  // Each poll brings the job anew; another job is another log.
  const logPanel = useRef<HTMLDivElement>(null);
  const newestLine = useNewestLine(logPanel, shownJob?.id ?? null);

  const record = accounts.find((account) => account.account_id === accountId);
  const ownRun = isPublishOf(run, sessionId, clip) ? run : null;
  const publishing = run?.running === true;
  // While no read can tell what became of an upload whose answer was lost,
  // its line says why; the first read that tells replaces it.
  const starting = useStartUnderWay(PUBLISH_START_KEY);
  const unread = ownRun && starting?.looking && starting.failure !== null ? { ...failureSaid(starting.failure, "ui.youtubeUploadFailed"), danger: true } : null;
  const line = unread ?? message;

  // A new clip starts with a fresh form; an upload of that clip still running
  // is shown again instead of an idle button. Before the paint, so no moment
  // shows the new clip with the last one's title, where typing would land.
  // The same clip moved up by a deletion keeps what the user typed.
  const shownClip = JSON.stringify([sessionId, clipKey(clip, position)]);
  useLayoutEffect(() => {
    setTitle(clip.title ? textStart(clip.title, TITLE_MAX_CHARS) : t("ui.clipNumber", { index: position + 1 }));
    setDescription("");
    setTags("");
    setPrivacy("private");
    setTrust("inherit");
    setConfirmOpen(false);
    const running = currentPublish();
    if (isPublishOf(running, sessionId, clip) && running.running) {
      setShownJob(running.job);
      setMessage(running.message);
    } else {
      setShownJob(null);
      const published = clip.youtube_publish;
      setMessage(published?.verified ? saidLine("ui.alreadyPublishedAs", { privacy: published.privacy_status ?? "" }) : null);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shownClip]);

  const lastRun = useRef(run);
  useEffect(() => {
    if (run === lastRun.current) return;
    lastRun.current = run;
    if (ownRun) {
      setShownJob(ownRun.job);
      setMessage(ownRun.message);
    }
  }, [run, ownRun, setMessage]);

  const authenticated = record?.authenticated;
  const statusDetail = record?.status_detail;
  useEffect(() => {
    if (!accountId || !sessionId) {
      setStatus(null);
      return;
    }
    const known = accountStatusFromRecord(record);
    if (known !== "ask") {
      setStatus(known);
      return;
    }
    setStatus(null);
    return loadOnce(
      async () => checked(await api.youtubeStudioStatus(accountId)),
      (answer) => setStatus({ authenticated: answer.authenticated === true, detail: told(answer.detail) }),
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [accountId, sessionId, authenticated, statusDetail]);

  const start = () => {
    setConfirmOpen(false);
    setShownJob(null);
    const request = buildPublishRequest({ sessionId, position, accountId, title, description, tags, privacy, trust });
    void runPublish(request, clip).then((notSent) => {
      if (notSent) props.onNotSent(notSent);
    });
  };

  const afterNotice = () => {
    setNoticeOpen(false);
    const step = afterExperimentalNotice({ accountId, title, privacy });
    if (step.kind === "refuse") setMessage(saidLine(step.key));
    else if (step.kind === "confirm") setConfirmOpen(true);
    else start();
  };

  const confirmed = confirmedPublish(sessionId, clip, accountId);
  const button = publishButton({ publishing, accountsShown: accounts.length, status, clip, accountId, privacy, confirmed }, t);
  const watchUrl = publishedWatchUrl(clip, accountId);
  const upper = privacy.toUpperCase();

  return (
    <aside className="library-youtube-panel" aria-label={t("ui.youtubeUploadSettings")}>
      <div className="library-youtube-header">
        <div className="grid min-w-0 gap-1">
          <div className="flex flex-wrap items-center gap-2">
            <YoutubeLogo size={22} weight="fill" aria-hidden="true" />
            <strong className="font-heading">{t("ui.youtubeUpload")}</strong>
            <Badge>{t("ui.experimental")}</Badge>
          </div>
          <small className="opacity-70">{t("ui.uploadSettingsForTheSelectedClip")}</small>
        </div>
        <Button tone="white" onClick={props.onManageAccounts}>
          {t("ui.manageAccounts")}
        </Button>
      </div>
      <div className="library-youtube-scroll">
        {watchUrl ? (
          <button type="button" className="library-youtube-open-link" onClick={() => void openExternal(watchUrl)}>
            <ArrowSquareOut size={16} aria-hidden="true" />
            {t("ui.openPublishedVideo")}
          </button>
        ) : null}
        {accounts.length === 0 ? (
          showsEmptyList(props.accountsRead, 0) ? (
            <Alert tone="info">{t("ui.noStudioAccountAvailableAddAPersistent")}</Alert>
          ) : props.accountsRead === "failed" ? (
            <Alert tone="warning">
              <span className="grid justify-items-start gap-2">
                {t("library.accountsLoadFailed")}
                <Button tone="white" onClick={props.onRetryAccounts}>
                  {t("ui.retry")}
                </Button>
              </span>
            </Alert>
          ) : (
            <Alert tone="info">{t("ui.loadingSavedYoutubeStudioAccounts")}</Alert>
          )
        ) : (
          <>
            <Field label={t("ui.uploadAccount")}>
              <Select value={accountId} onChange={(event) => props.onChooseAccount(event.target.value)} aria-label={t("ui.uploadAccount")}>
                {accounts.map((account) => (
                  <option key={account.account_id} value={account.account_id}>
                    {account.is_default ? `${account.label} ${t("ui.defaultOptionSuffix")}` : account.label}
                  </option>
                ))}
              </Select>
            </Field>
            {record ? (
              <div className="library-youtube-account-summary" data-testid="account-summary">
                <div className="grid min-w-0">
                  <strong>{record.label}</strong>
                  <small>{boundedText(record.account_id)}</small>
                </div>
                <div className="flex flex-wrap gap-2">
                  {record.is_default ? <Badge>{t("ui.defaultAccount")}</Badge> : null}
                  <Badge>{status === null ? t("ui.checkingLogin") : status.authenticated ? t("ui.authenticated") : t("ui.loginRequired")}</Badge>
                  <Badge>{record.effective_trust_channel_defaults ? t("ui.trustDefaultsOn") : t("ui.trustDefaultsOff")}</Badge>
                </div>
              </div>
            ) : null}
            <Field label={t("ui.title")} helper={t("ui.charactersCount", { count: title.length })}>
              <Input value={title} maxLength={TITLE_MAX_CHARS} onChange={(event) => setTitle(event.target.value)} />
            </Field>
            <Field label={t("ui.description")}>
              <Textarea rows={5} value={description} placeholder={t("ui.optionalDescription")} onChange={(event) => setDescription(event.target.value)} />
            </Field>
            <Field label={t("ui.tags")} helper={t("ui.commaSeparated")}>
              <Input value={tags} placeholder="shorts, gaming" onChange={(event) => setTags(event.target.value)} />
            </Field>
            <div className="library-youtube-options">
              <Field label={t("ui.visibility")}>
                <Select value={privacy} onChange={(event) => setPrivacy(event.target.value as Privacy)} aria-label={t("ui.visibility")}>
                  <option value="private">{t("ui.privateDefault")}</option>
                  <option value="unlisted">{t("ui.unlisted")}</option>
                  <option value="public">{t("ui.public")}</option>
                </Select>
              </Field>
              <Field label={t("ui.trustUploadDefaults")}>
                <Select value={trust} onChange={(event) => setTrust(event.target.value as TrustSetting)} aria-label={t("ui.trustUploadDefaults")}>
                  <option value="inherit">{t("ui.useAccountSetting")}</option>
                  <option value="on">{t("ui.on")}</option>
                  <option value="off">{t("ui.off")}</option>
                </Select>
              </Field>
            </div>
            <ThumbnailCard
              sessionId={sessionId}
              clip={clip}
              position={position}
              total={props.total}
              setMessage={setMessage}
              onNotSent={props.onNotSent}
              downloadBusy={props.downloadBusy.thumbnail}
              onDownload={() => props.onDownloadThumbnail(title)}
            />
            <Alert tone="info">{t("ui.privateIsTheSafeDefaultPublicAnd")}</Alert>
            {shownJob ? (
              <div className="library-youtube-progress" data-testid="publish-progress">
                <div className="library-youtube-progress-head">
                  <div className="grid min-w-0">
                    <strong>{shownJob.message || t("ui.publishingToYoutubeStudio")}</strong>
                    <small className="opacity-70">
                      {t("ui.stage")}: {stageText(shownJob.stage)}
                    </small>
                  </div>
                  <div className="library-youtube-elapsed">
                    <strong>{formatElapsed(shownJob.elapsed_seconds)}</strong>
                    <small className="opacity-70">{t("ui.elapsed")}</small>
                  </div>
                </div>
                <Progress value={shownJob.progress ?? 0} />
                <small className="opacity-70">{t("ui.typicalShortClipUploadAbout25")}</small>
                <div
                  ref={logPanel}
                  className="library-youtube-log"
                  role="log"
                  aria-label={t("ui.youtubeUploadProgressLog")}
                  onScroll={newestLine.onScroll}
                >
                  {visibleLogLines(shownJob, t).map((line, at) => (
                    <div key={at}>{line}</div>
                  ))}
                </div>
              </div>
            ) : null}
            {status && !status.authenticated ? (
              <Alert tone="danger">{t("ui.uploadDisabled", { detail: inWords(t, status.detail) || t("ui.youtubeLoginRequired") })}</Alert>
            ) : null}
            {line ? (
              <Alert tone={line.danger ? "danger" : "info"}>
                <span data-testid="library-message">{inWords(t, line)}</span>
              </Alert>
            ) : null}
          </>
        )}
      </div>
      <div className="library-youtube-footer">
        <DownloadResult {...props.download} />
        <Button tone="white" disabled={props.downloadBusy.clip} aria-busy={props.downloadBusy.clip || undefined} onClick={() => props.onDownloadClip(title)}>
          <DownloadSimple size={18} aria-hidden="true" />
          {t("ui.downloadClip")}
        </Button>
        <Button
          tone="cyan"
          disabled={button.disabled}
          onClick={() => {
            if (!publishing) setNoticeOpen(true);
          }}
        >
          <UploadSimple size={18} aria-hidden="true" />
          {button.label}
        </Button>
      </div>
      <ConfirmDialog
        open={noticeOpen}
        tone="cyan"
        title={t("dialog.experimentalUploadTitle")}
        confirmLabel={t("dialog.experimentalUploadContinue")}
        cancelLabel={t("ui.cancel")}
        onCancel={() => setNoticeOpen(false)}
        onConfirm={afterNotice}
      >
        <p>{t("dialog.experimentalUploadBody")}</p>
        <p className="mt-2 font-bold">{t("dialog.experimentalUploadRecommend")}</p>
      </ConfirmDialog>
      <ConfirmDialog
        open={confirmOpen && privacy !== "private"}
        tone="cyan"
        busy={publishing}
        title={t("dialog.publishConfirmTitle", { privacy: upper })}
        confirmLabel={t("ui.uploadPrivacy", { privacy: upper })}
        onCancel={() => setConfirmOpen(false)}
        onConfirm={start}
      >
        <p>{t("dialog.publishConfirmBody", { privacy: upper })}</p>
        <p className="mt-2 font-bold">{t("dialog.publishConfirmWarn")}</p>
      </ConfirmDialog>
    </aside>
  );
}
