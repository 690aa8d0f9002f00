// The story of a match computed from the normalised workspace: state, phases, trend, side,
// economy, opening-duel and bomb statistics, notable player events, key rounds and a
// one-sentence match story with tags.
import { translate, type TranslateFn } from "../../../lib/i18n/translate";
import { isEnemyKill, killTeam, teamOfName, type NormalizedWorkspace, type TeamKey, type WorkspaceRound } from "./normalize-workspace";
import { finiteOr } from "../../../lib/numbers";
import type { JsonObject } from "../../../lib/api/narrow";

const other = (k: TeamKey): TeamKey => (k === "a" ? "b" : "a");
const lower = (v: unknown) => (typeof v === "string" ? v.trim().toLowerCase() : "");
export const rate = (wins: number, total: number) => (total < 3 ? null : wins / total);

export interface PhaseMeta {
  halftime: number | null;
  regulationEnd: number | null;
  phaseOf: (round: number) => "first" | "second" | "overtime";
}

export function phaseMetaOf(ws: NormalizedWorkspace): PhaseMeta {
  const rounds = ws.rounds.filter((r) => r.round_number > 0).sort((a, b) => a.round_number - b.round_number);
  let h: number | null = null;
  let end: number | null = null;
  const given = Number(ws.phase_meta?.halftime_round);
  if (Number.isFinite(given) && given > 0) {
    h = given;
    const reg = Number(ws.phase_meta?.regulation_end_round);
    end = Number.isFinite(reg) && reg > 0 ? reg : h > 1 ? (h - 1) * 2 : null;
  } else if (rounds.some((r) => r.team_a_side) && rounds[0]?.team_a_side) {
    const firstSide = rounds[0].team_a_side;
    const change = rounds.find((r) => r.team_a_side && r.team_a_side !== firstSide);
    if (change) {
      h = change.round_number;
      end = h > 1 ? (h - 1) * 2 : null;
    }
  }
  return {
    halftime: h,
    regulationEnd: end,
    phaseOf: (n) => (h === null || n < h ? "first" : end !== null && n > end ? "overtime" : "second"),
  };
}

export type MatchState = "empty" | "tied" | "incomplete" | "completed";
export interface MatchInfo {
  state: MatchState;
  winnerKey: TeamKey | null;
  loserKey: TeamKey | null;
  scoreA: number;
  scoreB: number;
  totalRounds: number;
  scoreDiff: number;
  hasOvertime: boolean;
}

function matchInfo(ws: NormalizedWorkspace, phases: PhaseMeta): MatchInfo {
  const last = ws.rounds.at(-1);
  const scoreA = last ? last.team_a_score_after : ws.team_a_score;
  const scoreB = last ? last.team_b_score_after : ws.team_b_score;
  const hasOvertime = ws.rounds.some((r) => phases.phaseOf(r.round_number) === "overtime");
  const base = { scoreA, scoreB, totalRounds: ws.rounds.length, scoreDiff: Math.abs(scoreA - scoreB), hasOvertime, winnerKey: null, loserKey: null };
  if (!ws.rounds.length) return { ...base, state: "empty" };
  if (scoreA === scoreB) return { ...base, state: "tied" };
  const d = phases.halftime !== null ? phases.halftime - 1 : 12;
  const high = Math.max(scoreA, scoreB);
  if ((!hasOvertime && high <= d) || (hasOvertime && high < d + 4)) return { ...base, state: "incomplete" };
  const winnerKey: TeamKey = scoreA > scoreB ? "a" : "b";
  return { ...base, state: "completed", winnerKey, loserKey: other(winnerKey) };
}

export interface Streak {
  teamKey: TeamKey | null;
  start: number;
  end: number;
  length: number;
}

