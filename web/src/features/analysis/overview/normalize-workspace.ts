// The analysis workspace as the overview views read it: rounds with end ticks, winners,
// running scores, durations and headlines rewritten for the winner's team name.
import type { ReplayEvent } from "../replay/lib/replay-types";
import { finiteNumber } from "../../../lib/numbers";
import { type JsonObject, isRecord } from "../../../lib/api/narrow";

export type TeamKey = "a" | "b";

export interface WorkspaceRound extends JsonObject {
  round_number: number;
  start_tick?: number;
  freeze_end_tick?: number;
  end_tick?: number;
  round_end_tick?: number;
  winner_team_key: TeamKey | null;
  winner_side?: number;
  team_a_side?: string;
  team_b_side?: string;
  team_a_economy?: string;
  team_b_economy?: string;
  team_a_equipment_value?: number;
  team_b_equipment_value?: number;
  site?: string;
  headline: string;
  end_reason?: string;
  tags?: string[];
  events: ReplayEvent[];
  special_events: JsonObject[];
  duration_seconds: number;
  team_a_score_before: number;
  team_b_score_before: number;
  team_a_score_after: number;
  team_b_score_after: number;
}

export interface WorkspacePlayer extends JsonObject {
  name: string;
  team_key: TeamKey;
}

export interface NormalizedWorkspace extends JsonObject {
  tick_rate: number;
  map_name: string;
  team_a_name: string;
  team_b_name: string;
  team_a_score: number;
  team_b_score: number;
  duration_mins: number;
  summary: JsonObject;
  phase_meta: JsonObject;
  players: WorkspacePlayer[];
  rounds: WorkspaceRound[];
}

const numOr = (v: unknown, d = 0) => {
  const n = typeof v === "string" && v.trim() !== "" ? Number(v) : v;
  return typeof n === "number" && Number.isFinite(n) ? n : d;
};
const lower = (v: unknown) => (typeof v === "string" ? v.trim().toLowerCase() : "");

export const COUNT_WORDS: Record<string, number> = { 双: 2, 三: 3, 四: 4, 五: 5 };
export function countWord(n: number): string {
  if (n >= 2 && n <= 5) return ["双", "三", "四", "五"][n - 2];
  if (n > 5) return "五";
  return String(n);
}
const countValue = (w: string) => COUNT_WORDS[w] ?? (Number.isFinite(Number(w)) ? Number(w) : 0);

export function teamOfName(players: WorkspacePlayer[]): Map<string, TeamKey> {
  return new Map(players.map((p) => [lower(p.name), p.team_key]));
}

export function isEnemyKill(e: ReplayEvent, teams: Map<string, TeamKey>): boolean {
  if (e.type !== "kill") return false;
  const actor = lower(e.actor);
  const victim = lower(e.target);
  if (!actor || actor === "world" || actor === victim) return false;
  const a = teams.get(actor);
  const b = teams.get(victim);
  return Boolean(a && b && a !== b);
}

// The team a round's kill goes to in the opening duels: the named killer's when it is an enemy
// kill; for a kill by a bot (a player the demo does not identify) of a player of a known team,
// the other team, as the analysis counts an unnamed killer as an opponent.
export function killTeam(e: ReplayEvent, teams: Map<string, TeamKey>): TeamKey | null {
  if (isEnemyKill(e, teams)) return teams.get(lower(e.actor)) ?? null;
  if (e.type !== "kill" || e.actor_kind !== "bot") return null;
  const victim = teams.get(lower(e.target));
  return victim ? (victim === "a" ? "b" : "a") : null;
}

const MULTIKILL_HEADLINE = /^(.+?) (双|三|四|五|\d+)杀帮助 (.+?) 拿下回合$/;

export function rewriteHeadline(round: WorkspaceRound, teams: Map<string, TeamKey>, names: { a: string; b: string }): string {
  const winner = round.winner_team_key;
  const winnerLabel = winner ? names[winner] : "本回合胜方";
  const base = String(round.headline ?? "").split("本回合胜方").join(winnerLabel).split("A 队").join(names.a).split("B 队").join(names.b);
  const m = MULTIKILL_HEADLINE.exec(base);
  if (!m) return base;
  const site = typeof round.site === "string" && round.site.trim() ? round.site.trim() : "";
  const fallback = () => (site ? `${winnerLabel} 在 ${site} 区下包后赢下回合` : `${winnerLabel} 赢下第 ${round.round_number} 回合`);
  const kills = round.events.filter((e) => e.type === "kill");
  if (kills.length) {
    const count = (team: TeamKey | null) => {
      const tally = new Map<string, { name: string; n: number }>();
      let top: { name: string; n: number } | null = null;
      for (const e of kills) {
        if (!isEnemyKill(e, teams)) continue;
        const key = lower(e.actor);
        if (teams.get(key) !== team) continue;
        const entry = tally.get(key) ?? { name: String(e.actor).trim(), n: 0 };
        entry.n += 1;
        tally.set(key, entry);
        if (!top || entry.n > top.n) top = entry;
      }
      return top;
    };
    const loser: TeamKey | null = winner === "a" ? "b" : winner === "b" ? "a" : null;
    const wTop = winner ? count(winner) : null;
    const lTop = loser ? count(loser) : null;
    if (lTop && lTop.n >= 3 && lTop.n > (wTop?.n ?? 0)) return `${lTop.name} ${countWord(lTop.n)}杀未能赢下回合，${winnerLabel} 获胜`;
    if (wTop && wTop.n >= 2) return `${wTop.name} ${countWord(wTop.n)}杀帮助 ${winnerLabel} 拿下回合`;
    return fallback();
  }
  const player = m[1];
  const playerTeam = teams.get(lower(player));
  if (playerTeam && playerTeam === winner) return base;
  if (playerTeam && playerTeam !== winner && countValue(m[2]) >= 3) return `${player} ${m[2]}杀未能赢下回合，${winnerLabel} 获胜`;
  return fallback();
}

