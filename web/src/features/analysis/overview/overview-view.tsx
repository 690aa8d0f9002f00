// The overview: match story, trend, side, economy, opening and objective cards, player
// highlights, key rounds and the scoreboard.
import { useMemo, useState } from "react";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { buildMatchOverview, type KeyRound } from "./match-overview";
import type { NormalizedWorkspace, TeamKey } from "./normalize-workspace";
import { TrendChart } from "./trend-chart";
import { pct } from "./view-format";

interface Props {
  t: TranslateFn;
  ws: NormalizedWorkspace;
  onSelectPlayer: (name: string) => void;
  onOpenRound: (n: number) => void;
  onOpenReplayRound: (n: number) => void;
  onOpenHighlights: () => void;
}

const BADGES: [string, string][] = [
  ["final", "analysis.keyBadge.final"],
  ["clutch", "analysis.keyBadge.clutch"],
  ["ace", "analysis.keyBadge.ace"],
  ["multikill", "analysis.keyBadge.multikill"],
  ["force_upset", "analysis.keyBadge.force"],
  ["economy_upset", "analysis.keyBadge.economy"],
  ["pistol", "analysis.keyBadge.pistol"],
  ["lead_change", "analysis.keyBadge.turn"],
  ["streak_start", "analysis.keyBadge.streak"],
  ["match_point", "analysis.keyBadge.matchPoint"],
];

const PHASE_KEYS = { first: "analysis.side.first", second: "analysis.side.second", overtime: "analysis.side.overtime" };
const OBJECTIVE_KEYS = {
  plants: "analysis.objective.plants",
  plantWinRate: "analysis.objective.plantWinRate",
  defuses: "analysis.objective.defuses",
  explosions: "analysis.objective.explosions",
};

export function keyRoundBadge(k: KeyRound): string {
  return BADGES.find(([type]) => k.types.includes(type))?.[1] ?? "analysis.keyBadge.key";
}

