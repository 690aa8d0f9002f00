// What the team panels show at the current sample: live kills and deaths, kill stars of the
// round, whether a player stands in smoke or fire, carried grenades and the held weapon.
import { activeSampleIndex, defaultCellSize, type EffectTrack } from "../area-effects/effect-layers";
import { killIconStem } from "./kill-icon-stem";
import { cleanText } from "./replay-text";
import type { ReplayEvent, ReplayRound } from "./replay-types";
import { finiteNumber } from "../../../../lib/numbers";

const key = (v: unknown) => cleanText(v).toLowerCase();

// Kills as the analysis counts them: of an opponent (a player of the other team by the roster,
// or one the roster does not know, such as a bot); deaths of every kind.
export function liveStatistics(rounds: ReplayRound[], currentRound: number, tick: number, roster: { name: string; team_key: string }[] = []): Map<string, { kills: number; deaths: number }> {
  const teams = new Map(roster.map((p) => [key(p.name), p.team_key]));
  const stats = new Map<string, { kills: number; deaths: number }>();
  const entry = (name: string) => {
    let s = stats.get(name);
    if (!s) stats.set(name, (s = { kills: 0, deaths: 0 }));
    return s;
  };
  const seen = new Set<string>();
  for (const r of rounds) {
    const n = Number(r.round_number);
    if (!(n <= currentRound)) continue;
    for (const e of r.events ?? []) {
      if (e.type !== "kill") continue;
      if (n === currentRound && (finiteNumber(e.tick) ?? 0) > tick) continue;
      const id = JSON.stringify([n, e.tick, e.actor, e.target]);
      if (seen.has(id)) continue;
      seen.add(id);
      const actor = key(e.actor);
      const victim = key(e.target);
      const teamKill = teams.has(actor) && teams.get(actor) === teams.get(victim);
      if (actor && actor !== "world" && actor !== victim && !teamKill) entry(actor).kills += 1;
      if (victim) entry(victim).deaths += 1;
    }
  }
  return stats;
}

export function roundKillStars(events: ReplayEvent[], tick: number, roster: { name: string; team_key: string }[], cap = 5): Map<string, number> {
  const teams = new Map(roster.map((p) => [key(p.name), p.team_key]));
  const seen = new Set<string>();
  const stars = new Map<string, number>();
  for (const e of events) {
    if (e.type !== "kill" || (finiteNumber(e.tick) ?? 0) > tick) continue;
    const actor = key(e.actor);
    const victim = key(e.target);
    if (!actor || actor === "world" || !teams.has(actor) || !teams.has(victim) || teams.get(actor) === teams.get(victim)) continue;
    const id = JSON.stringify([e.tick, actor, victim, e.weapon]);
    if (seen.has(id)) continue;
    seen.add(id);
    stars.set(actor, Math.min(cap, (stars.get(actor) ?? 0) + 1));
  }
  return stars;
}

export function utilityExposure(
  players: { name?: string; is_alive?: boolean; x: number; y: number; z: number }[],
  tracks: EffectTrack[],
  tick: number,
  hideTick: number,
): Map<string, { smoked: boolean; burning: boolean }> {
  const areas: { type: string; cells: number[][]; r: number }[] = [];
  for (const t of tracks ?? []) {
    if (t.type !== "smoke" && t.type !== "inferno") continue;
    const i = activeSampleIndex(t, tick, hideTick);
    if (i < 0) continue;
    const s = t.samples![i];
    if (!Array.isArray(s.cells) || !s.cells.length) continue;
    const size = Number(s.cell_size) || Number(t.cell_size) || defaultCellSize(t.type);
    areas.push({ type: t.type, cells: s.cells as number[][], r: Math.max(1, size / 2) });
  }
  const out = new Map<string, { smoked: boolean; burning: boolean }>();
  for (const p of players) {
    const name = key(p.name);
    if (p.is_alive === false || !name || ![p.x, p.y, p.z].every(Number.isFinite)) continue;
    const state = { smoked: false, burning: false };
    for (const a of areas) {
      if (state.smoked && state.burning) break;
      if (a.type === "smoke" && state.smoked) continue;
      if (a.type === "inferno" && state.burning) continue;
      for (const c of a.cells) {
        if (Math.abs(p.x - c[0]) > a.r || Math.abs(p.y - c[1]) > a.r) continue;
        if (a.type === "smoke" && [8, 36, 64].some((h) => Math.abs(p.z + h - c[2]) <= a.r)) {
          state.smoked = true;
          break;
        }
        if (a.type === "inferno" && Math.abs(p.z - c[2]) <= 72) {
          state.burning = true;
          break;
        }
      }
    }
    out.set(name, state);
  }
  return out;
}

export interface UtilityGroup {
  kind: "smoke" | "fire" | "he" | "flash" | "decoy";
  labelKey: string;
  icon: string;
  count: number;
}

export function utilityGroups(inventory: string[]): UtilityGroup[] {
  const groups = new Map<UtilityGroup["kind"], UtilityGroup>();
  const add = (kind: UtilityGroup["kind"], labelKey: string, icon: string) => {
    const g = groups.get(kind);
    if (g) g.count += 1;
    else groups.set(kind, { kind, labelKey, icon, count: 1 });
  };
  for (const raw of inventory ?? []) {
    const e = String(raw).toLowerCase().replace(/^weapon_/, "");
    if (e.includes("smoke")) add("smoke", "analysis.utility.smoke", "smokegrenade");
    else if (/molotov|incendiary|incgrenade/.test(e)) {
      if (/incendiary|incgrenade/.test(e)) add("fire", "analysis.utility.incendiary", "incgrenade");
      else add("fire", "analysis.utility.molotov", "molotov");
    } else if (/high explosive|hegrenade|he grenade/.test(e)) add("he", "analysis.utility.he", "hegrenade");
    else if (e.includes("flash")) add("flash", "analysis.utility.flash", "flashbang");
    else if (e.includes("decoy")) add("decoy", "analysis.utility.decoy", "decoy");
  }
  const order: UtilityGroup["kind"][] = ["smoke", "fire", "he", "flash", "decoy"];
  return order.filter((k) => groups.has(k)).map((k) => groups.get(k)!);
}

const MELEE = ["knife", "bayonet", "karambit", "shadow_daggers", "gut", "flip", "ursus", "stiletto", "talon", "navaja", "nomad", "paracord", "skeleton", "survival", "bowie", "falchion", "huntsman"];
const NOT_A_GUN = [...MELEE, "smoke", "flash", "hegrenade", "he_grenade", "molotov", "incendiary", "incgrenade", "decoy", "taser", "zeus", "c4", "defuser", "healthshot", "kevlar", "assaultsuit", "helmet", "vest"];
const norm = (e: string) => e.toLowerCase().replace(/^weapon_/, "").replace(/[\s-]+/g, "_");
const isGear = (e: string) => norm(e) === "armor" || NOT_A_GUN.some((w) => norm(e).includes(w));
const isMelee = (e: string) => MELEE.some((w) => norm(e).includes(w));

export function heldWeapon(state: { weapon?: unknown; inventory?: string[] } | null | undefined): string {
  const own = cleanText(state?.weapon).replace(/^weapon_/i, "");
  if (own && !/^-?\d+(\.\d+)?$/.test(own)) return own;
  const inventory = state?.inventory ?? [];
  const guns = inventory.filter((e) => !isGear(e));
  return guns.find((e) => killIconStem(e, "", null) !== "") ?? guns[0] ?? inventory.find(isMelee) ?? "knife";
}
