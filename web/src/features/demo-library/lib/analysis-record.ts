// The analysis demo record a library item becomes when it is loaded into the workspace.
import type { AnalysisDemo } from "../../../lib/workspace-types";
import type { LibraryItem } from "../types";

const nonBlank = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";

function boolOrNull(...values: unknown[]): boolean | null {
  for (const v of values) {
    if (v === true || v === 1) return true;
    if (v === false || v === 0) return false;
  }
  return null;
}

function firstPlayerKey(players: unknown[] | undefined): string {
  const first = players?.[0] as { player_key?: unknown } | undefined;
  return nonBlank(first?.player_key) ? first.player_key : "";
}

export function analysisRecordOf(
  item: LibraryItem,
  players: unknown[],
  playersMeta: Record<string, unknown> | null | undefined,
): AnalysisDemo {
  const result = item.result ?? null;
  const resultMeta = (result?.match_meta ?? null) as Record<string, unknown> | null;
  const analyzedTargets = Array.isArray(result?.analyzed_target_players) ? result.analyzed_target_players.filter(nonBlank) : [];
  const cachedAuto =
    (nonBlank(item.primary_target) && item.primary_target) ||
    analyzedTargets[0] ||
    (nonBlank(result?.auto_target_player) && result!.auto_target_player) ||
    (nonBlank(resultMeta?.target_player) && (resultMeta!.target_player as string)) ||
    firstPlayerKey(players) ||
    "";
  return {
    id: item.id,
    filename: nonBlank(item.display_name) ? item.display_name : item.filename ?? "",
    path: item.path,
    players: players as AnalysisDemo["players"],
    match_meta: playersMeta ?? resultMeta,
    cached_result: (result as Record<string, unknown> | null) ?? null,
    analysis_index: item.analysis_index ?? null,
    analyzed_targets: Array.isArray(item.analyzed_targets) ? item.analyzed_targets : [],
    cached_auto_player: cachedAuto,
    has_player_keyboard_input: boolOrNull(item.has_player_keyboard_input, result?.has_player_keyboard_input),
    ...(item.inspection_error ? { inspection_error: item.inspection_error } : {}),
  };
}
