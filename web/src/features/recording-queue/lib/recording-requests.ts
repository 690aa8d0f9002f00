// Turns queue items into the recording requests the backend records from: one request per
// clip with its demo, recorded player, events or rounds and timing options.
import { isFullyPosthumous } from "../../../lib/posthumous-kills";
import { filterRoundWindows, parseRoundWindows } from "../../../lib/round-compilation";
import type { QueueItem } from "../stores/use-recording-queue-store";
import { clampPacing, DEFAULT_PACING, isPlainObject, stripPovDefaults, type Pacing } from "./pacing";
import { finiteNumber } from "../../../lib/numbers";
import type { JsonObject } from "../../../lib/api/narrow";


export type RequestType =
  | "highlight"
  | "fail"
  | "timeline_kill"
  | "timeline_death"
  | "kill_compilation"
  | "death_compilation"
  | "round_compilation"
  | "timeline_round";

export interface PlayerRef {
  name: string;
  steamid64: string;
  spec_slot?: number;
}

export interface RecordingRequest {
  request_id: string;
  request_type: RequestType;
  source_type: "kill" | "defuse" | "death" | "round";
  demo: JsonObject;
  target_player: PlayerRef;
  events: JsonObject[];
  rounds: JsonObject[];
  options: JsonObject;
  source_ref: JsonObject;
  player_aliases?: Record<string, string>;
  _merged_from?: number;
}

export const DEFAULT_RECORDING_OPTIONS: Readonly<JsonObject> = Object.freeze({
  highlight_pre_sec: 3,
  highlight_post_sec: 2,
  kill_jump_cut_threshold_sec: 12,
  timeline_kill_pre_sec: 3,
  timeline_kill_post_sec: 2,
  death_pre_sec: 3,
  death_post_sec: 2,
  kill_compilation_pre_sec: 2,
  kill_compilation_post_sec: 1.5,
  kill_compilation_jump_cut_threshold_sec: 10,
  death_compilation_pre_sec: 2,
  death_compilation_post_sec: 1.5,
  death_compilation_merge_gap_sec: 2,
  round_freeze_preroll_sec: 3,
  round_death_post_sec: 2,
  round_alive_post_sec: 3,
  enable_victim_pov: false,
  interleave_pov_pairs: false,
  victim_pov_pre_sec: null,
  victim_pov_post_sec: 1.5,
  enable_fail_killer_pov: false,
  fail_killer_pre_sec: 3,
  fail_killer_post_sec: 2,
  demo_end_guard_sec: 1.5,
  final_round_extra_post_sec: 2,
  obs_transition_enabled: null,
  obs_transition_name: null,
  obs_transition_duration_ms: null,
});

const GROUP_KINDS = new Set(["weapon_kills", "all_kills", "all_deaths", "rival_kills"]);
const KILL_COMPILATIONS = new Set(["rival_kills", "all_kills", "weapon_kills"]);
const DEATH_COMPILATIONS = new Set(["nemesis_deaths", "all_deaths"]);

const trimmed = (v: unknown) => (typeof v === "string" ? v.trim() : v === null || v === undefined ? "" : String(v).trim());
const text = (v: unknown) => (typeof v === "string" ? v : v === null || v === undefined ? "" : String(v));
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const truthyNum = (v: unknown): number | undefined => {
  const n = finiteNumber(v);
  return n ? n : undefined;
};
const slotNumber = (v: unknown): number | null => {
  if (v === null || v === undefined || v === "" || typeof v === "boolean") return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
};

export function newRequestId(): string {
  return globalThis.crypto?.randomUUID?.() ?? `${Math.random().toString(36).slice(2)}${Date.now().toString(36)}`;
}

export function groupReplayKind(clip: JsonObject | null | undefined): "group_victim_replays" | "group_killer_replays" | null {
  if (!clip || trimmed(clip.timeline_source) !== "") return null;
  if (clip.category === "highlight" && list(clip.kill_ticks).length >= 2) return "group_victim_replays";
  if (clip.category === "compilation") {
    if (KILL_COMPILATIONS.has(text(clip.compilation_kind))) return "group_victim_replays";
    if (clip.compilation_kind === "all_deaths") return "group_killer_replays";
  }
  return null;
}

