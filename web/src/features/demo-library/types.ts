export type LibraryPlayer = {
  name?: string;
  team_number?: number | string;
  team?: number | string;
  steamid64?: string;
  steam_id64?: string;
  steam_id?: string;
  account_id?: string | number;
  player_key?: string;
};

export interface LibraryResult {
  match_meta?: Record<string, unknown> | null;
  clips?: Record<string, unknown>[];
  players?: Record<string, unknown> | null;
  auto_target_player?: string;
  analyzed_target_players?: string[];
  analysis_workspace?: Record<string, unknown> | null;
  total_rounds?: number;
  match_date?: string;
  has_player_keyboard_input?: unknown;
}

export interface LibraryItem {
  id: number;
  filename?: string;
  display_name?: string;
  path?: string;
  status?: string;
  error_msg?: string;
  map_name?: string;
  total_rounds?: number | null;
  duration_mins?: number | null;
  match_date?: string | null;
  parsed_at?: string | null;
  added_at?: string | null;
  source?: string;
  team_a_name?: string;
  team_b_name?: string;
  team_a_score?: number;
  team_b_score?: number;
  players?: LibraryPlayer[];
  primary_target?: string;
  analyzed_targets?: string[];
  analysis_index?: Record<string, unknown> | null;
  has_player_keyboard_input?: unknown;
  remark?: string;
  clip_count?: number;
  has_result?: boolean;
  result?: LibraryResult | null;
  file_size?: number;
  four_k_count?: number;
  inspection_error?: { code?: string } | null;
  five_k_count?: number;
}

export interface AdvancedFilters {
  mapName: string;
  status: string;
  playerQuery: string;
  steamQuery: string;
  minKills: string;
  maxDeaths: string;
  minAssists: string;
  minKd: string;
  roundsMin: string;
  roundsMax: string;
  durationMin: string;
  durationMax: string;
  dateFrom: string;
  dateTo: string;
}

export const EMPTY_FILTERS: AdvancedFilters = {
  mapName: "",
  status: "all",
  playerQuery: "",
  steamQuery: "",
  minKills: "",
  maxDeaths: "",
  minAssists: "",
  minKd: "",
  roundsMin: "",
  roundsMax: "",
  durationMin: "",
  durationMax: "",
  dateFrom: "",
  dateTo: "",
};

export interface LibrarySort {
  key: string;
  dir: "asc" | "desc";
}

export const LIBRARY_MAPS = [
  "de_dust2", "de_mirage", "de_inferno", "de_ancient", "de_nuke",
  "de_anubis", "de_overpass", "de_train", "de_cache", "de_vertigo",
] as const;
export const LIBRARY_STATUS_FILTERS = ["loaded", "parsing", "done", "error"] as const;
export const LIBRARY_SORT_KEYS = ["library", "date", "parsed", "size", "duration", "rounds", "map", "filename"] as const;
