import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { ArrowClockwise } from "@phosphor-icons/react";
import { Badge, Button, Card, Field, Input, Progress, Select, Switch, Textarea, TimecodeInput } from "../../src/components/ui";
import { api } from "../../src/services/client";
import { displayTimecode } from "../../src/services/timecode";
import { applyTheme } from "../../src/services/useConfigState";
import { I18nProvider, useI18n } from "../../src/i18n/I18nProvider";
import "./gallery.css";

const params = new URLSearchParams(location.search);
applyTheme(params.get("theme") ?? "light");

function Gallery() {
  const { t } = useI18n();
  const [health, setHealth] = useState("checking");
  const [theme, setTheme] = useState("light");
  const [on, setOn] = useState(true);
  const [start, setStart] = useState("90.5");
  useEffect(() => {
    api.health().then(
      (answer) => setHealth(`backend: ${(answer as { runtime_kind?: string }).runtime_kind ?? "?"}`),
      (error: Error) => setHealth(error.message),
    );
  }, []);
  return (
    <main className="stack" style={{ padding: 24, maxWidth: 760 }} data-testid="gallery">
      <div className="row">
        <h1>{t("nav.settings")}</h1>
        <Badge data-testid="health">{health}</Badge>
      </div>
      <Card className="stack">
        <div className="row">
          {(["primary", "secondary", "pink", "cyan", "danger", "white"] as const).map((tone) => (
            <Button key={tone} tone={tone}>
              {tone}
            </Button>
          ))}
          <Button tone="white" disabled>
            <ArrowClockwise size={18} weight="bold" /> {t("error.restartBackend")}
          </Button>
        </div>
        <Field label={t("ui.title")} helper={t("ui.leaveEmptyToKeepTheAiTitle")}>
          <Input placeholder={t("ui.customTitleOptional")} />
        </Field>
        <Field label={t("ui.start")}>
          <TimecodeInput value={start} display={displayTimecode} onChange={(e) => setStart(e.target.value)} />
        </Field>
        <Field label={t("settings.theme")}>
          <Select aria-label={t("settings.theme")} value={theme} onChange={(e) => setTheme(e.target.value)} clearable onClear={() => setTheme("")}>
            <option value="system">{t("ui.system")}</option>
            <option value="light">{t("ui.light")}</option>
            <option value="dark">{t("ui.dark")}</option>
            <option value="sakura">Sakura Pink</option>
          </Select>
        </Field>
        <Field label={t("ui.description")}>
          <Textarea defaultValue={t("ui.creatorProfilesHint")} />
        </Field>
        <div className="row">
          <Switch checked={on} onChange={setOn} label={t("ui.autosave")} />
          <Switch checked={false} onChange={() => {}} label={t("ui.gpuAcceleration")} disabled />
          <Badge>{t("common.clipCount", { count: 3 })}</Badge>
        </div>
        <Progress value={0.62} />
      </Card>
    </main>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <I18nProvider>
      <Gallery />
    </I18nProvider>
  </StrictMode>,
);