export function isGroupReplayActive(item: { clipData?: JsonObject; pacing_override?: Pacing } | null | undefined): boolean {
  const clip = item?.clipData;
  const kind = groupReplayKind(clip);
  const o = item?.pacing_override;
  if (!kind || !isPlainObject(o) || o[kind] !== true || isFullyPosthumous(clip)) return false;
  return kind === "group_killer_replays" ? o.killer_pov === true : o.victim_pov === true;
}

export function isDefuseClip(clip: JsonObject | null | undefined): boolean {
  if (!clip || clip.category !== "highlight" || clip.kill_count !== 0 || list(clip.kill_ticks).length) return false;
  return clip.weapon_used === "拆弹器" || clip.weapon_used === "defuse_kit";
}

export function isRoundDeathCompilation(clip: JsonObject | null | undefined): boolean {
  return Boolean(clip && clip.category === "compilation" && clip.compilation_kind === "freeze_to_death");
}

export function pacingToOptions(p: Pacing): JsonObject {
  const o: JsonObject = {};
  const has = (k: string) => p[k] !== undefined;
  if (has("pre_first_sec")) {
    for (const k of ["highlight_pre_sec", "kill_compilation_pre_sec", "timeline_kill_pre_sec", "death_pre_sec", "death_compilation_pre_sec"]) o[k] = p.pre_first_sec;
  }
  if (has("post_last_sec")) {
    for (const k of ["highlight_post_sec", "kill_compilation_post_sec", "timeline_kill_post_sec", "death_post_sec", "death_compilation_post_sec"]) o[k] = p.post_last_sec;
  }
  if (has("max_gap_sec")) {
    o.kill_jump_cut_threshold_sec = p.max_gap_sec;
    o.kill_compilation_jump_cut_threshold_sec = p.max_gap_sec;
  }
  if (p.victim_pov === true) o.enable_victim_pov = true;
  if (p.pov_interleaved === true) o.interleave_pov_pairs = true;
  if (has("victim_pov_pre_sec")) o.victim_pov_pre_sec = p.victim_pov_pre_sec;
  if (has("victim_pov_post_sec")) o.victim_pov_post_sec = p.victim_pov_post_sec;
  if (p.killer_pov === true) {
    o.enable_fail_killer_pov = true;
    o.fail_killer_pre_sec = p.killer_pov_pre_sec ?? p.victim_pov_pre_sec ?? 1.5;
    o.fail_killer_post_sec = p.killer_pov_post_sec ?? p.victim_pov_post_sec ?? 1.5;
  } else {
    if (has("killer_pov_pre_sec")) o.fail_killer_pre_sec = p.killer_pov_pre_sec;
    if (has("killer_pov_post_sec")) o.fail_killer_post_sec = p.killer_pov_post_sec;
  }
  return o;
}

function players(match: JsonObject | null): JsonObject[] {
  return list(match?.all_players).filter(isPlainObject) as JsonObject[];
}

export function specSlotOf(name: unknown, steamid: unknown, match: JsonObject | null): number | null {
  const all = players(match);
  const sid = trimmed(steamid);
  let found: JsonObject | undefined;
  if (sid) found = all.find((p) => trimmed(p.steamid64) === sid);
  const n = trimmed(name);
  if (!found && n) found = all.find((p) => trimmed(p.name) === n) ?? all.find((p) => trimmed(p.name).toLowerCase() === n.toLowerCase());
  return found ? slotNumber(found.spec_slot) : null;
}

function steamIdByName(name: unknown, match: JsonObject | null): string {
  const map = match?.nameToSteamId;
  if (!isPlainObject(map)) return "";
  return text(map[text(name)]);
}

function playerRef(name: unknown, steamid: unknown, slot: number | null | undefined, match: JsonObject | null): PlayerRef {
  const ref: PlayerRef = { name: text(name), steamid64: text(steamid) || steamIdByName(name, match) };
  if (slot !== null && slot !== undefined) ref.spec_slot = slot;
  return ref;
}

function killerSteamId(clip: JsonObject, name: unknown, match: JsonObject | null): string {
  for (const v of [clip.killer_steamid64, clip.killer_steam_id, clip.killer_steamid, list(clip.killers_steamid64s)[0]]) {
    if (text(v) !== "") return text(v);
  }
  return steamIdByName(name, match);
}

