// The analysis workspace: open demos and their parsed results. The backend shapes they are
// built from are the analysis answers of lib/api/analysis.
import type { AnalysisAnswer, OpenedDemo, PlayerResult } from "./api/analysis";
import type { JsonObject } from "./api/narrow";

export type { ClipRecord, FailureRecord, MatchMeta, PlayerResult, RosterEntry, RosterPlayer } from "./api/analysis";

// An open demo: as opened or uploaded, or a library item loaded with its cached analysis.
export interface AnalysisDemo extends OpenedDemo {
  cached_result?: AnalysisAnswer | null;
  analysis_index?: JsonObject | null;
  analyzed_targets?: string[];
  cached_auto_player?: string;
}

export interface ParsedMatch {
  players: Record<string, PlayerResult>;
  analysis_workspace: JsonObject | null;
  has_player_keyboard_input: unknown;
  demo_path: string | null;
  demo_filename: string | null;
}

export interface FreezeChoice {
  picked: number[];
}

export interface AnalysisResultMeta {
  ok?: boolean;
  stale?: boolean;
  reason?: string;
}
