import { Bookmark, CheckCircle, Plus, Trash } from "@phosphor-icons/react";
import { useState } from "react";
import { Alert } from "../../components/errors/Alert";
import { Badge, Button, Field, Input } from "../../components/ui";
import { useListFocus } from "../../components/ui/listFocus";
import { useI18n } from "../../i18n/I18nProvider";
import { boundedText, SHOWN_LIST_ITEMS } from "../../services/boundedText";
import { isMissing, UNKNOWN } from "../../services/pageReaders";
import { shownOf } from "../../services/readers";
import type { CreatorProfile } from "../../services/creatorProfiles";
import { CollapsibleCard } from "./CollapsibleCard";

export interface CreatorProfilesCardProps {
  profiles: CreatorProfile[];
  activeProfileId: string;
  // A profile save is under way: every action would build on a list that is
  // about to change, so they wait.
  busy: boolean;
  onSaveNew: (name: string) => Promise<void>;
  onApply: (profile: CreatorProfile) => Promise<void>;
  onUpdate: (profile: CreatorProfile) => Promise<void>;
  onRequestDelete: (profile: CreatorProfile) => void;
}

function profileSummary(profile: CreatorProfile): string {
  return [profile.settings.caption_template, profile.settings.reframe_mode]
    .filter((value) => !isMissing(value) && value !== "")
    .map((value) => shownOf(value) ?? UNKNOWN)
    .join(" · ");
}

export function CreatorProfilesCard({ profiles, activeProfileId, busy, onSaveNew, onApply, onUpdate, onRequestDelete }: CreatorProfilesCardProps) {
  const { t } = useI18n();
  const [open, setOpen] = useState(false);
  const [name, setName] = useState("");
  const active = profiles.find((profile) => profile.id === activeProfileId);
  const keepFocus = useListFocus('[data-testid="creator-profile"]');
  const badge = active ? (
    <Badge className="bg-chart-4 text-main-foreground">{boundedText(active.name)}</Badge>
  ) : (
    <Badge>{profiles.length}</Badge>
  );
  return (
    <CollapsibleCard
      title={t("ui.creatorProfiles")}
      meta={<span className="muted">{t("ui.creatorProfilesHint")}</span>}
      leading={<Bookmark size={20} weight="bold" aria-hidden="true" />}
      badge={badge}
      open={open}
      onToggle={() => setOpen((was) => !was)}
      openLabel={t("ui.configure")}
      closeLabel={t("ui.hideConfiguration")}
    >
      <div className="cluster items-end">
        <div className="min-w-[220px] flex-1">
          <Field label={t("ui.profileName")}>
            <Input value={name} placeholder={t("ui.profileNamePlaceholder")} onChange={(event) => setName(event.target.value)} />
          </Field>
        </div>
        <Button
          tone="cyan"
          disabled={busy || name.trim() === ""}
          onClick={() => {
            const trimmed = name.trim();
            setName("");
            void onSaveNew(trimmed);
          }}
        >
          <Plus size={16} weight="bold" aria-hidden="true" />
          {t("ui.saveCurrentAsProfile")}
        </Button>
      </div>
      {profiles.length === 0 ? (
        <Alert tone="info">{t("ui.noCreatorProfiles")}</Alert>
      ) : (
        <div ref={keepFocus} className="status-list">
          {profiles.slice(0, SHOWN_LIST_ITEMS).map((profile) => {
            const isActive = profile.id === activeProfileId;
            return (
              <div key={profile.id} className="rail-item status-row is-soft" data-testid="creator-profile">
                <div className="status-copy">
                  <span className="cluster gap-2">
                    <strong>{boundedText(profile.name)}</strong>
                    {isActive ? <Badge className="bg-chart-4 text-main-foreground">{t("ui.activeProfileLabel")}</Badge> : null}
                  </span>
                  <small className="muted">{profileSummary(profile)}</small>
                </div>
                <div className="cluster gap-2">
                  <Button tone={isActive ? "cyan" : "white"} disabled={busy} onClick={() => void onApply(profile)}>
                    <CheckCircle size={15} weight="bold" aria-hidden="true" />
                    {t("ui.applyProfile")}
                  </Button>
                  <Button tone="white" disabled={busy} onClick={() => void onUpdate(profile)}>
                    {t("ui.updateProfile")}
                  </Button>
                  <Button
                    tone="white"
                    disabled={busy}
                    aria-label={`${t("ui.deleteProfile")} ${boundedText(profile.name)}`}
                    onClick={() => onRequestDelete(profile)}
                  >
                    <Trash size={15} weight="bold" aria-hidden="true" />
                  </Button>
                </div>
              </div>
            );
          })}
        </div>
      )}
    </CollapsibleCard>
  );
}
