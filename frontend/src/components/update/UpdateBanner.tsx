import { Rocket, X } from "@phosphor-icons/react";
import { useEffect, useState } from "react";
import { readStored, writeStored } from "../../app/storage";
import { useI18n } from "../../i18n/I18nProvider";
import { api, checked, READ_TIMEOUT_MS, withRetry } from "../../services/client";
import { loadOnce } from "../../services/loadOnce";
import { bannerOffer } from "./bannerOffer";
import { readUpdateState } from "./readUpdateState";

export const IGNORED_UPDATE_KEY = "quorvel.ignoredUpdateVersion";
// Room for the start's minute of tries and one read's own bound; a read that
// takes longer hangs.
const BANNER_READ_TIMEOUT_MS = 60_000 + READ_TIMEOUT_MS;

export interface UpdateBannerProps {
  onOpenSettings: () => void;
  collapsed?: boolean;
}

export function UpdateBanner({ onOpenSettings, collapsed = false }: UpdateBannerProps) {
  const { t } = useI18n();
  const [update, setUpdate] = useState<unknown>(null);

  // A backend still starting gets its minute of tries; after that the state
  // is asked again until it comes, so an offer is not lost to a failed read.
  useEffect(() => {
    let first = true;
    return loadOnce(
      async (signal) => {
        const ask = () => {
          if (signal.aborted) throw new Error("given up");
          return api.updateState({ signal });
        };
        const starting = first;
        first = false;
        const answer = starting ? await withRetry(ask) : await ask();
        checked(readUpdateState(answer));
        return answer;
      },
      setUpdate,
      { timeoutMs: BANNER_READ_TIMEOUT_MS },
    );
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
