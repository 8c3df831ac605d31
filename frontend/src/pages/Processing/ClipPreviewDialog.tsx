import { X } from "@phosphor-icons/react";
import { useEffect, useRef } from "react";
import { Button, ModalBackdrop } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import type { Preview } from "./jobView";

// Lets go of the file: a paused element keeps its source open otherwise,
// which blocks deleting or replacing the clip on Windows.
export function releaseVideo(video: HTMLVideoElement | null) {
  if (!video) return;
  try {
    video.pause();
    video.removeAttribute("src");
    video.load();
  } catch {
    // Already gone.
  }
}

export function ClipPreviewDialog({ preview, onClose }: { preview: Preview; onClose: () => void }) {
  const { t } = useI18n();
  const video = useRef<HTMLVideoElement>(null);

  useEffect(() => {
    const element = video.current;
    return () => releaseVideo(element);
  }, [preview.src]);

  const onError = () => {
    const element = video.current;
    if (!element || !preview.fallback || element.getAttribute("src") === preview.fallback) return;
    element.src = preview.fallback;
    element.load();
  };

  return (
    <ModalBackdrop className="processing-preview-overlay" label={preview.title} onClose={onClose}>
      <div className="processing-preview-dialog">
        <div className="row justify-between">
          <h3 className="clip-card-title">{preview.title}</h3>
          <Button tone="white" aria-label={t("ui.closePreview")} onClick={onClose}>
            <X size={16} weight="bold" aria-hidden="true" /> {t("ui.closePreview")}
          </Button>
        </div>
        <video
          key={preview.src}
          ref={video}
          className="processing-inline-video"
          src={preview.src}
          controls
          autoPlay
          playsInline
          onError={onError}
        />
      </div>
    </ModalBackdrop>
  );
}