function trendOf(ws: NormalizedWorkspace, phases: PhaseMeta, match: MatchInfo, t: TranslateFn) {
  const points = [{ round: 0, a: 0, b: 0, lead: 0 }, ...ws.rounds.map((r) => ({ round: r.round_number, a: r.team_a_score_after, b: r.team_b_score_after, lead: r.team_a_score_after - r.team_b_score_after }))];
  let maxLeadA = 0;
  let maxLeadB = 0;
  let ties = 0;
  let leadChanges = 0;
  let leader: TeamKey | null = null;
  const deficit = { a: 0, b: 0 };
  const deficitRound: Record<TeamKey, number | null> = { a: null, b: null };
  for (const p of points.slice(1)) {
    maxLeadA = Math.max(maxLeadA, p.lead);
    maxLeadB = Math.max(maxLeadB, -p.lead);
    if (p.lead === 0) ties += 1;
    const now: TeamKey | null = p.lead > 0 ? "a" : p.lead < 0 ? "b" : null;
    if (now && leader && now !== leader) leadChanges += 1;
    if (now) leader = now;
    if (-p.lead > deficit.a) (deficit.a = -p.lead), (deficitRound.a = p.round);
    if (p.lead > deficit.b) (deficit.b = p.lead), (deficitRound.b = p.round);
  }
  let longest: Streak = { teamKey: null, start: 0, end: 0, length: 0 };
  let run: Streak | null = null;
  for (const r of ws.rounds) {
    if (r.winner_team_key && run && run.teamKey === r.winner_team_key) {
      run.end = r.round_number;
      run.length += 1;
    } else run = r.winner_team_key ? { teamKey: r.winner_team_key, start: r.round_number, end: r.round_number, length: 1 } : null;
    if (run && run.length > longest.length) longest = { ...run };
  }
  const stage = { first: { a: 0, b: 0 }, second: { a: 0, b: 0 }, overtime: { a: 0, b: 0 } };
  for (const r of ws.rounds) if (r.winner_team_key) stage[phases.phaseOf(r.round_number)][r.winner_team_key] += 1;
  const w = match.winnerKey;
  const winnerDeficit = w ? deficit[w] : 0;
  let turningRound: number | null = null;
  if (w && winnerDeficit >= 3 && deficitRound[w] !== null) turningRound = deficitRound[w]! + 1;
  let leadRound = 1;
  if (w) {
    const found = points.slice(1).find((p) => (w === "a" ? p.lead > 0 : p.lead < 0));
    if (found) leadRound = found.round;
  }
  const l = match.loserKey;
  const summary = !ws.rounds.length
    ? t("analysis.overview.trendNoRounds")
    : match.state === "tied" || match.state === "incomplete"
      ? t("analysis.overview.trendCurrentScore", { a: match.scoreA, b: match.scoreB })
      : "";
  return {
    points,
    maxLeadA,
    maxLeadB,
    ties,
    leadChanges,
    largestDeficit: deficit,
    longestStreak: longest,
    stage,
    turningRound,
    leadRound,
    winnerDeficit,
    winnerOvertimeWins: w ? stage.overtime[w] : 0,
    regulationScore: `${stage.first.a + stage.second.a}:${stage.first.b + stage.second.b}`,
    secondHalfGain: w && l ? stage.second[l] - stage.second[w] : 0,
    summary,
  };
}

function sidePerformanceOf(ws: NormalizedWorkspace, phases: PhaseMeta, t: TranslateFn) {
  const blank = () => ({ T: 0, CT: 0 });
  const teams = { a: { first: blank(), second: blank(), overtime: blank(), total: blank() }, b: { first: blank(), second: blank(), overtime: blank(), total: blank() } };
  for (const r of ws.rounds) {
    const w = r.winner_team_key;
    if (!w) continue;
    const side = w === "a" ? r.team_a_side : r.team_b_side;
    if (side !== "T" && side !== "CT") continue;
    teams[w][phases.phaseOf(r.round_number)][side] += 1;
    teams[w].total[side] += 1;
  }
  const ctTotal = teams.a.total.CT + teams.b.total.CT;
  const tTotal = teams.a.total.T + teams.b.total.T;
  const dominantSide = ctTotal - tTotal >= 4 ? "CT" : tTotal - ctTotal >= 4 ? "T" : null;
  const name = (k: TeamKey) => (k === "a" ? ws.team_a_name : ws.team_b_name);
  const line = (k: TeamKey, side: "T" | "CT") => t("analysis.overview.sideLed", { name: name(k), side, n: teams[k].total[side] });
  let summary = t("analysis.overview.sideBalanced");
  const sideRule = (k: TeamKey, side: "T" | "CT") => {
    const offSide = side === "CT" ? "T" : "CT";
    return teams[k].total[side] - teams[k].total[offSide] >= 4 && teams[k].total[side] > teams[other(k)].total[side];
  };
  const rule = ([["a", "CT"], ["b", "CT"], ["a", "T"], ["b", "T"]] as [TeamKey, "T" | "CT"][]).find(([k, s]) => sideRule(k, s));
  if (rule) summary = line(rule[0], rule[1]);
  else if (dominantSide) summary = line(teams.b.total[dominantSide] > teams.a.total[dominantSide] ? "b" : "a", dominantSide);
  return { teams, ctTotal, tTotal, dominantSide, summary };
}

