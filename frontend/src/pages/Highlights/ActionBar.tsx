import { Scissors } from "@phosphor-icons/react";
import type { ReactNode } from "react";
import { Badge, Button, Card, Field, Select, Switch } from "../../components/ui";
import { useI18n } from "../../i18n/I18nProvider";
import { boundedText, SHOWN_LIST_ITEMS } from "../../services/boundedText";
import type { CreatorProfile } from "../../services/creatorProfiles";
import type { HookMode } from "./renderRequest";

export interface ActionBarProps {
  framing?: ReactNode;
  profiles: CreatorProfile[];
  activeProfile: string;
  onProfile: (id: string) => void;
  captionsPossible: boolean;
  addCaptions: boolean;
  onCaptions: (on: boolean) => void;
  hookMode: HookMode;
  onHookMode: (mode: string) => void;
  canProcess: boolean;
  onProcess: () => void;
}

export function ActionBar(props: ActionBarProps) {
  const { t } = useI18n();
  return (
    <Card className="sticky-actions render-choice-bar">
      {props.framing}
      <div className="render-choice-actions">
        <div className="cluster">
          {props.profiles.length > 0 && (
            <Field label={t("ui.channelProfile")}>
              <Select aria-label={t("ui.channelProfile")} value={props.activeProfile} onChange={(event) => props.onProfile(event.target.value)}>
                <option value="">{t("ui.customSettings")}</option>
                {props.profiles.slice(0, SHOWN_LIST_ITEMS).map((profile) => (
                  <option key={profile.id} value={profile.id}>
                    {boundedText(profile.name)}
                  </option>
                ))}
              </Select>
            </Field>
          )}
          {props.captionsPossible ? (
            <Switch checked={props.addCaptions} onChange={props.onCaptions} label={t("ui.captions")} />
          ) : (
            <Badge>{t("ui.captionsUnavailable")}</Badge>
          )}
          <Field label={t("ui.hook")}>
            <Select aria-label={t("ui.hook")} value={props.hookMode} onChange={(event) => props.onHookMode(event.target.value)}>
              <option value="off">{t("ui.off")}</option>
              <option value="visual">{t("ui.textOnly")}</option>
              <option value="voice">{t("ui.textVoice")}</option>
            </Select>
          </Field>
        </div>
        <Button disabled={!props.canProcess} onClick={props.onProcess}>
          <Scissors size={20} weight="bold" aria-hidden="true" /> {t("ui.processSelected")}
        </Button>
      </div>
    </Card>
  );
}
