import { DownloadSimple, X } from "@phosphor-icons/react";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { Badge, Button } from "../../components/ui";
import { Modal } from "../../components/ui/Modal";
import { useI18n } from "../../i18n/I18nProvider";
import { boundedText } from "../../services/boundedText";
import { resolveUrl } from "../../services/client";
import { api } from "../../services/pageApi";
import { textOf } from "../../services/readers";
import type { SessionClip } from "../../services/records";
import { outcomeFailure } from "../../services/commandRule";
import { clipKey, clipsRecord, commandOnClip, findClip } from "./libraryStore";
import { thumbnailChanged, withCacheBuster } from "./downloads";
import { failureLine, notSentLine, readAfterFailedLine, saidLine, type MessageLine } from "./publish";

interface PreviewTarget {
  position: number;
  title: string;
  url: string;
  fallbackUrl: string | null;
  mode: string | null | undefined;
}

export interface ThumbnailCardProps {
  sessionId: string;
  clip: SessionClip;
  position: number;
  total: number;
  setMessage: (message: MessageLine | null) => void;
  onNotSent: (line: MessageLine) => void;
  downloadBusy: boolean;
  onDownload: () => void;
}

export function ThumbnailCard({ sessionId, clip, position, total, setMessage, onNotSent, downloadBusy, onDownload }: ThumbnailCardProps) {
  const { t } = useI18n();
  // The card stays while the user steps through the clips: what it was asked
  // to do belongs to the clip shown when it was asked, wherever a deletion
  // moves it.
  const shownClip = JSON.stringify([sessionId, clipKey(clip, position)]);
  const [regenerating, setRegenerating] = useState<string | null>(null);
  const [target, setTarget] = useState<PreviewTarget | null>(null);
  const [buster, setBuster] = useState(0);
  // A regeneration answered after the user moved to another clip, or closed
  // the preview the card sits in, shows nothing over what is shown now.
  const shown = useRef<string | null>(null);
  useLayoutEffect(() => {
    shown.current = shownClip;
    return () => {
      shown.current = null;
    };
  }, [shownClip]);

  // The overlay belongs to the clip it was opened for.
  useEffect(() => setTarget(null), [shownClip]);

  const open = (next: PreviewTarget) => {
    setTarget(next);
    setBuster(Date.now());
  };

  const regenerate = async () => {
    const asked = shownClip;
    const stillShown = () => shown.current === asked;
    const chosen = clip;
    const clips = clipsRecord(sessionId);
    setRegenerating(asked);
    setMessage(null);
    try {
      let before: SessionClip = chosen;
      const { outcome, after } = await commandOnClip(
        clips,
        chosen,
        position,
        async (at, found) => {
          before = found;
          return { position: at, answer: await api.regenerateSessionClipThumbnail(sessionId, at) };
        },
        { changes: [clips] },
      );
      if (outcome.kind === "unsent") {
        onNotSent(notSentLine(outcome.reason));
        return;
      }
      const read = after(clips);
      const refreshed = read?.ok ? read.value[findClip(read.value, before)] : undefined;
      // An answer that was lost is no failure when the list read again shows
      // the clip with a thumbnail it did not have.
      const made = outcome.kind === "done" || (outcome.kind === "unknown" && refreshed !== undefined && thumbnailChanged(before, refreshed));
      if (!made) throw outcomeFailure(outcome);
      const noted = {
        position: read?.ok && refreshed ? read.value.indexOf(refreshed) : outcome.kind === "done" ? outcome.answer.position : position,
        title: boundedText(before.title ?? ""),
        mode: before.thumbnail_mode,
      };
      const done = saidLine("ui.thumbnailRegenerated", { index: noted.position + 1 });
      if (!stillShown()) return;
      open({
        ...noted,
        url: refreshed?.thumbnail_url || (outcome.kind === "done" ? textOf(outcome.answer.answer?.thumbnail_url) : "") || "",
        fallbackUrl: refreshed ? (refreshed.thumbnail_fallback_url ?? null) : (before.thumbnail_fallback_url ?? null),
      });
      // The thumbnail was made; a list that could not be read after it is
      // read again next time.
      setMessage(read?.ok === false ? readAfterFailedLine(done, read.error) : done);
    } catch (error) {
      if (!stillShown()) return;
      setMessage(failureLine(error, "ui.thumbnailGenerationFailed"));
    } finally {
      setRegenerating((running) => (running === asked ? null : running));
    }
  };

  const visualHook = clip.thumbnail_mode === "visual_hook";
  return (
    <div className="library-youtube-thumbnail-card">
      <div className="flex items-center justify-between gap-2">
        <strong>{t("ui.automaticThumbnail")}</strong>
        <Badge>{clip.thumbnail_ready ? t("ui.ready") : t("ui.generatedOnDemand")}</Badge>
      </div>
      <small className="opacity-70">{visualHook ? t("ui.thumbnailVisualHookNote") : t("ui.thumbnailShortTitleNote")}</small>
      <div className="cluster library-thumbnail-actions">
        <Button
          tone="white"
          disabled={!clip.thumbnail_url}
          onClick={() =>
            open({
              position,
              title: boundedText(clip.title ?? ""),
              url: clip.thumbnail_url ?? "",
              fallbackUrl: clip.thumbnail_fallback_url ?? null,
              mode: clip.thumbnail_mode,
            })
          }
        >
          {t("ui.previewThumbnail")}
        </Button>
        <Button tone="white" disabled={regenerating === shownClip} onClick={() => void regenerate()}>
          {regenerating === shownClip ? t("ui.generating") : t("ui.regenerate")}
        </Button>
        <Button tone="white" disabled={downloadBusy} aria-busy={downloadBusy || undefined} onClick={onDownload}>
          <DownloadSimple size={18} aria-hidden="true" />
          {t("ui.downloadThumbnail")}
        </Button>
      </div>
      {target ? <ThumbnailPreview target={target} buster={buster} total={total} onClose={() => setTarget(null)} /> : null}
    </div>
  );
}

