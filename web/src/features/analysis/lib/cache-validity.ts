// Whether a cached analysis can be reused instead of analysing the demo again.
import type { AnalysisDemo } from "../../../lib/workspace-types";
import { rosterPlayers } from "./roster";
import { isRecord } from "../../../lib/api/narrow";

export const ANALYSIS_ALGORITHM_VERSION = "match-workspace-2026.11.07-posthumous-kills-v1";


export function isReusableResult(result: unknown): boolean {
  if (!isRecord(result) || !isRecord(result.analysis_workspace)) return false;
  const ws = result.analysis_workspace;
  return ws.version !== undefined && ws.version !== null && ws.algorithm_version === ANALYSIS_ALGORITHM_VERSION;
}

export function cacheCovers(demo: AnalysisDemo): boolean {
  const roster = rosterPlayers(demo.players).map((p) => p.toLowerCase());
  if (roster.length === 0) return false;
  const index = demo.analysis_index;
  if (isRecord(index)) {
    if (index.algorithm_version !== ANALYSIS_ALGORITHM_VERSION || !Array.isArray(index.players)) return false;
    const indexed = new Set(index.players.map((p) => String(p).toLowerCase()));
    return roster.every((p) => indexed.has(p));
  }
  const result = demo.cached_result;
  if (!isRecord(result) || !isRecord(result.players) || !isReusableResult(result)) return false;
  const rounds = (result.analysis_workspace as Record<string, unknown>).rounds;
  if (!Array.isArray(rounds) || rounds.length === 0) return false;
  const entries = new Map(Object.entries(result.players).map(([k, v]) => [k.toLowerCase(), v]));
  return roster.every((p) => isRecord(entries.get(p)));
}
