import { SettingsPage } from "../../features/settings/components/settings-page";
import { fileSizeText } from "../../lib/number-texts";
import { SKYBOX_RESET_EVENT } from "../../features/app-config/hooks/use-shared-config";
import { useWorkshopBackground } from "../../features/workshop-background/lib/use-workshop-background";
import { WORKSHOP_BACKGROUNDS, readWorkshopBackground, setWorkshopBackground } from "../../features/workshop-background/lib/workshop-backgrounds";
import { desktopBridge } from "../../lib/desktop-bridge";
import { useLocaleStore } from "../../lib/i18n/locale-store";
import { useT } from "../../lib/i18n/use-t";
import { useAppShell } from "../app-shell-context";
import { EmbeddedRecordingPage } from "../components/embedded-recording-page";

export default function SettingsRoute() {
  const shell = useAppShell();
  const t = useT();
  const setLocale = useLocaleStore((s) => s.setLocale);
  const hydrate = useLocaleStore((s) => s.hydrate);
  const background = useWorkshopBackground();
  return (
    <SettingsPage
      t={t}
      bridge={desktopBridge}
      setLocale={setLocale}
      hydrateLocale={(v) => void hydrate(v)}
      formatSize={fileSizeText}
      playerConfig={shell}
      unavailable={shell.initialQuickCheckStatus?.unavailable}
      backgrounds={WORKSHOP_BACKGROUNDS}
      background={background}
      setBackground={(value) => {
        setWorkshopBackground(value);
        if (readWorkshopBackground() !== value) throw new Error("background not stored");
      }}
      notifySkyboxReset={() => window.dispatchEvent(new Event(SKYBOX_RESET_EVENT))}
      renderRecordingPage={(embedded) => <EmbeddedRecordingPage {...embedded} />}
    />
  );
}
