// Kills of the round timeline grouped by weapon, and the one compilation clip of a group.
import type { TranslateFn } from "../../../lib/i18n/translate";
import { localizeItemName, resolveItemModel } from "../../../lib/items/weapon-catalog";
import { killIconStem } from "../replay/lib/kill-icon-stem";
import { finiteNumber } from "../../../lib/numbers";
import type { JsonObject } from "../../../lib/api/narrow";

export interface WeaponGroup {
  key: string;
  name: string;
  events: JsonObject[];
  killCount: number;
  roundCount: number;
  firstTick: number;
}

const kindOf = (e: JsonObject) => e.record_type ?? e.type;

export function timelineRows(timeline: unknown): JsonObject[] {
  return Array.isArray(timeline) ? (timeline.filter((r) => r && typeof r === "object") as JsonObject[]) : [];
}

export function weaponGroupKey(e: JsonObject): string {
  const key = e.weapon_key ?? e.weapon;
  const model = resolveItemModel(key, e.weapon_name);
  if (model) return model;
  const stem = killIconStem(key, e.weapon_name);
  const text = `${String(key ?? "")} ${String(e.weapon_name ?? "")}`.toLowerCase();
  if (stem === "ak47" && !text.includes("ak47") && !text.includes("ak_47")) {
    const raw = String(key || e.weapon_name || "").toLowerCase().replace(/^weapon_/, "").trim();
    return raw || "unknown";
  }
  return stem;
}

export function weaponGroups(timeline: unknown, locale: string): WeaponGroup[] {
  const groups = new Map<string, JsonObject[]>();
  for (const row of timelineRows(timeline)) {
    for (const e of Array.isArray(row.events) ? (row.events as JsonObject[]) : []) {
      if (!e || kindOf(e) !== "kill" || finiteNumber(e.tick) === undefined) continue;
      const event = { ...e, round: finiteNumber(e.round) ?? finiteNumber(row.round_number) ?? finiteNumber(row.round) };
      const key = weaponGroupKey(event);
      groups.set(key, [...(groups.get(key) ?? []), event]);
    }
  }
  return [...groups]
    .map(([key, events]) => {
      const sorted = [...events].sort((a, b) => (a.tick as number) - (b.tick as number));
      const name = typeof sorted[0].weapon_name === "string" && sorted[0].weapon_name ? String(localizeItemName(sorted[0].weapon_name, locale)) : key;
      return { key, name, events: sorted, killCount: sorted.length, roundCount: new Set(sorted.map((e) => e.round)).size, firstTick: sorted[0].tick as number };
    })
    .sort((a, b) => b.killCount - a.killCount || a.firstTick - b.firstTick);
}

export function weaponGroupSummary(groups: WeaponGroup[]) {
  return { groupCount: groups.length, killCount: groups.reduce((n, g) => n + g.killCount, 0) };
}

export function buildWeaponKillClip(events: JsonObject[], weaponKey: string, weaponName: string, mapName: string, player: string, demoFilename: string, t: TranslateFn): JsonObject {
  const sorted = [...events].sort((a, b) => (finiteNumber(a.tick) ?? 0) - (finiteNumber(b.tick) ?? 0));
  const windows = sorted.map((e) => {
    const s = (e.suggested_clip && typeof e.suggested_clip === "object" ? e.suggested_clip : {}) as JsonObject;
    const tick = finiteNumber(e.tick) ?? 0;
    const start = finiteNumber(e.start_tick) ?? finiteNumber(s.start_tick) ?? Math.max(0, tick - 384);
    const endRaw = finiteNumber(e.end_tick) ?? finiteNumber(s.end_tick);
    const end = endRaw !== undefined && endRaw > start ? endRaw : tick + 256;
    return [start, end];
  });
  const part = (v: string) => encodeURIComponent((v || "unknown").toLowerCase());
  const id = ["weapon_kills", part(demoFilename), part(player), part(weaponKey)].join(":");
  const start = Math.min(...windows.map((w) => w[0]));
  const end = Math.max(...windows.map((w) => w[1]));
  const n = sorted.length;
  const posthumous = sorted.filter((e) => e.posthumous === true);
  return {
    clip_id: id,
    client_clip_uid: id,
    title: t("analysis.weapons.clipTitle", { weapon: weaponName }),
    round: sorted[0]?.round,
    category: "compilation",
    compilation_kind: "weapon_kills",
    weapon_used: weaponName,
    weapon_key: weaponKey,
    kill_count: n,
    start_tick: start,
    clip_min_tick: start,
    end_tick: end,
    clip_max_tick: end,
    map_name: mapName || "unknown",
    context_tags: [`🔫 ${weaponName}`, t("analysis.weapons.killsTag", { n })],
    queue_summary_line: t("analysis.weapons.summaryLine", { weapon: weaponName, n }),
    killers: sorted.map(() => player),
    victims: sorted.map((e) => e.victim_name ?? ""),
    victim_steamid64s: sorted.map((e) => e.victim_steamid ?? null),
    victim_spec_slots: sorted.map((e) => e.victim_spec_slot ?? null),
    kill_ticks: sorted.map((e) => e.tick),
    kill_weapons: sorted.map(() => weaponKey),
    kill_headshots: sorted.map((e) => e.is_headshot === true),
    kill_tag_lists: sorted.map(() => []),
    source_rounds: sorted.map((e) => e.round),
    source_ticks: windows,
    posthumous_kills: posthumous.map((e) => ({ tick: e.tick, attacker_death_tick: e.attacker_death_tick, victim_name: e.victim_name, victim_steamid: e.victim_steamid })),
    target_spec_slot: sorted[0]?.attacker_spec_slot ?? null,
    weapon_kills_source: "round_timeline",
  };
}