export interface Upset {
  round: number;
  winner: TeamKey;
  winnerEconomy: string;
  loserEconomy: string;
  ratio: number;
  gap: number;
  force: boolean;
}

function economyOf(ws: NormalizedWorkspace, longest: Streak, t: TranslateFn) {
  const pistol = { a: { wins: 0, streaks: [] as number[], conversionWins: 0, conversionTotal: 0 }, b: { wins: 0, streaks: [] as number[], conversionWins: 0, conversionTotal: 0 } };
  const upsets: Upset[] = [];
  let anyEquipment = false;
  ws.rounds.forEach((r, i) => {
    if (finiteOr(r.team_a_equipment_value, 0) > 0 || finiteOr(r.team_b_equipment_value, 0) > 0) anyEquipment = true;
    const w = r.winner_team_key;
    if (w && (r.team_a_economy === "pistol" || r.team_b_economy === "pistol")) {
      pistol[w].wins += 1;
      let n = 0;
      for (let j = i + 1; j < ws.rounds.length && ws.rounds[j].winner_team_key === w; j++) n += 1;
      pistol[w].streaks.push(n);
      if (i + 1 < ws.rounds.length) {
        pistol[w].conversionTotal += 1;
        if (ws.rounds[i + 1].winner_team_key === w) pistol[w].conversionWins += 1;
      }
    }
    if (!w) return;
    const wv = finiteOr(w === "a" ? r.team_a_equipment_value : r.team_b_equipment_value, 0);
    const lv = finiteOr(w === "a" ? r.team_b_equipment_value : r.team_a_equipment_value, 0);
    if (wv > 0 && lv > 0 && wv / lv <= 0.65 && lv - wv >= 5000) {
      const winnerEconomy = String((w === "a" ? r.team_a_economy : r.team_b_economy) ?? "");
      const loserEconomy = String((w === "a" ? r.team_b_economy : r.team_a_economy) ?? "");
      const force = (winnerEconomy === "force" && loserEconomy === "full") || winnerEconomy === "eco" || winnerEconomy === "semi";
      upsets.push({ round: r.round_number, winner: w, winnerEconomy, loserEconomy, ratio: wv / lv, gap: lv - wv, force });
    }
  });
  let key: (Upset & { score: number; scoreA: number; scoreB: number }) | null = null;
  for (const u of upsets) {
    const r = ws.rounds.find((x) => x.round_number === u.round)!;
    const before = u.winner === "a" ? r.team_a_score_before - r.team_b_score_before : r.team_b_score_before - r.team_a_score_before;
    let score = 1 - u.ratio;
    if (r.team_a_score_before === r.team_b_score_before) score += 1;
    if (before < 0) score += 1.5;
    if (longest.length >= 3 && longest.start === u.round) score += 1;
    if (u.round >= ws.rounds.length / 2) score += 0.5;
    if (!key || score > key.score) key = { ...u, score, scoreA: r.team_a_score_after, scoreB: r.team_b_score_after };
  }
  const pistolWins = pistol.a.wins + pistol.b.wins;
  const hasData = anyEquipment || upsets.length > 0 || pistolWins > 0;
  return {
    pistol: { a: { ...pistol.a, rate: rate(pistol.a.conversionWins, pistol.a.conversionTotal) }, b: { ...pistol.b, rate: rate(pistol.b.conversionWins, pistol.b.conversionTotal) } },
    upsets,
    keyRound: key,
    hasData,
    summary: hasData ? "" : t("analysis.overview.economyNone"),
  };
}

