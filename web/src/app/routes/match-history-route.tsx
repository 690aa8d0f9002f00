import { MatchHistoryPage } from "../../features/match-history/components/match-history-page";
import { useLocaleStore } from "../../lib/i18n/locale-store";
import { useT } from "../../lib/i18n/use-t";

export default function MatchHistoryRoute() {
  const t = useT();
  const lang = useLocaleStore((s) => s.effectiveLocale);
  return <MatchHistoryPage t={t} lang={lang} />;
}
