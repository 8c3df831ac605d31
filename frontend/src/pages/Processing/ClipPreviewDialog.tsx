import { X } from "@phosphor-icons/react";
import { useCallback, useRef } from "react";
import { Button } from "../../components/ui";
import { Modal } from "../../components/ui/Modal";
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
  const video = useRef<HTMLVideoElement | null>(null);
  // The element comes and goes with its source (and with the modal, which
  // draws it a moment after it mounts): each one lets go of its file as it goes.
  const holdVideo = useCallback((element: HTMLVideoElement | null) => {
    video.current = element;
    return () => releaseVideo(element);
  }, []);

  const onError = () => {
    const element = video.current;
    if (!element || !preview.fallback || element.getAttribute("src") === preview.fallback) return;
    element.src = preview.fallback;
    element.load();
  };

  return (
    <Modal overlayClassName="processing-preview-overlay" className="processing-preview-dialog" label={preview.title} onClose={onClose}>
      <div className="row justify-between">
        <h3 className="clip-card-title">{preview.title}</h3>
        <Button tone="white" aria-label={t("ui.closePreview")} onClick={onClose}>
          <X size={16} weight="bold" aria-hidden="true" /> {t("ui.closePreview")}
        </Button>
      </div>
      <video
        key={preview.src}
        ref={holdVideo}
        className="processing-inline-video"
        src={preview.src}
        controls
        autoPlay
        playsInline
        onError={onError}
      />
    </Modal>
  );
}
