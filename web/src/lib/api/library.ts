// Answers of the demo library calls: library items and their pages, ids, discovered demos, the
// batch summary and ingest, scans and watch-folder checks, and a demo's roster.
import { readAnalysisAnswer, readFailure, readMatchMeta, readRoster, readRosterPlayer, type AnalysisAnswer, type FailureRecord, type MatchMeta, type RosterEntry, type RosterPlayer } from "./analysis";
import { asRecord, isRecord, listOf, optBool, optNumber, optNumeric, optText, pageOf, recordOrNull, textsOf, type JsonObject, type Page } from "./narrow";

export type LibraryPlayer = RosterPlayer;

export interface LibraryItem {
  id: number;
  filename?: string;
  display_name?: string;
  path?: string;
  status?: string;
  error_msg?: string;
  // The parameters of the error code's text (`path` of a file that is gone, `reason` a file is
  // no demo) and the backend's own words for it.
  error_params?: JsonObject;
  error_text?: string;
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
  analysis_index?: JsonObject | null;
  has_player_keyboard_input?: unknown;
  remark?: string;
  clip_count?: number;
  has_result?: boolean;
  result?: AnalysisAnswer | null;
  file_size?: number;
  four_k_count?: number;
  five_k_count?: number;
  inspection_error?: { code?: string } | null;
  // The first card whose file has the same content (this one's file is a copy or a link of it).
  copy_of?: { id: number; filename?: string; path?: string } | null;
}

const nullable = <T>(read: (v: unknown) => T | undefined) => (v: unknown): T | null | undefined => (v === null ? null : read(v));

export function readLibraryItem(v: unknown): LibraryItem | null {
  if (!isRecord(v)) return null;
  const id = optNumeric(v.id);
  if (id === undefined) return null;
  const item: LibraryItem = { id };
  const texts = ["filename", "display_name", "path", "status", "error_msg", "error_text", "map_name", "source", "team_a_name", "team_b_name", "primary_target", "remark"] as const;
  for (const k of texts) {
    const t = optText(v[k]);
    if (t !== undefined) item[k] = t;
  }
  const numbers = ["team_a_score", "team_b_score", "clip_count", "file_size", "four_k_count", "five_k_count"] as const;
  for (const k of numbers) {
    const n = optNumber(v[k]);
    if (n !== undefined) item[k] = n;
  }
  const nullableNumbers = ["total_rounds", "duration_mins"] as const;
  for (const k of nullableNumbers) {
    const n = nullable(optNumber)(v[k]);
    if (n !== undefined) item[k] = n;
  }
  const nullableTexts = ["match_date", "parsed_at", "added_at"] as const;
  for (const k of nullableTexts) {
    const t = nullable(optText)(v[k]);
    if (t !== undefined) item[k] = t;
  }
  if (isRecord(v.error_params)) item.error_params = v.error_params;
  if (Array.isArray(v.players)) item.players = listOf(v.players, readRosterPlayer);
  if (Array.isArray(v.analyzed_targets)) item.analyzed_targets = textsOf(v.analyzed_targets);
  if ("analysis_index" in v) item.analysis_index = recordOrNull(v.analysis_index);
  if ("has_player_keyboard_input" in v) item.has_player_keyboard_input = v.has_player_keyboard_input;
  const hasResult = optBool(v.has_result);
  if (hasResult !== undefined) item.has_result = hasResult;
  if ("result" in v) item.result = isRecord(v.result) ? readAnalysisAnswer(v.result) : null;
  if (isRecord(v.inspection_error)) item.inspection_error = { code: optText(v.inspection_error.code) };
  else if (v.inspection_error === null) item.inspection_error = null;
  if (isRecord(v.copy_of) && optNumeric(v.copy_of.id) !== undefined) {
    item.copy_of = { id: optNumeric(v.copy_of.id) as number, filename: optText(v.copy_of.filename), path: optText(v.copy_of.path) };
  }
  return item;
}

export const readLibraryPage = (v: unknown): Page<LibraryItem> => pageOf(v, readLibraryItem);

// `library/notices`: what the library page tells once (a damaged database was replaced).
export interface LibraryNotice {
  id: string;
  params: JsonObject;
}

export const readLibraryNotices = (v: unknown): LibraryNotice[] =>
  listOf(asRecord(v).notices, (n) => (isRecord(n) && typeof n.id === "string" ? { id: n.id, params: asRecord(n.params) } : null));

export const readDemoIds = (v: unknown): number[] => listOf(asRecord(v).ids, optNumeric);

export interface DiscoveredDemo {
  id: number;
  filename?: string;
  path?: string;
  source?: string;
  file_size?: number;
  added_at?: string;
}

export function readDiscoveredDemo(v: unknown): DiscoveredDemo | null {
  if (!isRecord(v)) return null;
  const id = optNumeric(v.id);
  if (id === undefined) return null;
  return { id, filename: optText(v.filename), path: optText(v.path), source: optText(v.source), file_size: optNumber(v.file_size), added_at: optText(v.added_at) };
}

export const readDiscoveredPage = (v: unknown): Page<DiscoveredDemo> => pageOf(v, readDiscoveredDemo);

export interface BatchSummary {
  items: LibraryItem[];
  failed: FailureRecord[];
}

export function readBatchSummary(v: unknown): BatchSummary {
  const o = asRecord(v);
  return { items: listOf(o.items, readLibraryItem), failed: listOf(o.failed, readFailure) };
}

export interface IngestFailure {
  demo_id: number;
  filename?: string;
  error?: string;
}

export interface IngestAnswer {
  ingested?: number;
  failed: IngestFailure[];
}

export function readIngestAnswer(v: unknown): IngestAnswer {
  const o = asRecord(v);
  const failed = listOf(o.failed, (f): IngestFailure | null => {
    if (!isRecord(f)) return null;
    const id = optNumeric(f.demo_id);
    return id === undefined ? null : { demo_id: id, filename: optText(f.filename), error: optText(f.error) };
  });
  return { ingested: optNumber(o.ingested), failed };
}

export interface ScanResult {
  scanned: number;
  discovered_count: number;
}

export function readScanResult(v: unknown): ScanResult {
  const o = asRecord(v);
  return { scanned: optNumber(o.scanned) ?? 0, discovered_count: optNumber(o.discovered_count) ?? 0 };
}

export interface WatchPathInspection {
  valid: boolean;
  path?: string;
  demo_count?: number;
  zip_count?: number;
  error?: string;
}

export function readWatchPathInspection(v: unknown): WatchPathInspection {
  const o = asRecord(v);
  return { valid: o.valid === true, path: optText(o.path), demo_count: optNumber(o.demo_count), zip_count: optNumber(o.zip_count), error: optText(o.error) };
}

export interface DemoPlayersAnswer {
  players?: RosterEntry[];
  match_meta?: MatchMeta | null;
}

export function readDemoPlayers(v: unknown): DemoPlayersAnswer {
  const o = asRecord(v);
  const answer: DemoPlayersAnswer = {};
  if (Array.isArray(o.players)) answer.players = readRoster(o.players);
  if ("match_meta" in o) answer.match_meta = readMatchMeta(o.match_meta);
  return answer;
}

// `demos/{id}/remark`: the note, "" when there is none.
export const readRemark = (v: unknown): string => optText(asRecord(v).remark) ?? "";