function demoBlock(item: QueueItem, clip: JsonObject, match: JsonObject | null): JsonObject {
  const totalRounds = finiteNumber(match?.total_rounds) ?? 0;
  return {
    demo_path: item.demoPath || "",
    demo_filename: item.demoFilename || "",
    map_name: text(clip.map_name) || text(match?.map_name) || "unknown",
    tick_rate: truthyNum(clip.tick_rate) ?? 64,
    first_tick: 0,
    demo_end_tick: truthyNum(match?.demo_end_tick) ?? truthyNum(clip.clip_max_tick) ?? finiteNumber(clip.end_tick) ?? 0,
    final_round: totalRounds,
    final_round_start_tick: 0,
    final_round_end_tick: totalRounds !== 0 && totalRounds === clip.round ? (finiteNumber(clip.clip_max_tick) ?? 0) : 0,
    server_name: text(match?.server_name),
    all_players: Array.isArray(match?.all_players) ? match!.all_players : [],
  };
}

function sourceRef(item: QueueItem, clip: JsonObject): JsonObject {
  const ref: JsonObject = {
    original_clip_id: clip.clip_id ?? null,
    timeline_event_id: clip.timeline_event_id ?? null,
    queue_item_id: item.id ?? null,
    group_id: GROUP_KINDS.has(text(clip.compilation_kind)) ? clip.compilation_kind : null,
    context_tags: Array.isArray(clip.context_tags) ? clip.context_tags : [],
  };
  if (isDefuseClip(clip)) ref.defuse_window = { round: clip.round, start_tick: clip.start_tick, end_tick: clip.end_tick };
  return ref;
}

function dispatch(clip: JsonObject): RequestType | null {
  const source = trimmed(clip.timeline_source);
  if (source === "round_timeline_round") return "timeline_round";
  if (source === "round_timeline_event") {
    const kind = trimmed(clip.timeline_record_kind);
    return kind === "kill" ? "timeline_kill" : kind === "death" ? "timeline_death" : null;
  }
  const category = trimmed(clip.category);
  if (category === "highlight") return "highlight";
  if (category === "fail") return "fail";
  if (category === "compilation") {
    const kind = trimmed(clip.compilation_kind);
    if (kind === "freeze_to_death") return "round_compilation";
    if (KILL_COMPILATIONS.has(kind)) return "kill_compilation";
    if (DEATH_COMPILATIONS.has(kind)) return "death_compilation";
  }
  return null;
}

const SOURCE_TYPES: Record<RequestType, RecordingRequest["source_type"]> = {
  highlight: "kill",
  fail: "death",
  timeline_kill: "kill",
  timeline_death: "death",
  kill_compilation: "kill",
  death_compilation: "death",
  round_compilation: "round",
  timeline_round: "round",
};

function firstKillTick(clip: JsonObject): unknown {
  return list(clip.kill_ticks)[0];
}

function killEvents(clip: JsonObject, target: PlayerRef, match: JsonObject | null, compilation: boolean): JsonObject[] {
  const victims = list(clip.victims);
  const sids = list(clip.victim_steamid64s);
  const slots = list(clip.victim_spec_slots);
  return list(clip.kill_ticks).map((tick, i) => {
    const name = victims[i];
    const sid = text(sids[i]) || steamIdByName(name, match);
    const slot = slotNumber(slots[i]) ?? specSlotOf(name, sid, match);
    const event: JsonObject = {
      event_type: "kill",
      tick,
      round: compilation ? (list(clip.source_rounds)[i] ?? clip.round) : clip.round,
      killer: target,
      victim: playerRef(name ?? "", sid, slot, match),
      target_player: target,
      perspective: "killer",
    };
    if (compilation) {
      const shots = list(clip.shots_to_kill)[i];
      const tags = list(clip.kill_tag_lists)[i];
      event.weapon = text(list(clip.kill_weapons)[i]);
      event.headshot = Boolean(list(clip.kill_headshots)[i]);
      event.tags = Array.isArray(tags) ? tags : [];
      event.shots_to_kill = shots === null || shots === undefined || shots === "" || !Number.isFinite(Number(shots)) ? null : Number(shots);
    }
    return event;
  });
}

