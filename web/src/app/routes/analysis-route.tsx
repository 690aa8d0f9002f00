import { lazy } from "react";
import { AnalysisWorkspacePage, type CosmeticsSlot } from "../../features/analysis/components/analysis-workspace-page";
import { WorkshopBackground } from "../../features/workshop-background/components/workshop-background";
import { useLocaleStore } from "../../lib/i18n/locale-store";
import { useAppShell } from "../app-shell-context";

const CosmeticsView = lazy(() => import("../../features/demo-cosmetics/components/cosmetics-view"));
const cosmeticsView = (slot: CosmeticsSlot) => <CosmeticsView {...slot} />;

export default function AnalysisRoute() {
  const shell = useAppShell();
  const locale = useLocaleStore((s) => s.effectiveLocale);
  return <AnalysisWorkspacePage workflow={shell} background={<WorkshopBackground locale={locale} />} cosmeticsView={cosmeticsView} />;
}