function openingOf(ws: NormalizedWorkspace, teams: Map<string, TeamKey>, t: TranslateFn) {
  const blank = () => ({ firstKills: 0, fiveVFourWins: 0, fiveVFourTotal: 0, fourVFiveWins: 0, fourVFiveTotal: 0, clutchWins: 0, clutchTotal: 0 });
  const s = { a: blank(), b: blank() };
  let anyFirst = false;
  for (const r of ws.rounds) {
    const first = r.events.find((e) => killTeam(e, teams) !== null);
    if (first) {
      anyFirst = true;
      const k = killTeam(first, teams)!;
      s[k].firstKills += 1;
      s[k].fiveVFourTotal += 1;
      if (r.winner_team_key === k) s[k].fiveVFourWins += 1;
      s[other(k)].fourVFiveTotal += 1;
      if (r.winner_team_key === other(k)) s[other(k)].fourVFiveWins += 1;
    }
    const clutches = new Map<string, { team: TeamKey | undefined; opponents: number; won: boolean }>();
    for (const e of [...r.special_events, ...r.events.filter((x) => x.type === "clutch")] as JsonObject[]) {
      if (e.type !== "clutch") continue;
      const opponents = finiteOr(e.opponents, 0);
      const player = typeof e.player === "string" ? e.player : "";
      if (opponents < 1 || !player) continue;
      const team = e.team_key === "a" || e.team_key === "b" ? (e.team_key as TeamKey) : teams.get(lower(player));
      const prev = clutches.get(lower(player));
      if (!prev || opponents > prev.opponents) clutches.set(lower(player), { team, opponents, won: e.won === true });
      else if (opponents === prev.opponents && e.won === true) prev.won = true;
    }
    for (const c of clutches.values()) {
      if (c.opponents < 2 || !c.team) continue;
      s[c.team].clutchTotal += 1;
      if (c.won) s[c.team].clutchWins += 1;
    }
  }
  let summary = "";
  if (!anyFirst) summary = t("analysis.overview.openingNone");
  else if (s.a.fiveVFourTotal >= 3 && s.b.fiveVFourTotal >= 3) {
    const ra = s.a.fiveVFourWins / s.a.fiveVFourTotal;
    const rb = s.b.fiveVFourWins / s.b.fiveVFourTotal;
    summary = t("analysis.overview.openingBetter", { name: rb > ra ? ws.team_b_name : ws.team_a_name });
  }
  return { teams: s, hasData: anyFirst, summary };
}

function objectiveOf(ws: NormalizedWorkspace, teams: Map<string, TeamKey>, t: TranslateFn) {
  const blank = () => ({ plants: 0, plantWins: 0, defuses: 0, explosions: 0 });
  const s = { a: blank(), b: blank() };
  const sites = { A: 0, B: 0 };
  for (const r of ws.rounds) {
    for (const e of r.events) {
      if (e.type !== "plant" && e.type !== "defuse" && e.type !== "explode") continue;
      const k = teams.get(lower(e.actor));
      if (!k) continue;
      if (e.type === "plant") {
        s[k].plants += 1;
        const site = String(e.site ?? "").toUpperCase();
        if (site === "A" || site === "B") sites[site] += 1;
        if (r.winner_team_key === k) s[k].plantWins += 1;
      } else if (e.type === "defuse") s[k].defuses += 1;
      else s[k].explosions += 1;
    }
  }
  const plants = s.a.plants + s.b.plants;
  const siteTotal = sites.A + sites.B;
  let summary = "";
  let mainSite: string | null = null;
  if (!plants) summary = t("analysis.overview.objectiveNone");
  else if (siteTotal >= 3) {
    mainSite = sites.A / siteTotal >= 0.65 ? "A" : sites.B / siteTotal >= 0.65 ? "B" : null;
    if (mainSite) summary = t("analysis.overview.objectiveMainSite", { site: mainSite });
  }
  const withRate = (x: ReturnType<typeof blank>) => ({ ...x, plantWinRate: x.plants ? x.plantWins / x.plants : null });
  return { teams: { a: withRate(s.a), b: withRate(s.b) }, sites, mainSite, hasData: plants > 0, summary };
}

export interface PlayerEvent {
  type: string;
  priority: number;
  player: string;
  teamKey: TeamKey | null;
  round: number | null;
  scoreA: number | null;
  scoreB: number | null;
  label: string;
  opponents?: number;
}

const PRIORITY: Record<string, number> = { clutch_1v5: 1, clutch_1v4: 2, ace: 3, clutch_1v3: 4, multikill_4k: 5, clutch_1v2: 6, first_kills: 7, utility_damage: 8, trade_kills: 9, clutch_aggregate: 10 };

