// Match history rules: client-side filters, paging, CSV export and the display of ratings,
// results, rounds and play times.
import type { HistoryMatch } from "../../../lib/api/match-history";

export type { HistoryMatch } from "../../../lib/api/match-history";

export interface MatchFilters {
  search: string;
  map: string;
  result: string;
  time: string;
  mode: string;
}

export const DEFAULT_FILTERS: MatchFilters = { search: "", map: "all_maps", result: "all_results", time: "all_time", mode: "all" };
export const MAP_CHOICES = ["all_maps", "de_mirage", "de_inferno", "de_dust2", "de_nuke", "de_ancient", "de_vertigo", "de_anubis", "de_overpass"];
export const RESULT_CHOICES = ["all_results", "win", "loss", "tie"];
export const TIME_CHOICES = ["all_time", "last_7", "last_30"];
export const MODE_CHOICES = ["all", "premier", "competitive"];
export const PAGE_SIZE = 20;
export const ROUND_CELLS = 24;
const DAY_MS = 86_400_000;

export function filterMatches(matches: readonly HistoryMatch[], f: MatchFilters, now: number): HistoryMatch[] {
  const q = f.search.trim().toLowerCase();
  return matches.filter((m) => {
    if (q && !String(m.match_id).toLowerCase().includes(q)) return false;
    if (f.map !== "all_maps" && m.map !== f.map) return false;
    if (f.result !== "all_results" && m.result !== f.result) return false;
    if (f.mode !== "all" && m.mode !== f.mode) return false;
    if (f.time === "last_7" || f.time === "last_30") {
      const played = Date.parse(m.played_at ?? "");
      const days = f.time === "last_7" ? 7 : 30;
      if (!Number.isFinite(played) || played < now - days * DAY_MS || played > now) return false;
    }
    return true;
  });
}

export function pageCount(total: number): number {
  return Math.max(1, Math.ceil(total / PAGE_SIZE));
}

export function pageRange(page: number, total: number): { from: number; to: number } {
  const from = total === 0 ? 0 : (page - 1) * PAGE_SIZE + 1;
  return { from, to: Math.min(total, page * PAGE_SIZE) };
}

const CSV_FIELDS = ["match_id", "map", "mode", "result", "score_own", "score_opp", "kills", "deaths", "assists", "headshot_pct", "adr", "rating", "played_at"] as const;

export function matchesCsv(matches: readonly HistoryMatch[]): string {
  const lines = [CSV_FIELDS.join(",")];
  for (const m of matches) lines.push(CSV_FIELDS.map((f) => (m[f] === undefined || m[f] === null ? "" : String(m[f]))).join(","));
  return lines.join("\n");
}

const RATING_TIERS: [number, string][] = [
  [25000, "#f5c542"],
  [20000, "#ff5b5b"],
  [15000, "#ff6ec1"],
  [10000, "#b478ff"],
  [5000, "#6aa9ff"],
  [0, "#9aa0a8"],
];

export function ratingColour(rating: number): string {
  for (const [min, colour] of RATING_TIERS) if (rating >= min) return colour;
  return RATING_TIERS[RATING_TIERS.length - 1][1];
}

export function resultColour(result: unknown): string {
  return result === "win" ? "#2eb86a" : result === "loss" ? "#e0556a" : "#d97706";
}

export type RoundCell = "won" | "lost" | "none";

export function roundCells(rounds: unknown): RoundCell[] {
  const list = Array.isArray(rounds) ? rounds.slice(0, ROUND_CELLS) : [];
  const cells: RoundCell[] = list.map((r) => (r === true ? "won" : r === false ? "lost" : "none"));
  while (cells.length < ROUND_CELLS) cells.push("none");
  return cells;
}

const two = (n: number) => String(n).padStart(2, "0");

export function playedAtText(value: unknown): string {
  const d = new Date(String(value ?? ""));
  if (Number.isNaN(d.getTime())) return "";
  return `${two(d.getFullYear() % 100)}/${two(d.getMonth() + 1)}/${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

export function statTone(value: unknown): "good" | "low" | "plain" {
  if (typeof value !== "number" || !Number.isFinite(value)) return "plain";
  if (value >= 1.2) return "good";
  if (value < 0.95) return "low";
  return "plain";
}

// Whole days and remaining whole hours until the demo leaves the game's servers; null once passed.
export function expiryRemaining(expiresAt: unknown, now: number): { days: number; hours: number } | null {
  const end = Date.parse(String(expiresAt ?? ""));
  if (!Number.isFinite(end) || end <= now) return null;
  const hoursLeft = Math.floor((end - now) / 3_600_000);
  return { days: Math.floor(hoursLeft / 24), hours: hoursLeft % 24 };
}

export function demoFileName(matchId: string): string {
  return `match730_${matchId}.dem`;
}
