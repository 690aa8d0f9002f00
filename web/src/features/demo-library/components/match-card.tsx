import { useRef, useState } from "react";
import { FolderSearch, MessageSquare, Play, Trash2 } from "lucide-react";
import { Button } from "../../../components/ui/button";
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { Theme } from "../../../lib/theme-store";
import { mapPictureName, mapPictureUrl, multiKillCounts, playerSide, shortMapName, statusBadge, isExpectedPlayer, unreadableReason, UNKNOWN_MAP_PICTURE } from "../lib/display-rules";
import { ENDS_EARLY, readWarnings, warningText } from "../../../lib/analysis-warnings";
import { sourceLogo } from "../lib/source-logos";
import { demoLengthText } from "../../../lib/number-texts";
import type { LibraryItem, LibraryPlayer } from "../types";

export interface CardActions {
  onLoad: () => void;
  onToggleSelect: () => void;
  onSaveRemark: (remark: string) => Promise<void>;
  onLocate: () => void;
  onDelete: () => void;
  onPlay?: () => void;
}

interface CardProps {
  item: LibraryItem;
  view: "grid" | "list";
  selected: boolean;
  loadingThis: boolean;
  loadDisabled: boolean;
  expected: string[];
  theme: Theme;
  t: TranslateFn;
  actions: CardActions;
}

function analysedSet(item: LibraryItem): Set<string> {
  const set = new Set<string>();
  const players = item.result?.players;
  if (players && typeof players === "object") Object.keys(players).forEach((k) => set.add(k.toLowerCase()));
  (item.analyzed_targets ?? []).forEach((p) => set.add(String(p).toLowerCase()));
  if (item.primary_target) set.add(item.primary_target.toLowerCase());
  return set;
}

function sidePlayers(players: LibraryPlayer[] | undefined, side: "t" | "ct"): LibraryPlayer[] {
  return (players ?? []).filter((p) => playerSide(p) === side).slice(0, 5);
}

function PlayerList({ players, expected, analysed }: { players: LibraryPlayer[]; expected: string[]; analysed: Set<string> }) {
  return (
    <ul className="card-players">
      {players.map((p, i) => {
        const name = p.name ?? "";
        const isAnalysed = analysed.has(name.toLowerCase()) || (p.player_key ? analysed.has(p.player_key.toLowerCase()) : false);
        return (
          <li key={`${name}-${i}`} className={`${isExpectedPlayer(name, expected) && expected.length ? "player-expected" : ""} ${isAnalysed ? "player-analysed" : ""}`}>
            {name}
          </li>
        );
      })}
    </ul>
  );
}

