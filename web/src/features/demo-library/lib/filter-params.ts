// Query parameters of the list calls, built from the advanced filters.
import type { AdvancedFilters } from "../types";

function nonNegativeInt(text: string): number | undefined {
  const t = text.trim();
  if (!/^\d+$/.test(t)) return undefined;
  return Number(t);
}

function nonNegativeDecimal(text: string): number | undefined {
  const t = text.trim();
  if (!/^(\d+(\.\d*)?|\.\d+)$/.test(t)) return undefined;
  return Number(t);
}

// Local start or end of a calendar day (year-month-day) as an ISO time.
export function dayBoundary(date: string, end: boolean): string | undefined {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date.trim());
  if (!m) return undefined;
  const d = end
    ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 23, 59, 59, 999)
    : new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 0, 0, 0, 0);
  return Number.isNaN(d.getTime()) ? undefined : d.toISOString();
}

export function filterParams(f: AdvancedFilters): Record<string, string | number> {
  const out: Record<string, string | number> = {};
  const text = (name: string, value: string) => {
    if (value.trim()) out[name] = value.trim();
  };
  const num = (name: string, value: number | undefined) => {
    if (value !== undefined) out[name] = value;
  };
  text("map_name", f.mapName);
  if (f.status && f.status !== "all") out.status = f.status;
  text("player_query", f.playerQuery);
  text("steam_query", f.steamQuery);
  num("min_kills", nonNegativeInt(f.minKills));
  num("max_deaths", nonNegativeInt(f.maxDeaths));
  num("min_assists", nonNegativeInt(f.minAssists));
  num("min_kd", nonNegativeDecimal(f.minKd));
  num("rounds_min", nonNegativeInt(f.roundsMin));
  num("rounds_max", nonNegativeInt(f.roundsMax));
  num("duration_min", nonNegativeDecimal(f.durationMin));
  num("duration_max", nonNegativeDecimal(f.durationMax));
  const from = dayBoundary(f.dateFrom, false);
  if (from) out.date_from = from;
  const to = dayBoundary(f.dateTo, true);
  if (to) out.date_to = to;
  return out;
}

export function hasAdvancedFilters(f: AdvancedFilters): boolean {
  return Object.entries(f).some(([k, v]) => (k === "status" ? v !== "all" && v !== "" : String(v).trim() !== ""));
}
