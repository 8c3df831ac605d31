import { useI18n } from "../../i18n/I18nProvider";
import { useChecking } from "../../services/outcomeChecks";
import { Button } from "../ui/Button";
import { Alert } from "./Alert";

// Where a save's error would show: while its lost answer is being checked,
// it says so and offers to read now (outcomeChecks.ts).
export function CheckingNotice({ commandKey }: { commandKey: string }) {
  const { t } = useI18n();
  const { checking, checkNow } = useChecking(commandKey);
  if (!checking) return null;
  return (
    <Alert tone="info" className="checking-notice">
      <div className="checking-notice-body">
        <span>{t("ui.saveChecking")}</span>
        <Button tone="white" onClick={checkNow}>
          {t("ui.checkNow")}
        </Button>
      </div>
    </Alert>
  );
}