function roundRecords(clip: JsonObject): { rounds: JsonObject[]; maxEnd: number } {
  const windows = parseRoundWindows(clip);
  const chosen = filterRoundWindows(clip, windows);
  const raw = list(clip.freeze_to_death_round_windows).filter(isPlainObject) as JsonObject[];
  const rawOf = (round: number) => raw.find((w) => Number(w.round) === round);
  const validOf = (round: number) => windows.find((w) => w.round === round);
  let maxEnd = 0;
  const rounds = chosen.map((w) => {
    const round = w.round as number;
    const next = validOf(round + 1);
    const rawNext = rawOf(round + 1);
    maxEnd = Math.max(maxEnd, finiteNumber(w.round_end_tick) ?? 0, finiteNumber(rawOf(round)?.end_tick) ?? 0);
    return {
      round,
      round_start_tick: w.round_start_tick ?? rawOf(round)?.start_tick ?? null,
      round_end_tick: w.round_end_tick ?? null,
      freeze_start_tick: null,
      freeze_end_tick: w.freeze_end_tick,
      next_round_start_tick: next?.round_start_tick ?? rawNext?.start_tick ?? null,
      next_round_freeze_start_tick: rawNext?.freeze_start_tick ?? null,
      next_round_freeze_end_tick: next?.freeze_end_tick ?? null,
      target_death_tick: w.death_tick ?? null,
    };
  });
  return { rounds, maxEnd };
}

const ROUND_DEMO_DROPPED = ["source_ticks", "source_rounds", "source_round_ends", "fixed_segment_pacing", "kill_ticks", "death_ticks", "death_tick", "clip_min_tick", "clip_max_tick", "freeze_to_death_round_windows"];

export function buildRecordingRequest(item: QueueItem, match: JsonObject | null, base: Pacing): RecordingRequest | null {
  const clip = item?.clipData;
  if (!isPlainObject(clip)) return null;
  const P = clampPacing({ ...stripPovDefaults(base), ...(isPlainObject(item.pacing_override) ? item.pacing_override : {}) });
  const O = pacingToOptions(P);
  if (isGroupReplayActive(item)) {
    O[groupReplayKind(clip)!] = true;
    O.interleave_pov_pairs = false;
  }
  if (isFullyPosthumous(clip)) {
    O.enable_victim_pov = false;
    O.enable_fail_killer_pov = false;
    O.interleave_pov_pairs = false;
    O.victim_pov_post_sec = Math.min((P.post_last_sec as number) || 1, 1.5);
  }
  for (const k of ["obs_transition_enabled", "obs_transition_name", "obs_transition_duration_ms"]) {
    if (k in item && item[k] !== undefined) O[k] = item[k];
  }
  const type = dispatch(clip);
  if (!type) return null;
  if (type === "round_compilation") {
    for (const k of ["round_freeze_preroll_sec", "round_death_post_sec", "round_alive_post_sec"]) if (P[k] !== undefined) O[k] = P[k];
  }

  const targetSlot = slotNumber(
    type === "timeline_kill" ? clip.attacker_spec_slot : type === "timeline_death" ? clip.victim_spec_slot : clip.target_spec_slot,
  );
  const target = playerRef(item.targetPlayer ?? "", item.targetSteamId ?? "", targetSlot, match);
  let events: JsonObject[] = [];
  let rounds: JsonObject[] = [];
  let demo = demoBlock(item, clip, match);

  switch (type) {
    case "highlight":
      events = killEvents(clip, target, match, false);
      break;
    case "kill_compilation":
      events = killEvents(clip, target, match, true);
      break;
    case "fail": {
      const name = clip.killer_name;
      const killer = playerRef(name ?? "", killerSteamId(clip, name, match), slotNumber(clip.killer_spec_slot), match);
      events = [{ event_type: "death", tick: clip.death_tick ?? firstKillTick(clip) ?? 0, round: clip.round, killer, victim: target, target_player: target, perspective: "victim" }];
      break;
    }
    case "timeline_kill": {
      const name = clip.victim_name ?? list(clip.victims)[0] ?? "";
      const sid = text(clip.victim_steamid) || text(list(clip.victim_steamid64s)[0]) || steamIdByName(name, match);
      const slot = slotNumber(clip.victim_spec_slot) ?? specSlotOf(name, sid, match);
      const victim = playerRef(name, sid, slot, match);
      events = [{ event_type: "kill", tick: clip.tick ?? firstKillTick(clip) ?? 0, round: clip.round, killer: target, victim, target_player: target, perspective: "killer" }];
      break;
    }
    case "timeline_death": {
      const name = clip.attacker_name ?? clip.killer_name ?? "";
      const sid = text(clip.attacker_steamid) || killerSteamId(clip, name, match);
      const killer = playerRef(name, sid, slotNumber(clip.attacker_spec_slot), match);
      events = [{ event_type: "death", tick: clip.tick ?? clip.death_tick ?? firstKillTick(clip) ?? 0, round: clip.round, killer, victim: target, target_player: target, perspective: "victim" }];
      break;
    }
    case "death_compilation": {
      const killers = list(clip.killers);
      const sids = list(clip.killers_steamid64s);
      const slots = list(clip.killers_spec_slots);
      events = list(clip.kill_ticks).map((tick, i) => {
        const name = killers[i] ?? clip.killer_name ?? "";
        const sid = text(sids[i]) || steamIdByName(name, match);
        return {
          event_type: "death",
          tick,
          round: list(clip.source_rounds)[i] ?? clip.round,
          killer: playerRef(name, sid, slotNumber(slots[i]), match),
          victim: target,
          target_player: target,
          perspective: "victim",
        };
      });
      break;
    }
    case "round_compilation": {
      const built = roundRecords(clip);
      rounds = built.rounds;
      const stripped: JsonObject = { ...clip };
      for (const k of ROUND_DEMO_DROPPED) delete stripped[k];
      demo = demoBlock(item, stripped, match);
      if (!((finiteNumber(match?.demo_end_tick) ?? 0) > 0)) demo.demo_end_tick = Math.max(finiteNumber(demo.demo_end_tick) ?? 0, built.maxEnd);
      break;
    }
    case "timeline_round":
      rounds = [{
        round: clip.round,
        round_start_tick: clip.start_tick ?? 0,
        round_end_tick: clip.end_tick ?? 0,
        freeze_start_tick: null,
        freeze_end_tick: clip.clip_min_tick ?? null,
        next_round_start_tick: null,
        next_round_freeze_start_tick: null,
        next_round_freeze_end_tick: null,
        target_death_tick: clip.death_tick ?? null,
      }];
      break;
  }

  const options: JsonObject = { ...DEFAULT_RECORDING_OPTIONS, ...O };
  if (type !== "round_compilation") options.posthumous_mode = clip.posthumous_mode === "victim" ? "victim" : "skip";
  return {
    request_id: newRequestId(),
    request_type: type,
    source_type: type === "highlight" && isDefuseClip(clip) ? "defuse" : SOURCE_TYPES[type],
    demo,
    target_player: target,
    events,
    rounds,
    options,
    source_ref: sourceRef(item, clip),
  };
}

