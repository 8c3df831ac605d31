import { Play } from "@phosphor-icons/react";
import { useEffect, useState } from "react";
import { useI18n } from "../../i18n/I18nProvider";
import { boundedText } from "../../services/boundedText";
import { resolveUrl } from "../../services/client";
import type { SessionSummary } from "../../services/records";

type ThumbnailProps = Pick<SessionSummary, "thumbnail_url" | "thumbnail_fallback_url" | "thumbnail_kind" | "title">;

export function SessionThumbnail({ thumbnail_url, thumbnail_fallback_url, thumbnail_kind, title }: ThumbnailProps) {
  const { t } = useI18n();
  const primary = thumbnail_url ? resolveUrl(thumbnail_url) : "";
  const fallback = thumbnail_fallback_url ? resolveUrl(thumbnail_fallback_url) : "";
  const [source, setSource] = useState(primary);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    setSource(primary);
    setFailed(false);
  }, [primary, fallback]);

  const onError = () => {
    if (fallback && source !== fallback) setSource(fallback);
    else setFailed(true);
  };

  if (!thumbnail_url || failed) {
    return (
      <div className="library-thumbnail-fallback">
        <Play size={28} weight="fill" aria-hidden="true" />
        <span>{t("ui.previewUnavailable")}</span>
      </div>
    );
  }
  if ((thumbnail_kind ?? "unavailable") === "rendered") {
    return (
      <div className="library-thumbnail-rendered">
        <img src={source} alt={t("ui.renderedPreviewFor", { title: boundedText(title ?? "") || "clip" })} loading="lazy" decoding="async" onError={onError} />
        <span className="library-preview-badge">{t("ui.renderedClip")}</span>
      </div>
    );
  }
  return (
    <div className="library-thumbnail-source">
      <img className="library-thumbnail-source-bg" src={source} alt="" aria-hidden="true" loading="lazy" decoding="async" />
      <img
        className="library-thumbnail-source-image"
        src={source}
        alt={t("ui.sourcePreviewFor", { title: boundedText(title ?? "") || "video" })}
        loading="lazy"
        decoding="async"
        onError={onError}
      />
      <span className="library-preview-badge">{t("ui.sourcePreview")}</span>
    </div>
  );
}
