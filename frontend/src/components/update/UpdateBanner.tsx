import { Rocket, X } from "@phosphor-icons/react";
import { useEffect, useState } from "react";
import { readStored, writeStored } from "../../app/storage";
import { useI18n } from "../../i18n/I18nProvider";
import { api, withRetry } from "../../services/client";
import { bannerOffer } from "./bannerOffer";

export const IGNORED_UPDATE_KEY = "quorvel.ignoredUpdateVersion";

export interface UpdateBannerProps {
  onOpenSettings: () => void;
  collapsed?: boolean;
}

export function UpdateBanner({ onOpenSettings, collapsed = false }: UpdateBannerProps) {
  const { t } = useI18n();
  const [update, setUpdate] = useState<unknown>(null);

  useEffect(() => {
    let alive = true;
    withRetry(() => api.updateState()).then(
      (answer) => {
        if (alive) setUpdate(answer);
      },
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);

  const offer = bannerOffer(update, readStored(IGNORED_UPDATE_KEY));
  if (!offer) return null;

  const { target } = offer;
  const title = t(offer.ready ? "ui.updateBannerReadyTitle" : "ui.updateBannerTitle", { version: target });
  const body = t("ui.updateBannerBody", { current: offer.current });
  const ignoreLabel = t("ui.updateBannerIgnore");

  const ignore = () => {
    writeStored(IGNORED_UPDATE_KEY, target);
    setUpdate(null);
  };

  return (
    <div className="update-banner" role="status" aria-live="polite">
      <button
        type="button"
        className="update-banner-main"
        aria-label={`${title}. ${body}`}
        title={collapsed ? `${title} - ${body}` : undefined}
        onClick={onOpenSettings}
      >
        <Rocket size={20} weight="bold" aria-hidden="true" />
        <span className="update-banner-dot" aria-hidden="true" />
        <span className="update-banner-copy">
          <strong>{title}</strong>
          <small>{body}</small>
        </span>
      </button>
      <button
        type="button"
        className="update-banner-ignore"
        aria-label={ignoreLabel}
        title={collapsed ? ignoreLabel : undefined}
        onClick={ignore}
      >
        <X size={14} weight="bold" aria-hidden="true" />
        <span className="update-banner-ignore-label">{ignoreLabel}</span>
      </button>
    </div>
  );
}