const lowerEq = (a: string, b: string) => a !== "" && b !== "" && (a === b || a.toLowerCase() === b.toLowerCase());

function metaFromResult(result: unknown, player: string): JsonObject | null {
  if (!isPlainObject(result)) return null;
  const ps = isPlainObject(result.players) ? (result.players as Record<string, JsonObject>) : {};
  const own = player ? ps[player] : undefined;
  const first = Object.values(ps)[0];
  const meta = (own?.match_meta ?? first?.match_meta ?? result.match_meta) as unknown;
  return isPlainObject(meta) ? meta : null;
}

export function resolveMatchMeta(item: QueueItem, uploaded: unknown[] = [], parsed: unknown[] = [], library: unknown[] = []): JsonObject | null {
  if (isPlainObject(item.matchMeta)) return item.matchMeta;
  const F = trimmed(item.demoFilename);
  const D = trimmed(item.demoPath);
  const N = trimmed(item.targetPlayer);
  const same = (name: string, path: string) => (D !== "" && path !== "" && D === path) || lowerEq(F, name);
  for (let i = 0; i < parsed.length; i += 1) {
    const M = (isPlainObject(parsed[i]) ? parsed[i] : {}) as JsonObject;
    const U = (isPlainObject(uploaded[i]) ? uploaded[i] : {}) as JsonObject;
    const name = trimmed(M.demo_filename || U.filename);
    const path = trimmed(M.demo_path || U.path);
    if (!same(name, path)) continue;
    const fromMatch = metaFromResult({ players: M.players }, N);
    if (fromMatch) return fromMatch;
    return isPlainObject(U.match_meta) ? U.match_meta : null;
  }
  for (const entry of library) {
    if (!isPlainObject(entry)) continue;
    if (!same(trimmed(entry.filename), trimmed(entry.path))) continue;
    return metaFromResult(entry.result, N);
  }
  return null;
}

export interface BuildOptions {
  uploadedDemos?: unknown[];
  parsedMatches?: unknown[];
  libraryItems?: unknown[];
  mergeTimelineClips?: boolean;
}

