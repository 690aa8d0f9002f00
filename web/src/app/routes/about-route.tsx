import { AboutPage } from "../../features/about/components/about-page";
import { desktopBridge } from "../../lib/desktop-bridge";
import { useLocaleStore } from "../../lib/i18n/locale-store";
import { useT } from "../../lib/i18n/use-t";
import { useAppShell } from "../app-shell-context";

export default function AboutRoute() {
  const shell = useAppShell();
  const t = useT();
  const lang = useLocaleStore((s) => s.effectiveLocale);
  return <AboutPage t={t} lang={lang} bridge={desktopBridge} fetchUpdateInfo={shell.fetchUpdateInfo} />;
}