function playerEventsOf(ws: NormalizedWorkspace, teams: Map<string, TeamKey>, t: TranslateFn): PlayerEvent[] {
  const events: PlayerEvent[] = [];
  const make = (type: string, player: string, team: unknown, r: WorkspaceRound | null, label: string, opponents?: number): PlayerEvent => ({
    type,
    priority: PRIORITY[type],
    player,
    teamKey: team === "a" || team === "b" ? team : (teams.get(lower(player)) ?? null),
    round: r?.round_number ?? null,
    scoreA: r?.team_a_score_after ?? null,
    scoreB: r?.team_b_score_after ?? null,
    label,
    opponents,
  });
  const multikill = (player: string, team: unknown, r: WorkspaceRound, kills: number) => {
    if (kills >= 5) events.push(make("ace", player, team, r, "ACE"));
    else if (kills >= 4) events.push(make("multikill_4k", player, team, r, t("analysis.overview.label4k")));
  };
  for (const r of ws.rounds) {
    if (r.special_events.length) {
      for (const e of r.special_events) {
        const player = typeof e.player === "string" ? e.player : "";
        if (!player) continue;
        if (e.type === "clutch" && e.won === true && finiteOr(e.opponents, 0) >= 2) {
          const n = finiteOr(e.opponents, 0);
          const type = n >= 5 ? "clutch_1v5" : n === 4 ? "clutch_1v4" : n === 3 ? "clutch_1v3" : "clutch_1v2";
          events.push(make(type, player, e.team_key, r, t("analysis.overview.labelClutch", { n: Math.min(n, 5) }), n));
        } else if (e.type === "multikill") multikill(player, e.team_key, r, finiteOr(e.kills, 0));
      }
    } else {
      const counts = new Map<string, { name: string; n: number }>();
      for (const e of r.events) {
        if (!isEnemyKill(e, teams)) continue;
        const c = counts.get(lower(e.actor)) ?? { name: String(e.actor).trim(), n: 0 };
        c.n += 1;
        counts.set(lower(e.actor), c);
      }
      for (const c of counts.values()) multikill(c.name, undefined, r, c.n);
    }
  }
  for (const k of ["a", "b"] as TeamKey[]) {
    const members = ws.players.filter((p) => p.team_key === k);
    if (members.length < 2) continue;
    const top = (field: string) => [...members].sort((x, y) => finiteOr(y[field], 0) - finiteOr(x[field], 0));
    const fk = top("first_kills");
    if (finiteOr(fk[0].first_kills, 0) >= 6 && finiteOr(fk[0].first_kills, 0) - finiteOr(fk[1].first_kills, 0) >= 2)
      events.push(make("first_kills", fk[0].name, k, null, t("analysis.overview.labelFirstKills", { n: finiteOr(fk[0].first_kills, 0) })));
    const ud = top("utility_damage");
    if (finiteOr(ud[0].utility_damage, 0) >= 150 && finiteOr(ud[1].utility_damage, 0) > 0 && finiteOr(ud[0].utility_damage, 0) >= 1.2 * finiteOr(ud[1].utility_damage, 0))
      events.push(make("utility_damage", ud[0].name, k, null, t("analysis.overview.labelUtility", { n: Math.round(finiteOr(ud[0].utility_damage, 0)) })));
    const tk = top("trade_kills");
    if (finiteOr(tk[0].trade_kills, 0) >= 6 && finiteOr(tk[0].trade_kills, 0) - finiteOr(tk[1].trade_kills, 0) >= 2)
      events.push(make("trade_kills", tk[0].name, k, null, t("analysis.overview.labelTrades", { n: finiteOr(tk[0].trade_kills, 0) })));
    const cw = top("clutch_wins");
    if (finiteOr(cw[0].clutch_wins, 0) >= 2) events.push(make("clutch_aggregate", cw[0].name, k, null, t("analysis.overview.labelClutchWins", { n: finiteOr(cw[0].clutch_wins, 0) })));
  }
  const sorted = events.map((e, i) => ({ e, i })).sort((x, y) => x.e.priority - y.e.priority || x.i - y.i).map((x) => x.e);
  const perPlayer = new Map<string, number>();
  const out: PlayerEvent[] = [];
  for (const e of sorted) {
    if (out.length >= 8) break;
    const n = perPlayer.get(lower(e.player)) ?? 0;
    if (n >= 2) continue;
    perPlayer.set(lower(e.player), n + 1);
    out.push(e);
  }
  return out;
}

export type Tone = "blue" | "amber" | "accent" | "violet";
export interface KeyRound {
  round: number;
  score: number;
  types: string[];
  title: string;
  tone: Tone;
  player: string | null;
  description: string;
  timestamp: string;
  scoreA: number;
  scoreB: number;
  final?: boolean;
}

