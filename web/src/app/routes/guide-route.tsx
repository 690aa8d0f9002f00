import { GuidePage } from "../../features/guide/components/guide-page";
import { obsStatusHasIssues } from "../../features/settings/lib/obs/calibration";
import { useT } from "../../lib/i18n/use-t";
import { useAppShell } from "../app-shell-context";

export default function GuideRoute() {
  const shell = useAppShell();
  const t = useT();
  return <GuidePage t={t} initialQuickCheck={shell.initialQuickCheckStatus} obsHasIssues={obsStatusHasIssues} />;
}