export function buildRecordingRequests(queue: QueueItem[], globalPacing: Pacing, opts: BuildOptions = {}): RecordingRequest[] {
  const base: Pacing = { ...DEFAULT_PACING, ...stripPovDefaults(globalPacing) };
  const out: RecordingRequest[] = [];
  for (const item of queue) {
    const request = buildRecordingRequest(item, resolveMatchMeta(item, opts.uploadedDemos, opts.parsedMatches, opts.libraryItems), base);
    if (request) out.push(request);
  }
  if (!opts.mergeTimelineClips) return out;
  return mergeTimelineRequests(out, {
    thresholdSec: truthyNum(globalPacing?.max_gap_sec) ?? 12,
    tickRate: truthyNum(out[0]?.demo.tick_rate) ?? 64,
  });
}

const firstEvent = (r: RecordingRequest) => (r.events[0] ?? {}) as JsonObject;
const num0 = (v: unknown) => finiteNumber(Number(v)) ?? 0;

export function mergeTimelineRequests(requests: RecordingRequest[], { thresholdSec = 12, tickRate = 64 } = {}): RecordingRequest[] {
  const T = Math.max(0, Math.round(thresholdSec * tickRate));
  const isCandidate = (r: RecordingRequest) => r.request_type === "timeline_kill" || r.request_type === "timeline_death";
  if (!requests.some(isCandidate)) return requests;
  const kept = requests.filter((r) => !isCandidate(r));
  const groups = new Map<string, RecordingRequest[]>();
  for (const r of requests.filter(isCandidate)) {
    const key = `${text(r.demo.demo_filename)}::${r.target_player.name}::${text(r.demo.map_name)}`;
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key)!.push(r);
  }
  const runs: RecordingRequest[][] = [];
  for (const group of groups.values()) {
    const sorted = [...group].sort((a, b) => num0(firstEvent(a).round) - num0(firstEvent(b).round) || num0(firstEvent(a).tick) - num0(firstEvent(b).tick));
    let run: RecordingRequest[] = [];
    for (const r of sorted) {
      const last = run[run.length - 1];
      const victimMode = (x: RecordingRequest) => x.options.posthumous_mode === "victim";
      const joins =
        last &&
        !victimMode(r) &&
        !victimMode(last) &&
        num0(firstEvent(r).round) === num0(firstEvent(last).round) &&
        num0(firstEvent(r).tick) - num0(firstEvent(last).tick) >= 0 &&
        num0(firstEvent(r).tick) - num0(firstEvent(last).tick) <= T;
      if (joins) run.push(r);
      else {
        if (run.length) runs.push(run);
        run = [r];
      }
    }
    if (run.length) runs.push(run);
  }
  const merged = runs.map((run) => {
    if (run.length === 1) return run[0];
    const lead = run.find((r) => r.request_type === "timeline_kill") ?? run[0];
    const anyKill = run.some((r) => r.request_type === "timeline_kill");
    const ids = run.map((r) => r.source_ref.timeline_event_id).filter((id) => id !== null && id !== undefined && id !== "");
    const source_ref: JsonObject = { ...lead.source_ref };
    if (ids.length) source_ref.merged_timeline_event_ids = ids;
    return {
      ...lead,
      request_type: anyKill ? "timeline_kill" : "timeline_death",
      source_type: anyKill ? "kill" : "death",
      events: run.flatMap((r) => r.events).sort((a, b) => num0(a.tick) - num0(b.tick)),
      source_ref,
      _merged_from: run.length,
    } as RecordingRequest;
  });
  return [...kept, ...merged];
}

export function applySessionTransition(requests: RecordingRequest[], session: JsonObject): RecordingRequest[] {
  const extra: JsonObject = {};
  if (session.obs_transition_enabled !== null && session.obs_transition_enabled !== undefined) extra.obs_transition_enabled = Boolean(session.obs_transition_enabled);
  if (session.obs_transition_name !== null && session.obs_transition_name !== undefined && session.obs_transition_name !== "") extra.obs_transition_name = session.obs_transition_name;
  const d = session.obs_transition_duration_ms;
  if (d !== null && d !== undefined && d !== "" && Number.isFinite(Number(d))) extra.obs_transition_duration_ms = Number(d);
  if (!Object.keys(extra).length) return requests;
  return requests.map((r) => ({ ...r, options: { ...r.options, ...extra } }));
}
