// Version, update check and project information.
import { useEffect, useRef, useState } from "react";
import { ExternalLink, RefreshCw } from "lucide-react";
import "./about-page.css";
import { Button } from "../../../components/ui/button";
import { PageContainer } from "../../../components/ui/page-container";
import { apiClient } from "../../../lib/api-client";
import { readConfig } from "../../../lib/api/settings";
import { APP_VERSION } from "../../../lib/boot-env";
import type { DesktopBridge } from "../../../lib/desktop-bridge";
import type { TranslateFn } from "../../../lib/i18n/translate";

// The project's release page is a build setting (VITE_VANTORA_RELEASES_URL when the interface is
// built); a build without one has no page to open and says so.
export const RELEASES_URL: string = String(import.meta.env.VITE_VANTORA_RELEASES_URL ?? "").trim();
export const UPDATE_BUTTON_LOCK_MS = 900;

// The last update check in the interface language; a value that is no date reads as stored.
export function lastCheckText(value: unknown, lang: "zh" | "en"): string | null {
  if (value === undefined || value === null || value === "") return null;
  const date = new Date(value as string);
  if (Number.isNaN(date.getTime())) return String(value);
  return new Intl.DateTimeFormat(lang === "en" ? "en" : "zh-CN", { dateStyle: "medium", timeStyle: "short" }).format(date);
}

interface AboutPageProps {
  t: TranslateFn;
  lang: "zh" | "en";
  bridge: DesktopBridge | null;
  fetchUpdateInfo: (options?: { manual?: boolean }) => Promise<void>;
}

export function AboutPage({ t, lang, bridge, fetchUpdateInfo }: AboutPageProps) {
  const [lastCheck, setLastCheck] = useState<unknown>(null);
  const [locked, setLocked] = useState(false);
  const timer = useRef<number | undefined>(undefined);

  useEffect(() => {
    apiClient.get("config").then(
      ({ data }) => setLastCheck(readConfig(data).last_update_check_at ?? null),
      () => undefined,
    );
    return () => window.clearTimeout(timer.current);
  }, []);

  const check = () => {
    if (locked) return;
    setLocked(true);
    timer.current = window.setTimeout(() => setLocked(false), UPDATE_BUTTON_LOCK_MS);
    void fetchUpdateInfo({ manual: true }).catch(() => undefined);
  };

  const [openFailed, setOpenFailed] = useState(false);
  const openReleases = () => {
    if (!RELEASES_URL) return;
    setOpenFailed(false);
    if (bridge)
      bridge.openExternal(RELEASES_URL).catch((e) => {
        console.warn("Opening the release page failed", e);
        setOpenFailed(true);
      });
    else window.open(RELEASES_URL, "_blank", "noopener,noreferrer");
  };
  const releasesNote = !RELEASES_URL ? t("about.releasesNotConfigured") : openFailed ? t("about.releasesOpenFailed", { url: RELEASES_URL }) : "";

  const last = lastCheckText(lastCheck, lang);
  return (
    <PageContainer>
      <header className="about-header">
        <img src="/cs2-quorvis-logo-new.png" width={72} height={72} alt="" draggable={false} />
        <div>
          <h1 className="page-title">CS2 Vantora</h1>
          <div className="about-version mono">v{APP_VERSION}</div>
          <p className="about-tagline">{t("about.tagline")}</p>
          <p className="hint">{t("about.intro")}</p>
        </div>
        <div className="toolbar about-actions">
          <Button onClick={check} disabled={locked} data-testid="about-check-update">
            <RefreshCw size={14} /> {t("about.checkUpdate")}
          </Button>
          <Button variant="secondary" onClick={openReleases} disabled={!RELEASES_URL} title={releasesNote || RELEASES_URL}>
            <ExternalLink size={14} /> {t("about.releasesOpen")}
          </Button>
        </div>
      </header>
      <div className="about-grid">
        <section className="panel">
          <h2 className="panel-title">{t("about.versionLabel")}</h2>
          <p className="hint">{t("about.versionHint")}</p>
          <p data-testid="about-last-check">{last === null ? t("about.neverChecked") : t("about.lastCheck", { time: last })}</p>
          <p className="hint">{t("about.updateHint")}</p>
        </section>
        <section className="panel">
          <h2 className="panel-title">{t("about.releasesTitle")}</h2>
          <p className="hint">{t("about.releasesDesc")}</p>
          <Button variant="secondary" size="sm" onClick={openReleases} disabled={!RELEASES_URL}>
            <ExternalLink size={14} /> {t("about.releasesOpen")}
          </Button>
          {releasesNote && (
            <p className="hint" role="note" data-testid="about-releases-note">
              {releasesNote}
            </p>
          )}
        </section>
        <section className="panel">
          <h2 className="panel-title">{t("about.techTitle")}</h2>
          <p className="hint">{t("about.techBody")}</p>
        </section>
        <section className="panel">
          <h2 className="panel-title">{t("about.thanksTitle")}</h2>
          <p className="hint">{t("about.thanksBody")}</p>
        </section>
      </div>
    </PageContainer>
  );
}
