// The start page: quick-start steps, the readiness checklist, shortcuts and questions.
import { useCallback, useEffect, useRef, useState } from "react";
import { Link } from "react-router";
import { CheckCircle2, ChevronDown, ChevronRight, MinusCircle, RefreshCw, XCircle } from "lucide-react";
import "./guide-page.css";
import { Button } from "../../../components/ui/button";
import { PageContainer } from "../../../components/ui/page-container";
import { PageHeader } from "../../../components/ui/page-header";
import { settingsApi, type ObsStatus } from "../../../lib/api/settings";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { CHECKLIST, FAQ_COUNT, QUICK_CHECK_POLL_MS, SHORTCUTS, allRequiredReady, cardTone, unavailableStep, type QuickCheck } from "../lib/checklist";

type ObsState = "unknown" | "issues" | "ok";

interface GuidePageProps {
  t: TranslateFn;
  initialQuickCheck: QuickCheck | null;
  obsHasIssues: (status: ObsStatus) => boolean;
}


export function GuidePage({ t, initialQuickCheck, obsHasIssues }: GuidePageProps) {
  const [status, setStatus] = useState<QuickCheck | null>(initialQuickCheck);
  const [loading, setLoading] = useState(true);
  const [refreshing, setRefreshing] = useState(false);
  const [obs, setObs] = useState<ObsState>("unknown");
  const [openFaq, setOpenFaq] = useState<number | null>(null);
  const alive = useRef(true);
  const hasIssues = useRef(obsHasIssues);
  hasIssues.current = obsHasIssues;

  const loadQuickCheck = useCallback(async () => {
    try {
      const next = await settingsApi.getQuickCheck();
      if (alive.current) setStatus(next);
      return next;
    } catch {
      if (alive.current) setStatus(null);
      return null;
    }
  }, []);

  const loadObs = useCallback(async (quick: QuickCheck | null) => {
    if (!quick?.obs_configured) {
      setObs("unknown");
      return;
    }
    try {
      const s = await settingsApi.getObsStatus();
      if (!alive.current) return;
      setObs(!s.obs_connected ? "unknown" : hasIssues.current(s) ? "issues" : "ok");
    } catch {
      if (alive.current) setObs("unknown");
    }
  }, []);

  useEffect(() => {
    alive.current = true;
    void (async () => {
      setLoading(true);
      const quick = await loadQuickCheck();
      if (!alive.current) return;
      setLoading(false);
      await loadObs(quick);
    })();
    const timer = window.setInterval(() => void loadQuickCheck(), QUICK_CHECK_POLL_MS);
    return () => {
      alive.current = false;
      window.clearInterval(timer);
    };
  }, [loadQuickCheck, loadObs]);

  const refresh = async () => {
    setRefreshing(true);
    try {
      await loadObs(await loadQuickCheck());
    } finally {
      if (alive.current) setRefreshing(false);
    }
  };

  // The "go to" sentence holds the link in its {link} placeholder.
  const goTo = t("guide.setupGoTo").split("{link}");

  return (
    <PageContainer>
      <PageHeader title={t("guide.pageTitle")} subtitle={t("guide.pageSubtitle")} />
      <section className="guide-block">
        <h2 className="guide-heading">{t("guide.quickStartTitle")}</h2>
        <ol className="guide-steps">
          {[1, 2, 3, 4].map((n) => (
            <li key={n}>
              <span className="guide-step-number">{n}</span>
              <span>{t(`guide.step${n}`)}</span>
            </li>
          ))}
        </ol>
      </section>

      <section className="guide-block" data-testid="guide-checklist">
        <div className="guide-heading-row">
          <h2 className="guide-heading">{t("guide.checklistTitle")}</h2>
          <Button variant="ghost" size="sm" disabled={refreshing} onClick={() => void refresh()}>
            <RefreshCw size={14} className={refreshing ? "spin" : undefined} /> {t("guide.checklistRefresh")}
          </Button>
        </div>
        {allRequiredReady(status, loading) && (
          <div className="guide-ready" data-testid="guide-ready">
            {t("guide.checklistAllReady")}
          </div>
        )}
        <div className="guide-checklist">
          {CHECKLIST.map((item) => {
            const tone = cardTone(status, loading, item.key, item.required);
            const ok = status?.[item.key] === true;
            const unavailable = loading ? null : unavailableStep(status, item.key);
            return (
              <div key={item.key} className={`guide-check guide-check-${tone}`} data-item={item.key} data-tone={tone}>
                <div className="guide-check-mark">
                  {loading ? <span className="spinner" /> : ok ? <CheckCircle2 size={18} /> : unavailable !== null ? <MinusCircle size={18} /> : <XCircle size={18} />}
                </div>
                <div className="guide-check-body">
                  <div className="guide-check-title">
                    <span className="strong">{t(item.labelKey)}</span>
                    <span className="count-chip">{t(unavailable !== null ? "api.notAvailableHere" : item.required ? "guide.tagRequired" : "guide.tagOptional")}</span>
                  </div>
                  <div className="hint">{t(item.descKey)}</div>
                  {unavailable && (
                    <div className="guide-check-reason" data-testid="guide-unavailable">
                      {unavailable}
                    </div>
                  )}
                  {!loading && status && !ok && unavailable === null && (
                    <div className="guide-check-link">
                      {goTo[0]}
                      <Link to={item.link} className="link">
                        {t("guide.setupSettingsLink")}
                      </Link>
                      {goTo[1]}
                    </div>
                  )}
                  {item.key === "obs_configured" && ok && obs !== "unknown" && (
                    <div className={`guide-obs guide-obs-${obs}`} data-testid="guide-obs-state">
                      {obs === "issues" ? (
                        <>
                          <span className="strong">{t("guide.obsConfigIssues")}</span> <span>{t("guide.obsConfigIssuesDetail")}</span>{" "}
                          <Link to="/settings?tab=video" className="link">
                            {t("guide.obsConfigFix")}
                          </Link>
                        </>
                      ) : (
                        <>
                          <span className="strong">{t("guide.obsConfigOk")}</span> <span>{t("guide.obsConfigOkDetail")}</span>
                        </>
                      )}
                    </div>
                  )}
                </div>
              </div>
            );
          })}
        </div>
      </section>

      <section className="guide-block">
        <h2 className="guide-heading">{t("guide.featureCardsTitle")}</h2>
        <div className="guide-shortcuts">
          {SHORTCUTS.map((s) => (
            <Link key={s.path} to={s.path} className="guide-shortcut">
              <span className="strong">{t(s.key)}</span>
              <span className="hint">{t(`${s.key}Desc`)}</span>
            </Link>
          ))}
        </div>
      </section>

      <section className="guide-block" data-testid="guide-faq">
        <h2 className="guide-heading">{t("guide.faqTitle")}</h2>
        <div className="guide-faq">
          {Array.from({ length: FAQ_COUNT }, (_, i) => i + 1).map((n) => (
            <div key={n} className="guide-faq-item">
              <button type="button" className="guide-faq-q" aria-expanded={openFaq === n} onClick={() => setOpenFaq((o) => (o === n ? null : n))}>
                {openFaq === n ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
                {t(`guide.faq${n}q`)}
              </button>
              {openFaq === n && <div className="guide-faq-a">{t(`guide.faq${n}a`)}</div>}
            </div>
          ))}
        </div>
      </section>
    </PageContainer>
  );
}
