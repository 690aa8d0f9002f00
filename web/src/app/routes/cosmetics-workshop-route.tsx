import { CosmeticsWorkshopPage } from "../../features/cosmetics-workshop/components/cosmetics-workshop-page";
import { WorkshopBackground } from "../../features/workshop-background/components/workshop-background";
import { useLocaleStore } from "../../lib/i18n/locale-store";
import { useT } from "../../lib/i18n/use-t";

export default function CosmeticsWorkshopRoute() {
  const t = useT();
  const locale = useLocaleStore((s) => s.effectiveLocale);
  return <CosmeticsWorkshopPage t={t} locale={locale} background={<WorkshopBackground locale={locale} onWorkshopPage />} />;
}
