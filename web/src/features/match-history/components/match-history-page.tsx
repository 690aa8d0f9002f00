// Recent official matches fetched by the backend from Steam: profile summary, filters,
// paging, CSV export and demo downloads into the library.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useNavigate } from "react-router";
import { FileDown, KeyRound, RefreshCw } from "lucide-react";
import "./match-history-page.css";
import { Button } from "../../../components/ui/button";
import { PageContainer } from "../../../components/ui/page-container";
import { PageHeader } from "../../../components/ui/page-header";
import { apiClient } from "../../../lib/api-client";
import { readMatchList, type MatchList } from "../../../lib/api/match-history";
import { readConfig } from "../../../lib/api/settings";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { CredentialForm, type Credentials } from "./credential-form";
import { MatchRow } from "./match-row";
import { formatApiError, unavailableReason } from "../../../lib/api-error";
import {
  DEFAULT_FILTERS, MAP_CHOICES, MODE_CHOICES, PAGE_SIZE, RESULT_CHOICES, TIME_CHOICES, filterMatches, matchesCsv, pageCount, pageRange, ratingColour, statTone,
  type MatchFilters,
} from "../lib/match-rules";


export function MatchHistoryPage({ t, lang }: { t: TranslateFn; lang: "zh" | "en" }) {
  const navigate = useNavigate();
  const [creds, setCreds] = useState<Credentials | null>(null);
  const [editing, setEditing] = useState(false);
  const [data, setData] = useState<MatchList | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  // The backend's words when match downloads are not offered on this system.
  const [unavailable, setUnavailable] = useState<string | null>(null);
  const [filters, setFilters] = useState<MatchFilters>(DEFAULT_FILTERS);
  const [page, setPage] = useState(1);
  const [downloaded, setDownloaded] = useState<Set<string>>(() => new Set());

  const loadMatches = useCallback(async () => {
    setLoading(true);
    setError("");
    try {
      const { data: answer } = await apiClient.get("match-history/matches");
      setData(readMatchList(answer));
      setEditing(false);
    } catch (e) {
      const reason = unavailableReason(e);
      setUnavailable(reason);
      setError(reason !== null ? (reason ? t("api.notAvailableHereReason", { reason }) : t("api.notAvailableHere")) : formatApiError(e, t, t("match.fetchFail"), { transportMessage: false }));
    } finally {
      setLoading(false);
    }
  }, [t]);

  const loadConfig = useCallback(async () => {
    try {
      const { data: config } = await apiClient.get("config");
      const c = readConfig(config);
      const next: Credentials = {
        steam_api_key: typeof c.steam_api_key === "string" ? c.steam_api_key : "",
        steam_id64: typeof c.steam_id64 === "string" ? c.steam_id64 : "",
        match_mode: c.match_mode === "competitive" ? "competitive" : "premier",
        match_count: c.match_count === 50 || c.match_count === 100 ? c.match_count : 20,
      };
      setCreds(next);
      return next;
    } catch {
      setCreds({ steam_api_key: "", steam_id64: "", match_mode: "premier", match_count: 20 });
      return null;
    }
  }, []);

  useEffect(() => {
    void (async () => {
      const c = await loadConfig();
      if (c && c.steam_api_key && c.steam_id64) await loadMatches();
      else setEditing(true);
    })();
  }, [loadConfig, loadMatches]);

  const now = Date.now();
  const all = data?.matches ?? [];
  const filtered = useMemo(() => filterMatches(all, filters, now), [all, filters, now]);
  const pages = pageCount(filtered.length);
  const current = Math.min(page, pages);
  const shown = filtered.slice((current - 1) * PAGE_SIZE, current * PAGE_SIZE);
  const range = pageRange(current, filtered.length);

  const setFilter = (key: keyof MatchFilters, value: string) => {
    setFilters((f) => ({ ...f, [key]: value }));
    setPage(1);
  };

  const exportCsv = () => {
    const blob = new Blob([matchesCsv(filtered)], { type: "text/csv" });
    const url = URL.createObjectURL(blob);
    const a = document.createElement("a");
    a.href = url;
    a.download = "match_history.csv";
    a.click();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  };

  const player = data?.player;
  const stats = data?.stats_summary ?? {};
  const showForm = editing || !creds?.steam_api_key;
  const fmt = (n: unknown, digits: number) => (typeof n === "number" && Number.isFinite(n) ? n.toFixed(digits) : "—");
  const grade = (n: unknown) => {
    const tone = statTone(n);
    return tone === "good" ? t("match.ratingGood") : tone === "low" ? t("match.ratingLow") : "";
  };

  return (
    <PageContainer>
      <PageHeader
        title={t("nav.matchHistory")}
        subtitle={t("match.pageSubtitle")}
        actions={
          !showForm && (
            <>
              <Button variant="ghost" size="sm" onClick={() => setEditing(true)}>
                <KeyRound size={14} /> {t("match.btnEditCred")}
              </Button>
              <Button variant="secondary" size="sm" disabled={loading} onClick={() => void loadMatches()}>
                <RefreshCw size={14} className={loading ? "spin" : undefined} /> {t("match.btnRefresh")}
              </Button>
            </>
          )
        }
      />
      {creds && showForm && (
        <CredentialForm
          t={t}
          initial={creds}
          onCancel={creds.steam_api_key ? () => setEditing(false) : undefined}
          onSaved={async () => {
            const c = await loadConfig();
            if (c) await loadMatches();
          }}
        />
      )}
      {creds && !showForm && (
        <div className="mh-configured" data-testid="mh-configured">
          <span className="strong">{t("match.credConfigured")}</span>
          <span className="mono">Key: {creds.steam_api_key}</span>
          <span className="mono">{creds.steam_id64}</span>
          <Button variant="ghost" size="sm" disabled={loading || unavailable !== null} onClick={() => void loadMatches()}>
            <RefreshCw size={14} /> {t("match.btnSync")}
          </Button>
        </div>
      )}
      {error && (
        <div className={unavailable !== null ? "mh-error mh-unavailable" : "mh-error"} role={unavailable !== null ? "note" : "alert"} data-testid="mh-error">
          {error}
        </div>
      )}
      {loading && !data && <div className="hint">{t("match.loadingMatches")}</div>}
      {data && (
        <>
          {player && (
            <section className="panel mh-profile" data-testid="mh-profile">
              <div className="mh-avatar">{player.avatar ? <img src={player.avatar} alt="" /> : <span>{(player.name ?? "?").slice(0, 1).toUpperCase()}</span>}</div>
              <div className="mh-player">
                <div className="strong mh-name">{player.name}</div>
                {typeof player.cs_rating === "number" && (
                  <div className="mh-rating" style={{ color: ratingColour(player.cs_rating) }} data-testid="mh-rating">
                    {"CS RATING\u00a0"}
                    {player.cs_rating.toLocaleString(lang === "en" ? "en" : "zh-CN")}
                    {typeof player.cs_rating_delta === "number" && (
                      <span className="mh-delta">
                        {player.cs_rating_delta >= 0 ? "▲" : "▼"}
                        {Math.abs(player.cs_rating_delta)}
                      </span>
                    )}
                  </div>
                )}
                <div className="mono hint">{player.steam_id64}</div>
              </div>
              <div className="mh-tiles">
                <div className="mh-tile">
                  <span className="hint">{t("match.recentMatches", { n: (stats.wins ?? 0) + (stats.losses ?? 0) })}</span>
                  <span className="strong">{t("match.winLoss", { wins: stats.wins ?? 0, losses: stats.losses ?? 0 })}</span>
                </div>
                <div className="mh-tile">
                  <span className="hint">{t("match.avgKd")}</span>
                  <span className={`strong mh-${statTone(stats.avg_kd)}`}>{fmt(stats.avg_kd, 2)}</span>
                  <span className="hint">{grade(stats.avg_kd)}</span>
                </div>
                <div className="mh-tile">
                  <span className="hint">{t("match.headshotPct")}</span>
                  <span className="strong">{typeof stats.headshot_pct === "number" ? `${Math.round(stats.headshot_pct)}%` : "—"}</span>
                </div>
                <div className="mh-tile">
                  <span className="hint">{t("match.avgAdr")}</span>
                  <span className="strong">{fmt(stats.avg_adr, 1)}</span>
                </div>
                <div className="mh-tile">
                  <span className="hint">{t("match.overallRating")}</span>
                  <span className={`strong mh-${statTone(stats.rating)}`}>{fmt(stats.rating, 2)}</span>
                  <span className="hint">{grade(stats.rating)}</span>
                </div>
              </div>
            </section>
          )}
          <div className="query-bar mh-filters">
            <input className="mh-search" value={filters.search} placeholder={t("match.filterSearch")} aria-label={t("match.filterSearch")} onChange={(e) => setFilter("search", e.target.value)} />
            <select aria-label={t("match.filterMap")} value={filters.map} onChange={(e) => setFilter("map", e.target.value)}>
              {MAP_CHOICES.map((m) => (
                <option key={m} value={m}>
                  {m === "all_maps" ? t("match.filterAllMaps") : m.replace(/^de_/, "")}
                </option>
              ))}
            </select>
            <select aria-label={t("match.filterResult")} value={filters.result} onChange={(e) => setFilter("result", e.target.value)} data-testid="mh-filter-result">
              {RESULT_CHOICES.map((r) => (
                <option key={r} value={r}>
                  {t(`match.filterResult.${r}`)}
                </option>
              ))}
            </select>
            <select aria-label={t("match.filterTime")} value={filters.time} onChange={(e) => setFilter("time", e.target.value)}>
              {TIME_CHOICES.map((r) => (
                <option key={r} value={r}>
                  {t(`match.filterTime.${r}`)}
                </option>
              ))}
            </select>
            <select aria-label={t("match.filterMode")} value={filters.mode} onChange={(e) => setFilter("mode", e.target.value)}>
              {MODE_CHOICES.map((r) => (
                <option key={r} value={r}>
                  {r === "all" ? t("match.filterModeAll") : r === "premier" ? t("match.filterModePremier") : t("match.modeCompetitive")}
                </option>
              ))}
            </select>
            <Button variant="secondary" size="sm" onClick={exportCsv} data-testid="mh-export">
              <FileDown size={14} /> {t("match.filterExportCsv")}
            </Button>
          </div>
          <div className="mh-retention hint">
            <span className="strong">{t("match.demoRetentionTitle")}</span> {t("match.demoRetentionBody", { days: 8 })}
          </div>
          {shown.length === 0 ? (
            <div className="empty-state">{t("match.noMatches")}</div>
          ) : (
            <div className="mh-list" data-testid="mh-list">
              {shown.map((m) => (
                <MatchRow
                  key={m.match_id}
                  t={t}
                  match={m}
                  now={now}
                  inLibrary={Boolean(m.demo_in_library) || downloaded.has(m.match_id)}
                  onDownloaded={() => setDownloaded((s) => new Set(s).add(m.match_id))}
                  onOpenLibrary={() => navigate("/library")}
                />
              ))}
            </div>
          )}
          {pages > 1 && (
            <div className="pagination mh-pagination" data-testid="mh-pagination">
              <span className="hint">{t("match.paginationRange", { from: range.from, to: range.to, total: filtered.length })}</span>
              <Button variant="ghost" size="sm" disabled={current <= 1} onClick={() => setPage(current - 1)} aria-label="‹">
                ‹
              </Button>
              {Array.from({ length: pages }, (_, i) => i + 1).map((n) => (
                <Button key={n} variant={n === current ? "primary" : "ghost"} size="sm" onClick={() => setPage(n)} aria-current={n === current ? "page" : undefined}>
                  {n}
                </Button>
              ))}
              <Button variant="ghost" size="sm" disabled={current >= pages} onClick={() => setPage(current + 1)} aria-label="›">
                ›
              </Button>
              <span className="hint">{t("match.paginationPerPage", { n: PAGE_SIZE })}</span>
            </div>
          )}
        </>
      )}
    </PageContainer>
  );
}