function keyRoundsOf(ws: NormalizedWorkspace, phases: PhaseMeta, match: MatchInfo, trend: ReturnType<typeof trendOf>, economy: ReturnType<typeof economyOf>, playerEvents: PlayerEvent[], teams: Map<string, TeamKey>, t: TranslateFn): KeyRound[] {
  const n = ws.rounds.length;
  if (!n) return [];
  const late = Math.ceil(0.7 * n);
  const d = phases.halftime !== null ? phases.halftime - 1 : 12;
  const matchStart = finiteOr(ws.rounds[0].freeze_end_tick, 0);
  const name = (k: TeamKey | null) => (k === "a" ? ws.team_a_name : k === "b" ? ws.team_b_name : t("analysis.overview.roundWinner"));
  const rate = ws.tick_rate || 64;
  const entries: KeyRound[] = [];
  let pistolCount = 0;
  let streakTeam: TeamKey | null = null;
  let streakLen = 0;
  ws.rounds.forEach((r, i) => {
    let w = 0;
    const types: string[] = [];
    let title = "";
    let tone: Tone = "blue";
    let player: string | null = null;
    const atLeast = (x: number) => (w = Math.max(w, x));
    const setTitle = (x: string) => {
      if (!title) title = x;
    };
    if (r.team_a_economy === "pistol" || r.team_b_economy === "pistol") {
      pistolCount += 1;
      types.push("pistol");
      if (phases.halftime === r.round_number) atLeast(52), setTitle(t("analysis.keyRound.pistolHalf"));
      else atLeast(42), setTitle(t("analysis.keyRound.pistol"));
    }
    const upset = economy.upsets.find((u) => u.round === r.round_number);
    if (upset) {
      types.push(upset.force ? "force_upset" : "economy_upset");
      atLeast(80);
      title = upset.force ? t("analysis.keyRound.forceUpset") : t("analysis.keyRound.economyUpset");
      tone = "amber";
      if (upset.ratio <= 0.5) w += 8;
    }
    const clutchScore = (label: string) => (label.includes("1v5") ? 95 : label.includes("1v4") ? 90 : label.includes("1v3") ? 85 : 78);
    for (const e of playerEvents.filter((p) => p.round === r.round_number)) {
      if (e.type === "ace") types.push("ace"), atLeast(95), (title = "ACE"), (tone = "accent");
      else if (e.type === "multikill_4k") types.push("multikill"), atLeast(70), (title = t("analysis.overview.label4k")), (tone = "accent");
      else if (e.type.startsWith("clutch_1v")) types.push("clutch"), atLeast(clutchScore(e.type.replace("clutch_", ""))), (title = t("analysis.overview.labelClutch", { n: Number(e.type.slice("clutch_1v".length)) })), (tone = "violet");
      player = e.player;
    }
    for (const e of r.special_events) {
      if (e.type === "clutch" && e.won === true && finiteOr(e.opponents, 0) >= 2) {
        const label = `1v${Math.min(5, finiteOr(e.opponents, 0))}`;
        types.push("clutch");
        atLeast(clutchScore(label));
        title = t("analysis.overview.labelClutch", { n: Math.min(5, finiteOr(e.opponents, 0)) });
        tone = "violet";
        player = typeof e.player === "string" ? e.player : player;
      } else if (e.type === "multikill") {
        const k = finiteOr(e.kills, 0);
        if (k >= 5) types.push("ace"), atLeast(95), (title = "ACE");
        else if (k === 4) types.push("multikill"), atLeast(70), (title = t("analysis.overview.label4k"));
        player = typeof e.player === "string" ? e.player : player;
        tone = "accent";
      }
    }
    const leaderOf = (a: number, b: number): TeamKey | null => (a > b ? "a" : b > a ? "b" : null);
    if (r.round_number >= late) {
      const before = leaderOf(r.team_a_score_before, r.team_b_score_before);
      const after = leaderOf(r.team_a_score_after, r.team_b_score_after);
      if (before && after && before !== after) types.push("lead_change"), atLeast(78), (w += 12), setTitle(t("analysis.keyRound.leadChange"));
      else if (r.team_a_score_before !== r.team_b_score_before && r.team_a_score_after === r.team_b_score_after) types.push("tie"), atLeast(72), (w += 8), setTitle(t("analysis.keyRound.tie"));
    }
    let runLength = 0;
    if (r.winner_team_key) for (let j = i; j < n && ws.rounds[j].winner_team_key === r.winner_team_key; j++) runLength += 1;
    if (runLength >= 5) types.push("streak_start"), atLeast(74), setTitle(t("analysis.keyRound.streakStart"));
    else if (runLength === 4) types.push("streak_start"), atLeast(66), setTitle(t("analysis.keyRound.streakStart"));
    if (r.winner_team_key && streakTeam && r.winner_team_key !== streakTeam && streakLen >= 4) types.push("streak_end"), atLeast(64), setTitle(t("analysis.keyRound.streakEnd"));
    if (r.winner_team_key === streakTeam) streakLen += 1;
    else if (r.winner_team_key) (streakTeam = r.winner_team_key), (streakLen = 1);
    if (Math.max(r.team_a_score_after, r.team_b_score_after) >= d - 1 && r.team_a_score_after !== r.team_b_score_after && match.state === "completed")
      types.push("match_point"), atLeast(50), setTitle(t("analysis.keyRound.matchPoint"));
    if (trend.turningRound === r.round_number) types.push("lead_change"), atLeast(82), setTitle(t("analysis.keyRound.turn")), (tone = "amber");
    if (r.round_number >= late) w += 8;
    if (!types.length) return;
    const winner = name(r.winner_team_key);
    let description: string;
    // A round without a winner (the demo ends before its outcome) says so, not "Round winner won".
    if (!r.winner_team_key) description = t("analysis.rounds.headlineNoWinner", { n: r.round_number });
    else if (player && title) {
      const pt = teams.get(lower(player));
      description = t(pt && r.winner_team_key && pt !== r.winner_team_key ? "analysis.keyRound.descLost" : "analysis.keyRound.descWon", { player, title, winner });
    } else if (types.includes("force_upset")) description = t("analysis.keyRound.descForce", { winner });
    else if (types.includes("economy_upset")) description = t("analysis.keyRound.descEconomy", { winner });
    else if (types.includes("streak_start") && runLength >= 4) description = t("analysis.keyRound.descStreak", { winner });
    else description = t("analysis.keyRound.descWin", { winner });
    const freeze = finiteOr(r.freeze_end_tick, 0);
    const secs = (freeze - matchStart) / rate;
    const timestamp = freeze > 0 && matchStart > 0 && rate > 0 && freeze >= matchStart ? `${Math.floor(secs / 60)}:${String(Math.floor(secs % 60)).padStart(2, "0")}` : `R${r.round_number}`;
    entries.push({ round: r.round_number, score: w, types: [...new Set(types)], title, tone, player, description, timestamp, scoreA: r.team_a_score_after, scoreB: r.team_b_score_after });
  });
  const last = ws.rounds[n - 1];
  const completed = match.state === "completed" && match.winnerKey;
  const final: KeyRound = {
    round: last.round_number,
    score: 100,
    types: ["final"],
    title: completed ? t("analysis.keyRound.final") : t("analysis.keyRound.lastRound"),
    tone: completed ? "accent" : "blue",
    player: null,
    description: t(completed ? "analysis.keyRound.descFinal" : "analysis.keyRound.descLast", { n: last.round_number, a: match.scoreA, b: match.scoreB }),
    timestamp: `R${last.round_number}`,
    scoreA: last.team_a_score_after,
    scoreB: last.team_b_score_after,
    final: true,
  };
  const merged = new Map<number, KeyRound>();
  for (const e of [...entries, final]) {
    const prev = merged.get(e.round);
    if (!prev) merged.set(e.round, { ...e });
    else if (e.score > prev.score) merged.set(e.round, { ...e, types: [...new Set([...prev.types, ...e.types])], final: prev.final || e.final });
    else prev.types = [...new Set([...prev.types, ...e.types])];
  }
  const finalEntry = merged.get(last.round_number)!;
  const rest = [...merged.values()].filter((e) => e !== finalEntry).sort((a, b) => b.score - a.score);
  const chosen: KeyRound[] = [];
  const individual = ["ace", "multikill", "clutch"];
  for (const e of rest) {
    if (chosen.length >= 4) break;
    const entry = { ...e, types: [...e.types] };
    if (entry.types.includes("pistol") && chosen.some((c) => c.types.includes("pistol"))) {
      entry.types = entry.types.filter((x) => x !== "pistol");
      if (!entry.types.length) continue;
    }
    const isEconomy = entry.types.some((x) => x === "force_upset" || x === "economy_upset");
    if (isEconomy && chosen.filter((c) => c.types.some((x) => x === "force_upset" || x === "economy_upset")).length >= 2) continue;
    const isIndividual = entry.types.some((x) => individual.includes(x));
    if (isIndividual && chosen.filter((c) => c.types.some((x) => individual.includes(x))).length >= 2) continue;
    chosen.push(entry);
  }
  chosen.push(finalEntry);
  return chosen.sort((a, b) => a.round - b.round).slice(0, 5);
}