function fallbackPlayers(roster: unknown[]): WorkspacePlayer[] {
  const half = Math.ceil(roster.length / 2);
  return roster.map((raw, i) => {
    const p = (isRecord(raw) ? raw : { name: String(raw) }) as JsonObject;
    const teamNum = Number(p.team_number ?? p.team_num ?? p.team);
    const team_key: TeamKey = teamNum === 3 ? "b" : teamNum === 2 ? "a" : i < half ? "a" : "b";
    const kills = numOr(p.kills);
    const deaths = numOr(p.deaths);
    return {
      ...p,
      name: String(p.name ?? p.player_name ?? `Player ${i + 1}`),
      team_key,
      kills,
      deaths,
      assists: numOr(p.assists),
      kd: numOr(p.kd, kills / Math.max(1, deaths)),
      adr: numOr(p.adr),
      kast: numOr(p.kast),
      hs_percent: numOr(p.hs_percent, numOr(p.hs)),
      first_kills: numOr(p.first_kills),
      trade_kills: numOr(p.trade_kills),
      awp_kills: numOr(p.awp_kills),
      utility_damage: numOr(p.utility_damage),
    };
  });
}

function winnerOf(r: JsonObject): TeamKey | null {
  if (r.winner_team_key === "a" || r.winner_team_key === "b") return r.winner_team_key;
  const side = Number(r.winner_side);
  if ((side === 2 && r.team_a_side === "T") || (side === 3 && r.team_a_side === "CT")) return "a";
  if ((side === 2 && r.team_b_side === "T") || (side === 3 && r.team_b_side === "CT")) return "b";
  return null;
}

export function normalizeWorkspace(
  workspace: unknown,
  context: { players?: unknown[]; meta?: JsonObject | null; teamAName?: string; teamBName?: string } = {},
): NormalizedWorkspace {
  const meta = context.meta ?? {};
  const ws: JsonObject = isRecord(workspace) && workspace.version !== undefined && workspace.version !== null ? workspace : {};
  const hasVersion = Object.keys(ws).length > 0;
  const players: WorkspacePlayer[] = hasVersion
    ? (Array.isArray(ws.players) ? (ws.players as WorkspacePlayer[]) : []).map((p) => ({ ...p, name: String(p.name ?? ""), team_key: p.team_key === "b" ? "b" : "a" }))
    : fallbackPlayers(context.players ?? []);
  const names = {
    a: String(ws.team_a_name || meta.team_a_name || context.teamAName || "Team A"),
    b: String(ws.team_b_name || meta.team_b_name || context.teamBName || "Team B"),
  };
  const teams = teamOfName(players);
  const tickRate = finiteNumber(ws.tick_rate) ?? 64;
  const raw = hasVersion && Array.isArray(ws.rounds) ? (ws.rounds as JsonObject[]) : [];
  const score = { a: 0, b: 0 };
  const rounds: WorkspaceRound[] = raw.map((r, i) => {
    const next = raw[i + 1];
    const roundEnd = finiteNumber(r.round_end_tick) ?? finiteNumber(r.end_tick) ?? 0;
    const nextStart = finiteNumber(next?.start_tick);
    const endTick = nextStart !== undefined && nextStart > roundEnd ? nextStart - 1 : (finiteNumber(r.end_tick) ?? roundEnd);
    const winner = winnerOf(r);
    const before = { ...score };
    if (winner) score[winner] += 1;
    const freeze = finiteNumber(r.freeze_end_tick);
    const duration = freeze !== undefined && endTick > freeze ? Math.round((endTick - freeze) / tickRate) : numOr(r.duration_seconds);
    const round: WorkspaceRound = {
      ...r,
      round_number: numOr(r.round_number, numOr(r.round, i + 1)),
      round_end_tick: finiteNumber(r.round_end_tick) ?? roundEnd,
      end_tick: endTick,
      winner_team_key: winner,
      headline: String(r.headline ?? ""),
      events: Array.isArray(r.events) ? (r.events as ReplayEvent[]) : [],
      special_events: Array.isArray(r.special_events) ? (r.special_events as JsonObject[]) : [],
      duration_seconds: duration,
      team_a_score_before: before.a,
      team_b_score_before: before.b,
      team_a_score_after: score.a,
      team_b_score_after: score.b,
    };
    round.headline = rewriteHeadline(round, teams, names);
    return round;
  });
  const summary = isRecord(ws.summary) ? { ...ws.summary } : {};
  if (!hasVersion && summary.total_rounds === undefined && meta.total_rounds !== undefined) summary.total_rounds = meta.total_rounds;
  return {
    ...ws,
    tick_rate: tickRate,
    map_name: String(ws.map_name ?? meta.map_name ?? ""),
    team_a_name: names.a,
    team_b_name: names.b,
    team_a_score: numOr(ws.team_a_score, numOr(meta.team_a_score)),
    team_b_score: numOr(ws.team_b_score, numOr(meta.team_b_score)),
    duration_mins: numOr(ws.duration_mins, numOr(meta.duration_mins)),
    summary,
    phase_meta: isRecord(ws.phase_meta) ? ws.phase_meta : {},
    players,
    rounds,
  };
}