function twoDigitDate(value: string | null | undefined): string {
  if (!value) return "--";
  const d = new Date(value);
  if (Number.isNaN(d.getTime())) return "--";
  const p = (n: number) => String(n).padStart(2, "0");
  return `${p(d.getFullYear() % 100)}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}

export function MatchCard({ item, view, selected, loadingThis, loadDisabled, expected, theme, t, actions }: CardProps) {
  const [remarkOpen, setRemarkOpen] = useState(false);
  const [remark, setRemark] = useState(item.remark ?? "");
  const remarkButton = useRef<HTMLButtonElement>(null);
  // The remark editor opens with the focus in its field and gives it back to its button.
  const toggleRemark = () => {
    if (!remarkOpen) setRemark(item.remark ?? "");
    setRemarkOpen(!remarkOpen);
  };
  const closeRemark = () => {
    setRemarkOpen(false);
    remarkButton.current?.focus();
  };
  const badge = statusBadge(item);
  const unreadable = unreadableReason(item);
  const map = mapPictureName(item);
  const mapLabel = map === "unknown" ? "?" : shortMapName(map);
  const logo = sourceLogo(item.source, theme);
  const analysed = analysedSet(item);
  const { four, five } = multiKillCounts(item);
  const label = item.display_name || item.filename || `#${item.id}`;
  const early = readWarnings(item.analysis_index?.warnings ?? item.result?.analysis_workspace?.warnings).find((w) => w.code === ENDS_EARLY);
  const stop = (e: { stopPropagation: () => void }) => e.stopPropagation();

  const load = () => {
    if (loadingThis || loadDisabled || unreadable) return;
    actions.onLoad();
  };

  return (
    <article
      className={`match-card match-card-${view} ${selected ? "match-selected" : ""}`}
      data-testid="match-card"
      data-demo-id={item.id}
      onClick={load}
    >
      <label className="card-check" onClick={stop}>
        <input type="checkbox" checked={selected} onChange={actions.onToggleSelect} aria-label={label} />
      </label>
      <div className="card-map">
        <img
          src={mapPictureUrl(map)}
          alt=""
          loading="lazy"
          onError={(e) => {
            const img = e.currentTarget;
            if (!img.src.endsWith(UNKNOWN_MAP_PICTURE)) img.src = UNKNOWN_MAP_PICTURE;
          }}
        />
        <span className="card-map-name">{mapLabel}</span>
        {view === "list" && <span className="card-map-short">{mapLabel.slice(0, 3).toUpperCase()}</span>}
      </div>
      <div className="card-body">
        <div className="card-title" title={item.path}>{label}</div>
        <div className="card-score">
          <span className="team team-a">{item.team_a_name || t("match.teamA")}</span>
          <span className="score mono">
            {item.team_a_score ?? 0} : {item.team_b_score ?? 0}
          </span>
          <span className="team team-b">{item.team_b_name || t("match.teamB")}</span>
        </div>
        {view === "grid" && (
          <div className="card-sides">
            <PlayerList players={sidePlayers(item.players, "t")} expected={expected} analysed={analysed} />
            <PlayerList players={sidePlayers(item.players, "ct")} expected={expected} analysed={analysed} />
          </div>
        )}
        <div className="card-meta">
          <span className="card-source">
            <img src={logo.src} alt="" width={16} height={16} />
            {item.source ? logo.name : t("library.sourceLocal")}
          </span>
          <span className={`status-badge status-${badge.kind}`} title={badge.tooltipKey ? t(badge.tooltipKey, badge.tooltipParams) : undefined} data-testid="status-badge">
            {t(badge.labelKey, badge.labelParams)}
          </span>
          <span className="mono">{typeof item.duration_mins === "number" ? demoLengthText(item.duration_mins, t) : "--"}</span>
          {view === "list" && <span className="mono">{twoDigitDate(item.added_at)}</span>}
          {four > 0 && <span className="kill-badge">4K x {four}</span>}
          {five > 0 && <span className="kill-badge kill-badge-5">5K x {five}</span>}
        </div>
        {early && (
          <div className="card-warning" data-testid="card-ends-early">
            {warningText(t, early)}
          </div>
        )}
        {item.copy_of && (
          <div className="card-copy" data-testid="card-copy" title={item.copy_of.path}>
            {t("library.copyOf", { name: item.copy_of.filename || `#${item.copy_of.id}` })}
          </div>
        )}
        {loadingThis && <div className="card-loading">{t("app.libraryLoadingDemo")}</div>}
        {unreadable && (
          <div className="card-unreadable" data-testid="card-unreadable" title={item.error_text}>
            {t(`library.unreadable.${unreadable}`)}
          </div>
        )}
        <div className="card-actions" onClick={stop}>
          {!unreadable && (
            <Button size="sm" onClick={load} disabled={loadDisabled && !loadingThis}>
              {t("library.batchLoad")}
            </Button>
          )}
          <button ref={remarkButton} type="button" className="icon-button" aria-label={t("match.btnRemark")} title={t("match.btnRemark")} aria-expanded={remarkOpen} onClick={toggleRemark}>
            <MessageSquare size={14} />
          </button>
          {actions.onPlay && (
            <button type="button" className="icon-button" aria-label={t("match.btnPlayCs2")} title={t("match.btnPlayCs2")} onClick={actions.onPlay}>
              <Play size={14} />
            </button>
          )}
          <button type="button" className="icon-button" aria-label={t("match.btnLocate")} title={t("match.btnLocate")} onClick={actions.onLocate}>
            <FolderSearch size={14} />
          </button>
          <button type="button" className="icon-button icon-danger" aria-label={t("match.btnDelete")} title={t("match.btnDelete")} onClick={actions.onDelete}>
            <Trash2 size={14} />
          </button>
        </div>
        {remarkOpen && (
          <div
            className="remark-editor"
            onClick={stop}
            onKeyDown={(e) => {
              if (e.key !== "Escape") return;
              e.preventDefault();
              e.stopPropagation();
              closeRemark();
            }}
          >
            <textarea autoFocus rows={2} value={remark} aria-label={t("match.btnRemark")} placeholder={t("match.remarkPlaceholder")} onChange={(e) => setRemark(e.target.value)} data-testid="remark-editor-text" />
            <div className="remark-buttons">
              <Button size="sm" variant="secondary" onClick={closeRemark}>
                {t("common.cancel")}
              </Button>
              <Button
                size="sm"
                onClick={async () => {
                  await actions.onSaveRemark(remark);
                  closeRemark();
                }}
              >
                {t("match.remarkSave")}
              </Button>
            </div>
          </div>
        )}
        {!remarkOpen && item.remark && <div className="card-remark">{item.remark}</div>}
      </div>
    </article>
  );
}
