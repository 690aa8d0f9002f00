// Clip records for one round-timeline event and for one whole round, as the recording queue
// takes them.
import type { TranslateFn } from "../../../lib/i18n/translate";
import { localizeItemName } from "../../../lib/items/weapon-catalog";
import { finiteNumber } from "../../../lib/numbers";
import type { JsonObject } from "../../../lib/api/narrow";

const blankToNull = (v: unknown) => (typeof v === "string" && v.trim() !== "" ? v : null);

export function timelineEventToClip({ event: E, mapName, targetPlayer, round, t, locale }: {
  event: JsonObject;
  mapName?: string | null;
  targetPlayer?: string | null;
  round?: unknown;
  t: TranslateFn;
  locale?: string;
}): JsonObject {
  const suggested = (E.suggested_clip && typeof E.suggested_clip === "object" ? E.suggested_clip : {}) as JsonObject;
  const start = finiteNumber(E.start_tick) ?? finiteNumber(suggested.start_tick) ?? 0;
  let end = finiteNumber(E.end_tick) ?? finiteNumber(suggested.end_tick);
  if (end === undefined || end <= start) end = start + 640;
  const kindRaw = E.record_type ?? E.type;
  const kind = kindRaw === "kill" || kindRaw === "death" ? kindRaw : "other";
  const roundNumber = finiteNumber(round) ?? finiteNumber(E.round) ?? 0;
  const tick = finiteNumber(E.tick);
  const id = E.id !== undefined && E.id !== null && E.id !== "" ? `tl_${String(E.id)}` : `tl_${roundNumber}-${String(E.tick)}-${kind}`;
  const weaponRaw = (E.weapon_name ?? E.weapon ?? "") as string;
  const weapon = weaponRaw ? String(localizeItemName(weaponRaw, locale || "zh")) : "";
  const victim = typeof E.victim_name === "string" ? E.victim_name : "";
  const attacker = typeof E.attacker_name === "string" ? E.attacker_name : "";
  let summary: string;
  if (kind === "kill") summary = victim ? t("timeline.killText", { vic: victim }) : t("timeline.killFallback");
  else if (kind === "death") summary = attacker ? t("timeline.deathText", { atk: attacker }) : t("timeline.deathFallback");
  else summary = t("timeline.otherEvent");
  if (kind !== "other" && weapon) summary += ` · ${weapon}`;
  const clip: JsonObject = {
    clip_id: id,
    client_clip_uid: id,
    round: roundNumber,
    category: kind === "death" ? "fail" : "highlight",
    weapon_used: weapon,
    kill_count: kind === "kill" ? 1 : 0,
    start_tick: start,
    end_tick: end,
    clip_min_tick: start,
    clip_max_tick: end,
    map_name: mapName || "unknown",
    context_tags: [],
    queue_summary_line: summary,
    posthumous_kills:
      kind === "kill" && E.posthumous === true
        ? [{ tick: E.tick, attacker_death_tick: E.attacker_death_tick, victim_name: E.victim_name, victim_steamid: E.victim_steamid }]
        : [],
    timeline_record_kind: kind,
    kill_ticks: kind === "kill" && tick !== undefined ? [tick] : [],
    death_tick: kind === "death" ? (E.tick ?? null) : null,
    attacker_spec_slot: E.attacker_spec_slot ?? null,
    victim_spec_slot: E.victim_spec_slot ?? null,
    timeline_source: "round_timeline_event",
    timeline_event_id: String(E.id ?? ""),
    _timeline_target: targetPlayer || null,
  };
  if (kind === "death") {
    clip.killer_name = blankToNull(E.attacker_name);
    clip.killer_steamid64 = blankToNull(E.attacker_steamid);
  }
  if (kind === "kill" && victim) {
    clip.victims = [victim];
    clip.victim_steamid64s = [E.victim_steamid ?? null];
  }
  return clip;
}

export function timelineRoundToClip({ roundRow: R, mapName, targetPlayer, demoFilename, demoPath, targetSteamId, t }: {
  roundRow: JsonObject;
  mapName?: string | null;
  targetPlayer?: string | null;
  demoFilename?: string | null;
  demoPath?: string | null;
  targetSteamId?: string | null;
  t: TranslateFn;
}): JsonObject {
  const round = finiteNumber(R.round_number) ?? finiteNumber(R.round);
  const start = finiteNumber(R.start_tick) ?? finiteNumber(R.round_start_tick) ?? 0;
  let end = finiteNumber(R.record_end_tick) ?? finiteNumber(R.end_tick) ?? finiteNumber(R.round_end_tick) ?? start + 2880;
  if (end <= start) end = start + 640;
  const deaths = (Array.isArray(R.events) ? (R.events as JsonObject[]) : [])
    .filter((e) => (e?.record_type ?? e?.type) === "death" && (finiteNumber(e.tick) ?? 0) > 0)
    .map((e) => e.tick as number);
  if (deaths.length) {
    end = Math.min(end, Math.max(...deaths) + 128);
    if (end <= start) end = start + 64;
  }
  const id = `tl_round:${JSON.stringify([demoPath || demoFilename || "", targetSteamId || targetPlayer || "", round ?? "x"])}`;
  const stats = (R.player_stats && typeof R.player_stats === "object" ? R.player_stats : R.summary && typeof R.summary === "object" ? R.summary : {}) as JsonObject;
  return {
    clip_id: id,
    client_clip_uid: id,
    round: round ?? 0,
    category: "highlight",
    weapon_used: "",
    kill_count: 0,
    start_tick: start,
    end_tick: end,
    clip_min_tick: start,
    clip_max_tick: end,
    map_name: mapName || "unknown",
    context_tags: [],
    queue_summary_line: t("timeline.roundSummary", { tk: finiteNumber(stats.kills) ?? 0, td: finiteNumber(stats.deaths) ?? 0, ta: finiteNumber(stats.assists) ?? 0 }),
    timeline_record_kind: "round",
    fixed_segment_pacing: true,
    kill_ticks: [],
    target_spec_slot: R.target_player_spec_slot ?? null,
    timeline_source: "round_timeline_round",
    _timeline_target: targetPlayer || null,
  };
}