export function OverviewView({ t, ws, onSelectPlayer, onOpenRound, onOpenReplayRound, onOpenHighlights }: Props) {
  const o = useMemo(() => buildMatchOverview(ws, t), [ws, t]);
  const [boardTeam, setBoardTeam] = useState<TeamKey>("a");
  const names = { a: ws.team_a_name, b: ws.team_b_name };
  const name = (k: TeamKey | null) => (k ? names[k] : "");
  const { trend } = o;
  const trendLine = (() => {
    if (trend.points.length < 2 && trend.summary) return trend.summary;
    const parts = [t("analysis.trend.firstHalf", trend.stage.first), t("analysis.trend.secondHalf", trend.stage.second)];
    if (o.match.hasOvertime) parts.push(t("analysis.trend.overtime", trend.stage.overtime));
    if (trend.maxLeadA > 0 || trend.maxLeadB > 0) {
      if (trend.maxLeadA === trend.maxLeadB || trend.maxLeadA === 0 || trend.maxLeadB === 0) parts.push(t("analysis.trend.biggestLead", { n: Math.max(trend.maxLeadA, trend.maxLeadB) }));
      else parts.push(t("analysis.trend.teamBiggestLead", { team: trend.maxLeadA > trend.maxLeadB ? names.a : names.b, n: Math.max(trend.maxLeadA, trend.maxLeadB) }));
    }
    if (trend.longestStreak.length > 0) parts.push(t("analysis.trend.longestStreak", { n: trend.longestStreak.teamKey ? trend.longestStreak.length : "—" }));
    return parts.join(" · ");
  })();
  const side = o.sidePerformance;
  const phases: ("first" | "second" | "overtime")[] = o.match.hasOvertime ? ["first", "second", "overtime"] : ["first", "second"];
  const econ = o.economy;
  const winnerScore = ws.team_a_score === ws.team_b_score ? null : ws.team_a_score > ws.team_b_score ? "a" : "b";
  const rateCell = (wins: number, total: number) => (
    <span>
      {pct(total < 3 ? null : wins / total)} {total > 0 && <span className="muted">{`${wins}/${total}`}</span>}
    </span>
  );
  const showSecondRow = o.opening.hasData || (o.objective.hasData && o.objective.sites.A + o.objective.sites.B + o.objective.teams.a.plants + o.objective.teams.b.plants > 0) || o.playerEvents.length > 0;
  const siteTotal = o.objective.sites.A + o.objective.sites.B;
  const aShare = siteTotal ? Math.round((o.objective.sites.A / siteTotal) * 100) : 0;

  const board = (k: TeamKey) => {
    const players = ws.players
      .filter((p) => p.team_key === k)
      .sort((a, b) => Number(b.kills ?? 0) - Number(a.kills ?? 0) || Number(b.adr ?? 0) - Number(a.adr ?? 0));
    return (
      <div className={`scoreboard-team ${boardTeam === k ? "scoreboard-team-shown" : ""}`} key={k}>
        <h4 style={{ color: k === "a" ? "var(--cs2-team-blue)" : "var(--cs2-team-amber)" }}>
          {names[k]} {winnerScore === k && <span className="chip">{t("analysis.board.winner")}</span>}
        </h4>
        <table className="scoreboard">
          <thead>
            <tr>
              <th>{t("analysis.board.player")}</th>
              <th>K</th>
              <th>D</th>
              <th>A</th>
              <th>ADR</th>
              <th>KAST</th>
              <th>HS%</th>
              <th>{t("analysis.board.fk")}</th>
              <th>AWP</th>
              <th>{t("analysis.board.utility")}</th>
            </tr>
          </thead>
          <tbody>
            {players.map((p) => (
              <tr key={p.name}>
                <td>
                  <button type="button" className="link" onClick={() => onSelectPlayer(p.name)}>
                    {p.name}
                  </button>
                </td>
                <td>{Number(p.kills ?? 0)}</td>
                <td>{Number(p.deaths ?? 0)}</td>
                <td>{Number(p.assists ?? 0)}</td>
                <td>{Math.round(Number(p.adr ?? 0))}</td>
                <td>{`${Math.round(Number(p.kast ?? 0))}%`}</td>
                <td>{`${Math.round(Number(p.hs_percent ?? 0))}%`}</td>
                <td>{Number(p.first_kills ?? 0)}</td>
                <td>{Number(p.awp_kills ?? 0)}</td>
                <td>{Math.round(Number(p.utility_damage ?? 0))}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    );
  };

  return (
    <div className="overview" data-testid="overview">
      <section className="panel story">
        <h3 className="panel-title">{o.mainline.title}</h3>
        <p data-testid="story-text">{o.mainline.text}</p>
        <div className="chips">
          {o.mainline.tags.map((tag) => (
            <span key={tag.key} className={`chip tone-${tag.tone}`}>
              {tag.label}
            </span>
          ))}
          {o.mainline.biggestLead > 0 && <span className="chip">{t("analysis.story.biggestLead", { n: o.mainline.biggestLead })}</span>}
          {o.mainline.longestStreak > 0 && <span className="chip">{t("analysis.story.longestStreak", { n: o.mainline.longestStreak })}</span>}
        </div>
      </section>
      <section className="panel">
        <h3 className="panel-title">{t("analysis.trend.title")}</h3>
        <p className="muted" data-testid="trend-line">{trendLine}</p>
        <TrendChart t={t} overview={o} names={names} />
      </section>
      <div className="overview-row">
        <section className="panel">
          <h3 className="panel-title">{t("analysis.side.title")}</h3>
          <table className="mini-table">
            <thead>
              <tr>
                <th />
                {phases.map((ph) => (
                  <th key={ph}>{t(PHASE_KEYS[ph])}</th>
                ))}
                <th>{t("analysis.side.total")}</th>
              </tr>
            </thead>
            <tbody>
              {(["a", "b"] as TeamKey[]).map((k) => (
                <tr key={k}>
                  <td>{names[k]}</td>
                  {phases.map((ph) => (
                    <td key={ph} className="mono">{`${side.teams[k][ph].T}/${side.teams[k][ph].CT}`}</td>
                  ))}
                  <td className="mono">{side.teams[k].total.T + side.teams[k].total.CT}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <p className="muted">{side.summary}</p>
        </section>
        <section className="panel">
          <h3 className="panel-title">{t("analysis.economy.title")}</h3>
          {!econ.hasData ? (
            <p className="muted">{econ.summary || t("analysis.overview.economyNone")}</p>
          ) : (
            <>
              {(["a", "b"] as TeamKey[]).map((k) => (
                <p key={k}>
                  <strong>{names[k]}</strong>{" "}
                  {econ.pistol[k].wins === 0
                    ? t("analysis.economy.noPistol")
                    : [t("analysis.economy.pistolWins", { wins: econ.pistol[k].wins }), ...econ.pistol[k].streaks.map((n, i) => t("analysis.economy.streakAfter", { i: i + 1, n }))].join(" · ")}
                  <span className="muted"> · {t("analysis.economy.forceUpsets", { n: econ.upsets.filter((u) => u.winner === k && u.force).length })}</span>
                </p>
              ))}
              <p className="muted">
                {econ.keyRound
                  ? `R${econ.keyRound.round} ${econ.keyRound.scoreA}:${econ.keyRound.scoreB} · ${name(econ.keyRound.winner)} ${econ.keyRound.force ? t("analysis.keyRound.forceUpset") : t("analysis.keyRound.economyUpset")}`
                  : t("analysis.economy.noKeyRound")}
              </p>
            </>
          )}
        </section>
      </div>
      {showSecondRow && (
        <div className="overview-row">
          {o.opening.hasData && (
            <section className="panel">
              <h3 className="panel-title">{t("analysis.opening.title")}</h3>
              <table className="mini-table">
                <tbody>
                  <tr>
                    <td>{t("analysis.opening.firstKills")}</td>
                    <td>{o.opening.teams.a.firstKills}</td>
                    <td>{o.opening.teams.b.firstKills}</td>
                  </tr>
                  <tr>
                    <td>{t("analysis.opening.fiveVFour")}</td>
                    <td>{rateCell(o.opening.teams.a.fiveVFourWins, o.opening.teams.a.fiveVFourTotal)}</td>
                    <td>{rateCell(o.opening.teams.b.fiveVFourWins, o.opening.teams.b.fiveVFourTotal)}</td>
                  </tr>
                  <tr>
                    <td>{t("analysis.opening.fourVFive")}</td>
                    <td>{rateCell(o.opening.teams.a.fourVFiveWins, o.opening.teams.a.fourVFiveTotal)}</td>
                    <td>{rateCell(o.opening.teams.b.fourVFiveWins, o.opening.teams.b.fourVFiveTotal)}</td>
                  </tr>
                  <tr>
                    <td>{t("analysis.opening.clutch")}</td>
                    <td>{rateCell(o.opening.teams.a.clutchWins, o.opening.teams.a.clutchTotal)}</td>
                    <td>{rateCell(o.opening.teams.b.clutchWins, o.opening.teams.b.clutchTotal)}</td>
                  </tr>
                </tbody>
              </table>
              {o.opening.summary && <p className="muted">{o.opening.summary}</p>}
            </section>
          )}
          {o.objective.hasData && (
            <section className="panel">
              <h3 className="panel-title">{t("analysis.objective.title")}</h3>
              <table className="mini-table">
                <tbody>
                  {(["plants", "plantWinRate", "defuses", "explosions"] as const).map((row) => (
                    <tr key={row}>
                      <td>{t(OBJECTIVE_KEYS[row])}</td>
                      {(["a", "b"] as TeamKey[]).map((k) => (
                        <td key={k}>{row === "plantWinRate" ? pct(o.objective.teams[k].plantWinRate) : o.objective.teams[k][row]}</td>
                      ))}
                    </tr>
                  ))}
                </tbody>
              </table>
              <p className="muted">{o.objective.summary || `${names.a} / ${names.b}`}</p>
              {siteTotal >= 3 && (
                <svg viewBox="0 0 36 36" width="72" role="img" aria-label={`A ${aShare}% · B ${100 - aShare}%`}>
                  <circle cx="18" cy="18" r="15.9" fill="none" stroke="var(--cs2-team-amber)" strokeWidth="4" />
                  <circle cx="18" cy="18" r="15.9" fill="none" stroke="var(--cs2-team-blue)" strokeWidth="4" strokeDasharray={`${aShare} ${100 - aShare}`} transform="rotate(-90 18 18)" />
                  <text x="18" y="21" textAnchor="middle" fontSize="8" fill="var(--cs2-text-primary)">{`A ${aShare}%`}</text>
                </svg>
              )}
            </section>
          )}
          {o.playerEvents.length > 0 && (
            <section className="panel">
              <h3 className="panel-title">{t("analysis.playerEvents.title")}</h3>
              {o.playerEvents.slice(0, 4).map((e, i) => (
                <div key={i} className={`player-event ${e.round ? "clickable" : ""}`} onClick={() => e.round && onOpenRound(e.round)}>
                  <span className="mono muted">{e.round ? `R${e.round} ${e.scoreA}:${e.scoreB}` : t("analysis.playerEvents.fullMatch")}</span>
                  <button
                    type="button"
                    className="link"
                    onClick={(ev) => {
                      ev.stopPropagation();
                      onSelectPlayer(e.player);
                    }}
                  >
                    {e.player}
                  </button>
                  <span>{e.label || t("analysis.playerEvents.fallback")}</span>
                </div>
              ))}
              <button type="button" className="btn btn-secondary btn-sm" onClick={onOpenHighlights}>
                {t("analysis.playerEvents.openHighlights")}
              </button>
            </section>
          )}
        </div>
      )}
      <section className="panel">
        <h3 className="panel-title">{t("analysis.keyRounds.title")}</h3>
        <p className="muted">{t("analysis.keyRounds.hint")}</p>
        <div className="key-rounds" data-testid="key-rounds">
          {o.keyRounds.map((k) => (
            <div key={k.round} className={`key-round tone-${k.tone}`} role="button" tabIndex={0} onClick={() => onOpenRound(k.round)} onKeyDown={(e) => e.key === "Enter" && onOpenRound(k.round)}>
              <div className="key-round-head">
                <span className="mono">{`R${k.round} ${k.scoreA}:${k.scoreB}`}</span>
                <span className="chip">{t(keyRoundBadge(k))}</span>
                <span className="mono muted">{k.timestamp || `R${k.round}`}</span>
              </div>
              <strong>{k.player ? `${k.player} · ${k.title}` : k.title}</strong>
              <p className="muted">{k.description}</p>
              <button
                type="button"
                className="btn btn-ghost btn-sm"
                title={t("analysis.keyRounds.replayTitle", { n: k.round })}
                onClick={(e) => {
                  e.stopPropagation();
                  onOpenReplayRound(k.round);
                }}
              >
                {t("analysis.keyRounds.replay")}
              </button>
            </div>
          ))}
        </div>
      </section>
      <section className="panel">
        <h3 className="panel-title">{t("analysis.board.title")}</h3>
        <p className="muted">{t("analysis.board.hint")}</p>
        <div className="segmented board-switch">
          {(["a", "b"] as TeamKey[]).map((k) => (
            <button key={k} type="button" className={boardTeam === k ? "btn-toggled" : ""} onClick={() => setBoardTeam(k)}>
              {names[k]}
            </button>
          ))}
        </div>
        <div className="scoreboards">{(["a", "b"] as TeamKey[]).map(board)}</div>
      </section>
    </div>
  );
}