function ThumbnailPreview({ target, buster, total, onClose }: { target: PreviewTarget; buster: number; total: number; onClose: () => void }) {
  const { t } = useI18n();
  const [useFallback, setUseFallback] = useState(false);
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    setUseFallback(false);
    setLoading(true);
    setFailed(false);
  }, [buster, target]);

  const url = useFallback && target.fallbackUrl ? target.fallbackUrl : target.url;
  const source = withCacheBuster(resolveUrl(url), buster);
  const hidden = loading || failed;
  return (
    <Modal
      overlayClassName="library-thumbnail-preview-overlay"
      className="library-thumbnail-preview-card"
      label={t("ui.automaticThumbnailPreview")}
      onClose={onClose}
      closeOn="click"
    >
      <div className="flex items-start justify-between gap-3">
        <div className="grid gap-1">
          <strong className="font-heading">{t("ui.automaticThumbnailPreview")}</strong>
          <small>
            {t("ui.clipPosition", { index: target.position + 1, total })}
            {target.title ? ` · ${target.title}` : ""}
          </small>
          <small className="opacity-70">{target.mode === "visual_hook" ? t("ui.visualHookFrameNoBlur") : t("ui.shortTitleFallback")}</small>
        </div>
        <button type="button" className="inline-flex h-9 w-9 items-center justify-center rounded-base border-2 border-border bg-background" aria-label={t("ui.closeThumbnailPreview")} onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </button>
      </div>
      <div className="library-thumbnail-preview-image">
        <img
          key={`${buster}|${useFallback ? 1 : 0}`}
          className={hidden ? "loading" : undefined}
          src={source}
          data-fallback={useFallback ? "1" : undefined}
          alt={t("ui.thumbnailAlt", { index: target.position + 1, title: target.title })}
          onLoad={() => {
            setLoading(false);
            setFailed(false);
          }}
          onError={() => {
            if (!useFallback && target.fallbackUrl) {
              setUseFallback(true);
              return;
            }
            setLoading(false);
            setFailed(true);
          }}
        />
        {loading ? <div className="library-thumbnail-preview-state">{t("ui.loadingRegeneratedThumbnail")}</div> : null}
        {failed ? <div className="library-thumbnail-preview-state error">{t("ui.thumbnailPreviewLoadFailed")}</div> : null}
      </div>
    </Modal>
  );
}
