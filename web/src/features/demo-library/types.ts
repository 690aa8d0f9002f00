// Library page state: filters and sort; the item shapes are the library answers'.
export type { LibraryItem, LibraryPlayer } from "../../lib/api/library";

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
