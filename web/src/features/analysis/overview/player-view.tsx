// One player's statistics as cards and bars.
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { RosterEntry } from "../../../lib/workspace-types";
import { displayNameOf, playerKeyOf, steamIdOf } from "../lib/roster";
import type { NormalizedWorkspace, WorkspacePlayer } from "./normalize-workspace";
import { money, teamColor } from "./view-format";
import { numberOr } from "../../../lib/numbers";

type Row = [label: string, field: string | ((p: WorkspacePlayer) => number), max: number | "%", format?: (v: number) => string];
const fixed = (d: number) => (v: number) => v.toFixed(d);
const percent = (v: number) => `${Math.round(v)}%`;
const multi = (p: WorkspacePlayer) => numberOr(p.two_kill_rounds, 0) + numberOr(p.three_kill_rounds, 0) + numberOr(p.four_kill_rounds, 0) + numberOr(p.five_kill_rounds, 0);

const GROUPS: [string, Row[]][] = [
  [
    "analysis.player.groupCombat",
    [
      ["analysis.player.kills", "kills", 40],
      ["analysis.player.deaths", "deaths", 40],
      ["analysis.player.assists", "assists", 20],
      ["KPR", "kpr", 1.4, fixed(2)],
      ["DPR", "dpr", 1.2, fixed(2)],
      ["ADR", "adr", 130, fixed(1)],
      ["HS%", "hs_percent", "%", percent],
      ["KAST", "kast", "%", percent],
      ["analysis.player.survival", "survival_rate", "%", percent],
      ["analysis.player.twoK", "two_kill_rounds", 8],
      ["analysis.player.threeK", "three_kill_rounds", 5],
      ["analysis.player.fourK", "four_kill_rounds", 3],
      ["analysis.player.fiveK", "five_kill_rounds", 1],
    ],
  ],
  [
    "analysis.player.groupOpenings",
    [
      ["analysis.player.openingKills", "first_kills", 10],
      ["analysis.player.openingDeaths", "first_deaths", 10],
      ["analysis.player.openingWinRate", "opening_duel_win_rate", "%", percent],
      ["analysis.player.tradeKills", "trade_kills", 10],
      ["analysis.player.tradeDeaths", "trade_deaths", 10],
      ["analysis.player.tradeRate", "trade_kill_rate", "%", percent],
    ],
  ],
  [
    "analysis.player.groupClutch",
    [
      ["analysis.player.clutchAttempts", "clutch_attempts", 8],
      ["analysis.player.clutchWins", "clutch_wins", 5],
      ["analysis.player.awpKills", "awp_kills", 20],
      ["analysis.player.headshots", "headshots", 30],
      ["analysis.player.multikillRounds", multi, 12],
    ],
  ],
  [
    "analysis.player.groupUtility",
    [
      ["analysis.player.utilityDamage", "utility_damage", 500],
      ["analysis.player.utilityPerRound", "utility_damage_per_round", 25, fixed(1)],
      ["analysis.player.avgEquipment", "average_equipment_value", 6000, money],
    ],
  ],
];

export const barWidth = (value: number, max: number | "%") => Math.min(100, Math.max(0, (value / (max === "%" ? 100 : max)) * 100));

export function PlayerView({ t, ws, selectedKey, rosterPlayer, avatars, onBack }: {
  t: TranslateFn;
  ws: NormalizedWorkspace;
  selectedKey: string;
  rosterPlayer?: RosterEntry;
  avatars: Record<string, string>;
  onBack: () => void;
}) {
  const rosterName = rosterPlayer ? displayNameOf(rosterPlayer) : "";
  const player =
    ws.players.find((p) => p.name === selectedKey || (rosterName && p.name.toLowerCase() === rosterName.toLowerCase()) || (rosterPlayer && playerKeyOf(p) === selectedKey)) ?? ws.players[0];
  if (!player) return <p className="empty-state">{t("analysis.player.none")}</p>;
  const rounds = Math.max(1, ws.rounds.length);
  const avatar = rosterPlayer && typeof rosterPlayer !== "string" ? avatars[steamIdOf(rosterPlayer)] : undefined;
  const teamName = player.team_key === "b" ? ws.team_b_name : ws.team_a_name;
  const label = (key: string) => (key.startsWith("analysis.") ? t(key) : key);
  return (
    <div className="player-view" data-testid="player-view">
      <header className="panel player-view-head">
        {avatar ? <img className="avatar" src={avatar} alt="" /> : <span className="avatar avatar-letter">{player.name.charAt(0).toUpperCase()}</span>}
        <div>
          <strong>{player.name}</strong>
          <span style={{ color: teamColor(player.team_key) }}> {teamName}</span>
          <p className="mono muted">{`K ${numberOr(player.kills, 0)} · D ${numberOr(player.deaths, 0)} · ${t("analysis.player.rounds", { n: ws.rounds.length })}`}</p>
        </div>
        <button type="button" className="btn btn-secondary btn-sm" onClick={onBack}>
          {t("analysis.player.back")}
        </button>
      </header>
      <div className="player-cards">
        <div className="panel stat-card">
          <span className="muted">K / D / A</span>
          <strong>{`${numberOr(player.kills, 0)} / ${numberOr(player.deaths, 0)} / ${numberOr(player.assists, 0)}`}</strong>
          <span className="muted">{`${numberOr(player.kd, 0).toFixed(2)} K/D`}</span>
        </div>
        <div className="panel stat-card">
          <span className="muted">ADR</span>
          <strong>{numberOr(player.adr, 0).toFixed(1)}</strong>
          <span className="muted">{t("analysis.player.totalDamage", { n: Math.round(numberOr(player.adr, 0) * rounds) })}</span>
        </div>
        <div className="panel stat-card">
          <span className="muted">KAST</span>
          <strong>{percent(numberOr(player.kast, 0))}</strong>
          <span className="muted">{t("analysis.player.trades", { n: numberOr(player.trade_kills, 0) })}</span>
        </div>
        <div className="panel stat-card">
          <span className="muted">{t("analysis.player.hsRate")}</span>
          <strong>{percent(numberOr(player.hs_percent, 0))}</strong>
          <span className="muted">{t("analysis.player.openingAwp", { opening: numberOr(player.first_kills, 0), awp: numberOr(player.awp_kills, 0) })}</span>
        </div>
      </div>
      <div className="player-bars">
        {GROUPS.map(([title, rows]) => (
          <section className="panel" key={title}>
            <h3 className="panel-title">{t(title)}</h3>
            {rows.map(([key, field, max, format]) => {
              const value = typeof field === "function" ? field(player) : numberOr(player[field], 0);
              return (
                <div className="stat-bar" key={key} data-testid="stat-bar">
                  <span>{label(key)}</span>
                  <span className="stat-bar-track">
                    <span className="stat-bar-fill" style={{ width: `${barWidth(value, max)}%` }} />
                  </span>
                  <span className="mono">{format ? format(value) : String(value)}</span>
                </div>
              );
            })}
          </section>
        ))}
      </div>
    </div>
  );
}
