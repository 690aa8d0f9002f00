// The analysis workspace: open demos and their parsed results.
export type RosterEntry = string | Record<string, unknown>;

export interface AnalysisDemo {
  id?: number | string | null;
  filename: string;
  path?: string;
  players?: RosterEntry[];
  match_meta?: Record<string, unknown> | null;
  cached_result?: Record<string, unknown> | null;
  analysis_index?: Record<string, unknown> | null;
  analyzed_targets?: string[];
  cached_auto_player?: string;
  has_player_keyboard_input?: boolean | null;
  inspection_error?: { code?: string } | null;
  [key: string]: unknown;
}

export interface PlayerResult {
  clips: Record<string, unknown>[];
  match_meta: Record<string, unknown> | null;
  timeline?: unknown;
  round_timeline?: unknown;
  ai_reviewed?: boolean;
  [key: string]: unknown;
}

export interface ParsedMatch {
  players: Record<string, PlayerResult>;
  analysis_workspace: Record<string, unknown> | null;
  has_player_keyboard_input: unknown;
  demo_path: string | null;
  demo_filename: string | null;
}

export interface FailureRecord {
  id?: string | number | null;
  filename?: string | null;
  code?: string | null;
  [key: string]: unknown;
}

export interface FreezeChoice {
  picked: number[];
}

export interface AnalysisResultMeta {
  ok?: boolean;
  stale?: boolean;
  reason?: string;
}
