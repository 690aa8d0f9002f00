// Answers of the match history calls: the account's matches with its summary, and the
// connection test of the credentials form.
import { asRecord, isRecord, listOf, optId, readShape, type Shape } from "./narrow";

const MATCH = {
  map: "text",
  mode: "text",
  result: "text",
  score_own: "number",
  score_opp: "number",
  duration_sec: "number",
  played_at: "text",
  rounds: "list",
  kills: "number",
  deaths: "number",
  assists: "number",
  headshot_pct: "number",
  adr: "number",
  mvp_count: "number",
  rating: "number",
  ace_count: "number",
  demo_url: "text",
  demo_expired: "bool",
  demo_in_library: "bool",
  demo_expires_at: "text",
} as const;

export type HistoryMatch = Shape<typeof MATCH> & { match_id: string };

function readMatch(v: unknown): HistoryMatch | null {
  if (!isRecord(v)) return null;
  const id = optId(v.match_id);
  return id === undefined ? null : { ...readShape(v, MATCH), match_id: String(id) };
}

const PLAYER = { name: "text", avatar: "text", cs_rating: "number", cs_rating_delta: "number", steam_id64: "text" } as const;
const SUMMARY = { wins: "number", losses: "number", avg_kd: "number", headshot_pct: "number", avg_adr: "number", rating: "number" } as const;

export interface MatchList {
  player?: Shape<typeof PLAYER>;
  stats_summary?: Shape<typeof SUMMARY>;
  matches: HistoryMatch[];
}

export function readMatchList(v: unknown): MatchList {
  const o = asRecord(v);
  const list: MatchList = { matches: listOf(o.matches, readMatch) };
  if (isRecord(o.player)) list.player = readShape(o.player, PLAYER);
  if (isRecord(o.stats_summary)) list.stats_summary = readShape(o.stats_summary, SUMMARY);
  return list;
}

// `match-history/test-connection`: the account's name.
export const readConnectionName = (v: unknown): string => readShape(v, { name: "text" }).name ?? "";
