// Builds the analysis state of open demos: parsed entries from cached results, target
// players, freeze-to-death choices, and the merge of an analysis answer.
import type { AnalysisAnswer, ClipRecord, MatchMeta } from "../../../lib/api/analysis";
import type { AnalysisDemo, FreezeChoice, ParsedMatch, PlayerResult } from "../../../lib/workspace-types";
import { isReusableResult } from "./cache-validity";
import { clampTotalRounds, freezeClipOf, normalizeFreezeFilter } from "./freeze-to-death";
import { rosterPlayers } from "./roster";

const nonBlank = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";

export function newClientClipUid(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c?.randomUUID) return c.randomUUID();
  return `clip-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
}

export function withClientIds(clips: ClipRecord[] | null | undefined): ClipRecord[] {
  return (clips ?? []).map((c) => (nonBlank(c.client_clip_uid) ? c : { ...c, client_clip_uid: newClientClipUid() }));
}

function metaOrNull(...candidates: (MatchMeta | null | undefined)[]): MatchMeta | null {
  for (const c of candidates) if (c) return c;
  return null;
}

export function parsedEntryFromRecord(record: AnalysisDemo): ParsedMatch | null {
  const result = record.cached_result;
  if (!result || !isReusableResult(result)) return null;
  const players: Record<string, PlayerResult> = {};
  if (result.players) {
    for (const [key, p] of Object.entries(result.players)) {
      if (!key.trim()) continue;
      players[key] = {
        clips: withClientIds(p.clips),
        match_meta: metaOrNull(p.match_meta, result.match_meta, record.match_meta),
        timeline: p.timeline ?? null,
        round_timeline: p.round_timeline ?? null,
      };
    }
    if (Object.keys(players).length === 0) return null;
  } else if (nonBlank(record.cached_auto_player) && Array.isArray(result.clips)) {
    players[record.cached_auto_player] = {
      clips: withClientIds(result.clips),
      match_meta: metaOrNull(result.match_meta, record.match_meta),
      timeline: result.timeline ?? null,
      round_timeline: result.round_timeline ?? null,
    };
  } else {
    return null;
  }
  return {
    players,
    analysis_workspace: result.analysis_workspace ?? null,
    has_player_keyboard_input: record.has_player_keyboard_input ?? null,
    demo_path: record.path ?? null,
    demo_filename: record.filename ?? null,
  };
}

export function selectedPlayersOfRecord(record: AnalysisDemo): string[] {
  if (Array.isArray(record.analyzed_targets) && record.analyzed_targets.length > 0) return [...record.analyzed_targets];
  const result = record.cached_result ?? {};
  const analyzed = (result.analyzed_target_players ?? []).filter(nonBlank);
  if (analyzed.length > 0) return analyzed;
  if (result.players && Object.keys(result.players).length > 0) return Object.keys(result.players);
  if (nonBlank(record.cached_auto_player)) return [record.cached_auto_player];
  return rosterPlayers(record.players);
}

function metaRounds(meta: MatchMeta | null | undefined): number | undefined {
  return meta?.total_rounds;
}

export function freezeChoiceOfRecord(record: AnalysisDemo): FreezeChoice | null {
  const index = record.analysis_index;
  if (index && Object.prototype.hasOwnProperty.call(index, "freeze_to_death_round_filter")) {
    return { picked: normalizeFreezeFilter(index.freeze_to_death_round_filter, clampTotalRounds(metaRounds(record.match_meta))) };
  }
  const result = record.cached_result ?? null;
  if (!result) return null;
  const total = clampTotalRounds(metaRounds(result.match_meta) ?? metaRounds(record.match_meta));
  let clips: ClipRecord[] | undefined;
  if (result.players) {
    const keys = Object.keys(result.players);
    const target = nonBlank(result.auto_target_player) && keys.includes(result.auto_target_player) ? result.auto_target_player : keys[0];
    clips = target ? result.players[target]?.clips : undefined;
  } else {
    clips = result.clips;
  }
  const clip = freezeClipOf(clips);
  if (!clip) return null;
  return { picked: normalizeFreezeFilter(clip.freeze_to_death_round_filter, total) };
}

// Freeze-to-death choice after an analysis answer, from the first target player's clips.
export function freezeChoiceFromAnswer(players: Record<string, PlayerResult>, firstTarget: string, demo: AnalysisDemo): FreezeChoice {
  const first = Object.values(players)[0];
  const total = clampTotalRounds(metaRounds(first?.match_meta) ?? metaRounds(demo.match_meta));
  const clip = freezeClipOf(players[firstTarget]?.clips);
  return { picked: clip ? normalizeFreezeFilter(clip.freeze_to_death_round_filter, total) : [] };
}

export function mergeAnalysisAnswer(earlier: ParsedMatch | null, answer: AnalysisAnswer, demo: AnalysisDemo): ParsedMatch {
  const merged: Record<string, PlayerResult> = { ...(earlier?.players ?? {}) };
  for (const [key, p] of Object.entries(answer.players ?? {})) {
    merged[key] = { ...p, match_meta: metaOrNull(p.match_meta, answer.match_meta, demo.match_meta), clips: withClientIds(p.clips) };
  }
  return {
    players: merged,
    analysis_workspace: metaOrNull(answer.analysis_workspace, earlier?.analysis_workspace),
    has_player_keyboard_input: answer.has_player_keyboard_input ?? demo.has_player_keyboard_input ?? null,
    demo_path: demo.path ?? null,
    demo_filename: demo.filename ?? null,
  };
}

export function analysisBodyRounds(demo: AnalysisDemo, useIndex: boolean, choice: FreezeChoice | null | undefined): number[] | null {
  let rounds: unknown;
  if (useIndex && demo.analysis_index) rounds = demo.analysis_index.freeze_to_death_round_filter;
  else rounds = choice?.picked;
  if (!Array.isArray(rounds) || rounds.length === 0) return null;
  return [...rounds].map(Number).sort((a, b) => a - b);
}
