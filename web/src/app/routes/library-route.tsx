import { DemoLibraryPage } from "../../features/demo-library/components/demo-library-page";
import { WorkshopBackground } from "../../features/workshop-background/components/workshop-background";
import { desktopBridge } from "../../lib/desktop-bridge";
import { useLocaleStore } from "../../lib/i18n/locale-store";
import { useAppShell } from "../app-shell-context";

export default function LibraryRoute() {
  const shell = useAppShell();
  const locale = useLocaleStore((s) => s.effectiveLocale);
  return (
    <DemoLibraryPage
      library={shell}
      upload={shell.handleUpload}
      config={shell}
      setProgressText={shell.setProgressText}
      bridge={desktopBridge}
      background={<WorkshopBackground locale={locale} />}
      playDemo={shell.requestPlayDemo}
    />
  );
}
