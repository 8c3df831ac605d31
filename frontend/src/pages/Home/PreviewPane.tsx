import { SlidersHorizontal } from "@phosphor-icons/react";
import type { RefObject } from "react";
import { Badge } from "../../components/ui/Badge";
import { useI18n } from "../../i18n/I18nProvider";
import { boundedText } from "../../services/boundedText";
import { formatPlayerTime } from "../../services/youtubeIframe";
import type { HomeMode } from "./homeRules";

export interface PreviewPaneProps {
  mode: HomeMode;
  videoId: string | null;
  siteAddress: boolean;
  ready: boolean;
  submitting: boolean;
  duration: number;
  subtitleLang: string;
  clipCount: number;
  momentCount: number;
  selectedTime: string;
  container: RefObject<HTMLDivElement | null>;
}

export function PreviewPane(props: PreviewPaneProps) {
  const { t } = useI18n();
  const { mode, videoId, siteAddress, ready, submitting, duration } = props;
  const gaming = mode === "gaming_compilation";
  const status = submitting
    ? t({ ai: "home.aiAnalyzing", manual: "home.manualSetup", gaming_compilation: "home.renderingMoments" }[mode])
    : ready
      ? t("ui.ready")
      : siteAddress
        ? t("home.setupRequired")
        : t("ui.waitingForUrl");

  return (
    <div className="home-preview-pane">
      <div className="flex flex-wrap items-start justify-between gap-2">
        <div>
          <h2 className="font-heading text-lg">{t("ui.previewBoard")}</h2>
          <p className="muted">{t("ui.prepareTheSourceBeforeChoosingMoments")}</p>
        </div>
        <Badge>
          <span className="activity-dot" aria-hidden="true" />
          {status}
        </Badge>
      </div>
      <div className="preview-frame preview-hero">
        <div className="preview-stage">
          {videoId ? (
            <div className="preview-thumbnail preview-loaded">
              <div ref={props.container} className="youtube-preview" role="region" aria-label={t("ui.youtubeSourcePreview")} />
            </div>
          ) : submitting ? (
            <div className="preview-skeleton grid" aria-hidden="true">
              <span className="skeleton h-6 w-3/4" />
              <span className="skeleton h-6 w-full" />
              <span className="skeleton h-6 w-1/2" />
            </div>
          ) : (
            <div className="preview-thumbnail preview-empty">
              <div className="empty-state">
                <SlidersHorizontal size={32} weight="bold" aria-hidden="true" />
                <strong className="font-heading">{t("ui.mediaPreview")}</strong>
                <p>{t("ui.pasteAYoutubeUrlToPreviewThe")}</p>
              </div>
            </div>
          )}
        </div>
      </div>
      <dl className="metadata-list" aria-label={t("home.metadataPreview")}>
        <div>
          <dt>{t("ui.duration")}</dt>
          <dd>{duration > 0 ? formatPlayerTime(duration) : t("ui.waitingForPlayer")}</dd>
        </div>
        <div>
          <dt>{t("ui.title")}</dt>
          <dd>{t("ui.notLoaded")}</dd>
        </div>
        <div>
          <dt>{t("ui.channelMetadata")}</dt>
          <dd>{t("ui.availableAfterAnalysis")}</dd>
        </div>
        {gaming ? null : (
          <div>
            <dt>{t("ui.subtitleLanguage")}</dt>
            <dd>{boundedText(props.subtitleLang).toUpperCase()}</dd>
          </div>
        )}
        <div>
          <dt>{t("ui.output")}</dt>
          <dd>
            {gaming
              ? t("home.outputCompilation", { count: props.momentCount, total: props.selectedTime })
              : t("common.clipCount", { count: props.clipCount })}
          </dd>
        </div>
      </dl>
    </div>
  );
}
