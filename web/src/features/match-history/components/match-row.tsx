import { useState } from "react";
import { Button } from "../../../components/ui/button";
import { apiClient } from "../../../lib/api-client";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { demoFileName, expiryRemaining, playedAtText, resultColour, roundCells, statTone, type HistoryMatch } from "../lib/match-rules";
import { formatApiError } from "../../../lib/api-error";

interface Props {
  t: TranslateFn;
  match: HistoryMatch;
  now: number;
  inLibrary: boolean;
  onDownloaded: () => void;
  onOpenLibrary: () => void;
}

export function MatchRow({ t, match: m, now, inLibrary, onDownloaded, onOpenLibrary }: Props) {
  const [downloading, setDownloading] = useState(false);
  const [error, setError] = useState("");
  const result = m.result === "win" || m.result === "loss" ? m.result : "tie";
  const mode = m.mode === "premier" ? t("match.filterModePremier") : m.mode === "competitive" ? t("match.modeCompetitive") : m.mode ?? "";
  const minutes = typeof m.duration_sec === "number" && m.duration_sec > 0 ? Math.floor(m.duration_sec / 60) : null;
  const remaining = expiryRemaining(m.demo_expires_at, now);

  const download = async () => {
    setDownloading(true);
    setError("");
    try {
      await apiClient.post("match-history/download", { demo_url: m.demo_url, match_id: m.match_id, filename: demoFileName(m.match_id) });
      onDownloaded();
    } catch (e) {
      setError(formatApiError(e, t, t("match.demoDownloadFail")));
    } finally {
      setDownloading(false);
    }
  };

  let demo;
  if (m.demo_expired) {
    demo = (
      <>
        <Button variant="secondary" size="sm" disabled>
          {t("match.demoExpired")}
        </Button>
        <span className="hint">{t("match.demoExpiredHint")}</span>
      </>
    );
  } else if (inLibrary) {
    demo = (
      <>
        <Button variant="secondary" size="sm" onClick={onOpenLibrary}>
          {t("match.demoInLibrary")}
        </Button>
        <span className="hint">{t("match.demoInLibraryHint")}</span>
      </>
    );
  } else {
    demo = (
      <>
        <Button size="sm" disabled={downloading} onClick={() => void download()} data-testid="mh-download">
          {t(downloading ? "match.demoDownloading" : "match.demoDownload")}
        </Button>
        <span className="hint">{remaining ? t("match.demoExpiryRemaining", remaining) : m.demo_expires_at ? t("match.demoExpired") : ""}</span>
      </>
    );
  }

  return (
    <div className="mh-row" data-testid="mh-row" data-match={m.match_id} data-result={result}>
      <div className="mh-bar" style={{ background: resultColour(m.result) }} />
      <div className="mh-cell mh-result" style={{ color: resultColour(m.result) }}>
        {t(`match.result.${result}`)}
      </div>
      <div className="mh-cell mh-map">
        <span className="strong">{(m.map ?? "").replace(/^de_/, "")}</span>
        <span className="hint">{mode}</span>
      </div>
      <div className="mh-cell mh-score mono">
        {m.score_own ?? "?"}:{m.score_opp ?? "?"}
        {minutes !== null && <span className="hint">{t("match.duration", { m: minutes })}</span>}
      </div>
      <div className="mh-cell hint mono">{playedAtText(m.played_at)}</div>
      <div className="mh-rounds" aria-hidden="true">
        {roundCells(m.rounds).map((c, i) => (
          <span key={i} className={`mh-round mh-round-${c}`} />
        ))}
      </div>
      <div className="mh-cell mono">
        {m.kills ?? 0}–{m.deaths ?? 0}–{m.assists ?? 0}
      </div>
      <div className="mh-cell mono">{typeof m.headshot_pct === "number" ? `${Math.round(m.headshot_pct)}%` : "—"}</div>
      <div className="mh-cell mono">{typeof m.adr === "number" ? m.adr.toFixed(0) : "—"}</div>
      <div className="mh-cell mono">{m.mvp_count ?? 0}</div>
      <div className={`mh-cell mono strong mh-${statTone(m.rating)}`}>{typeof m.rating === "number" ? m.rating.toFixed(2) : "—"}</div>
      <div className="mh-badges">
        {(m.ace_count ?? 0) > 0 && <span className="count-chip">{t("match.badgeAce", { n: m.ace_count })}</span>}
        {(m.mvp_count ?? 0) >= 4 && <span className="count-chip">{t("match.badgeMvp", { n: m.mvp_count })}</span>}
      </div>
      <div className="mh-demo">
        {demo}
        {error && <span className="text-error">{error}</span>}
      </div>
    </div>
  );
}