function mainlineOf(ws: NormalizedWorkspace, match: MatchInfo, trend: ReturnType<typeof trendOf>, side: ReturnType<typeof sidePerformanceOf>, t: TranslateFn) {
  const { scoreA: a, scoreB: b } = match;
  const w = match.winnerKey;
  const winner = w === "a" ? ws.team_a_name : ws.team_b_name;
  const loser = w === "a" ? ws.team_b_name : ws.team_a_name;
  const ws1 = Math.max(a, b);
  const ls1 = Math.min(a, b);
  let text: string;
  if (match.state === "empty") text = t("analysis.story.empty");
  else if (match.state === "tied") text = t("analysis.story.tied", { a, b });
  else if (match.state === "incomplete") text = t("analysis.story.incomplete", { a, b });
  else if (match.hasOvertime && trend.winnerDeficit >= 3 && trend.winnerOvertimeWins > 0) text = t("analysis.story.otComeback", { winner, deficit: trend.winnerDeficit, a: ws1, b: ls1 });
  else if (match.hasOvertime) text = t("analysis.story.overtime", { regulation: trend.regulationScore, winner, n: trend.winnerOvertimeWins, a: ws1, b: ls1 });
  else if (trend.winnerDeficit >= 3) text = t("analysis.story.comeback", { winner, deficit: trend.winnerDeficit, round: trend.turningRound ?? "?", a: ws1, b: ls1 });
  else if (match.scoreDiff >= 7) text = t("analysis.story.dominant", { winner, round: trend.leadRound, a: ws1, b: ls1 });
  else if (trend.secondHalfGain >= 4) text = t("analysis.story.secondHalfChase", { loser, gain: trend.secondHalfGain, winner, a: ws1, b: ls1 });
  else if (match.scoreDiff <= 2) text = t("analysis.story.close", { winner, a: ws1, b: ls1 });
  else text = t("analysis.story.won", { winner, a: ws1, b: ls1 });
  const tags: { key: string; label: string; tone: Tone }[] = [];
  if (match.state !== "empty") {
    if (match.hasOvertime) tags.push({ key: "overtime", label: t("analysis.story.tagOvertime"), tone: "accent" });
    if (trend.winnerDeficit >= 3) tags.push({ key: "reverse", label: t("analysis.story.tagReverse"), tone: "amber" });
    else if (match.state === "completed" && match.scoreDiff >= 7) tags.push({ key: "blowout", label: t("analysis.story.tagBlowout"), tone: "amber" });
    if (trend.leadChanges >= 3) tags.push({ key: "back-and-forth", label: t("analysis.story.tagBackAndForth"), tone: "blue" });
    const all = side.ctTotal + side.tTotal;
    if (side.ctTotal - side.tTotal >= 4 && side.ctTotal >= 0.6 * all) tags.push({ key: "ct-dominant", label: t("analysis.story.tagCt"), tone: "blue" });
    else if (side.tTotal - side.ctTotal >= 4 && side.tTotal >= 0.6 * all) tags.push({ key: "t-dominant", label: t("analysis.story.tagT"), tone: "amber" });
    if (trend.longestStreak.length >= 5) tags.push({ key: "streak", label: t("analysis.story.tagStreak"), tone: "accent" });
  }
  return {
    title: t("analysis.story.title"),
    text,
    tags: tags.slice(0, 3),
    biggestLead: Math.max(trend.maxLeadA, trend.maxLeadB),
    longestStreak: trend.longestStreak.length,
  };
}

export function buildMatchOverview(ws: NormalizedWorkspace, t: TranslateFn = (k, p) => translate("zh", k, p)) {
  const phases = phaseMetaOf(ws);
  const match = matchInfo(ws, phases);
  const teams = teamOfName(ws.players);
  const trend = trendOf(ws, phases, match, t);
  const sidePerformance = sidePerformanceOf(ws, phases, t);
  const economy = economyOf(ws, trend.longestStreak, t);
  const opening = openingOf(ws, teams, t);
  const objective = objectiveOf(ws, teams, t);
  const playerEvents = playerEventsOf(ws, teams, t);
  const keyRounds = keyRoundsOf(ws, phases, match, trend, economy, playerEvents, teams, t);
  return { match, phaseMeta: phases, mainline: mainlineOf(ws, match, trend, sidePerformance, t), trend, sidePerformance, economy, opening, objective, playerEvents, keyRounds };
}

export type MatchOverview = ReturnType<typeof buildMatchOverview>;
export type { JsonObject as OverviewRecord };
