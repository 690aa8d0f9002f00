// Answers of the analysis calls: opened and uploaded demos, analysis results per player (clips,
// round timelines, match facts) and the AI clip review.
import { asRecord, isRecord, listOf, mapOf, numbersOf, optBool, optId, optNumber, optText, recordOrNull, recordsOf, textOrNull, textsOf, withKnownFields, type JsonObject } from "./narrow";

// A roster entry: a plain player name, or a player object of the demo.
export type RosterEntry = string | RosterPlayer;

export interface RosterPlayer {
  name?: string;
  player_name?: string;
  display_name?: string;
  team_number?: number | string;
  team_num?: number | string;
  team?: number | string;
  team_name?: string;
  steamid64?: string;
  steam_id64?: string;
  steam_id?: string;
  steamid?: string;
  account_id?: string | number;
  user_id?: string | number;
  player_key?: string;
  [key: string]: unknown;
}

const textOrNumber = (v: unknown): string | number | undefined => optText(v) ?? optNumber(v);

export function readRosterPlayer(v: unknown): RosterPlayer | null {
  return withKnownFields<RosterPlayer>(v, {
    name: optText,
    player_name: optText,
    display_name: optText,
    team_number: textOrNumber,
    team_num: textOrNumber,
    team: textOrNumber,
    team_name: optText,
    steamid64: optText,
    steam_id64: optText,
    steam_id: optText,
    steamid: optText,
    account_id: textOrNumber,
    user_id: textOrNumber,
    player_key: optText,
  });
}

export const readRosterEntry = (v: unknown): RosterEntry | null => (typeof v === "string" ? v : readRosterPlayer(v));
export const readRoster = (v: unknown): RosterEntry[] => listOf(v, readRosterEntry);

// Match facts the interface reads; the rest travels on with recording requests.
export interface MatchMeta {
  map_name?: string;
  team_a_name?: string;
  team_b_name?: string;
  team_a_score?: number;
  team_b_score?: number;
  duration_mins?: number;
  total_rounds?: number;
  tick_rate?: number;
  demo_end_tick?: number;
  server_name?: string;
  target_player?: string;
  target_player_user_id?: number | string;
  target_steam_id?: string | null;
  all_players?: unknown[];
  [key: string]: unknown;
}

export function readMatchMeta(v: unknown): MatchMeta | null {
  return withKnownFields<MatchMeta>(v, {
    map_name: optText,
    team_a_name: optText,
    team_b_name: optText,
    team_a_score: optNumber,
    team_b_score: optNumber,
    duration_mins: optNumber,
    total_rounds: optNumber,
    tick_rate: optNumber,
    demo_end_tick: optNumber,
    server_name: optText,
    target_player: optText,
    target_player_user_id: textOrNumber,
    target_steam_id: textOrNull,
    all_players: (x) => (Array.isArray(x) ? x : undefined),
  });
}

export interface PosthumousKill {
  tick?: number;
  attacker_death_tick?: number;
  victim_name?: string;
  victim_steamid?: string;
  [key: string]: unknown;
}

// A clip as the analysis proposes it (and as the interface builds one for timeline events,
// rounds and weapon groups): the recording queue sends it back inside recording requests.
export interface ClipRecord {
  clip_id?: number | string;
  client_clip_uid?: string;
  category?: string;
  compilation_kind?: string;
  title?: string;
  round?: number;
  map_name?: string;
  weapon_used?: string;
  kill_count?: number;
  kill_ticks?: number[];
  victims?: string[];
  killer_name?: string | null;
  context_tags?: string[];
  start_tick?: number;
  end_tick?: number;
  clip_min_tick?: number;
  clip_max_tick?: number;
  score_own?: number;
  score_opp?: number;
  round_won?: boolean;
  posthumous_mode?: string;
  posthumous_kills?: PosthumousKill[];
  timeline_source?: string;
  timeline_record_kind?: string;
  timeline_event_id?: string;
  queue_summary_line?: string;
  ai_score?: number;
  [key: string]: unknown;
}

export function readClip(v: unknown): ClipRecord | null {
  return withKnownFields<ClipRecord>(v, {
    clip_id: optId,
    client_clip_uid: optText,
    category: optText,
    compilation_kind: optText,
    title: optText,
    round: optNumber,
    map_name: optText,
    weapon_used: optText,
    kill_count: optNumber,
    kill_ticks: (x) => (Array.isArray(x) ? numbersOf(x) : undefined),
    victims: (x) => (Array.isArray(x) ? textsOf(x) : undefined),
    killer_name: textOrNull,
    context_tags: (x) => (Array.isArray(x) ? textsOf(x) : undefined),
    start_tick: optNumber,
    end_tick: optNumber,
    clip_min_tick: optNumber,
    clip_max_tick: optNumber,
    score_own: optNumber,
    score_opp: optNumber,
    round_won: optBool,
    posthumous_mode: optText,
    posthumous_kills: (x) => (Array.isArray(x) ? (recordsOf(x) as PosthumousKill[]) : undefined),
    timeline_source: optText,
    timeline_record_kind: optText,
    timeline_event_id: optText,
    queue_summary_line: optText,
    ai_score: optNumber,
  });
}

export const readClips = (v: unknown): ClipRecord[] => listOf(v, readClip);

// One event of a player's round timeline.
export interface TimelineEvent {
  id?: number | string;
  type?: string;
  record_type?: string;
  tick?: number;
  round?: number;
  time_text?: string;
  attacker_name?: string;
  victim_name?: string;
  attacker_steamid?: string;
  victim_steamid?: string;
  weapon_name?: string;
  weapon_key?: string;
  can_record?: boolean;
  posthumous?: boolean;
  attacker_death_tick?: number;
  suggested_clip?: { start_tick?: number; end_tick?: number };
  [key: string]: unknown;
}

export function readTimelineEvent(v: unknown): TimelineEvent | null {
  return withKnownFields<TimelineEvent>(v, {
    id: optId,
    type: optText,
    record_type: optText,
    tick: optNumber,
    round: optNumber,
    time_text: optText,
    attacker_name: optText,
    victim_name: optText,
    attacker_steamid: optText,
    victim_steamid: optText,
    weapon_name: optText,
    weapon_key: optText,
    can_record: optBool,
    posthumous: optBool,
    attacker_death_tick: optNumber,
    suggested_clip: (x) => (isRecord(x) ? { start_tick: optNumber(x.start_tick), end_tick: optNumber(x.end_tick) } : undefined),
  });
}

export interface RoundStats {
  kills?: number;
  deaths?: number;
  assists?: number;
  headshots?: number;
}

const readRoundStats = (v: unknown): RoundStats | undefined => {
  if (!isRecord(v)) return undefined;
  return { kills: optNumber(v.kills), deaths: optNumber(v.deaths), assists: optNumber(v.assists), headshots: optNumber(v.headshots) };
};

// One round of a player's timeline.
export interface RoundTimelineRow {
  round_number?: number;
  round?: number;
  result?: string;
  side?: string;
  score_text?: string;
  start_tick?: number;
  end_tick?: number;
  record_end_tick?: number;
  round_end_tick?: number;
  round_start_tick?: number;
  target_player_spec_slot?: number;
  player_stats?: RoundStats;
  summary?: RoundStats;
  events: TimelineEvent[];
  [key: string]: unknown;
}

export function readRoundTimelineRow(v: unknown): RoundTimelineRow | null {
  const row = withKnownFields<RoundTimelineRow>(v, {
    round_number: optNumber,
    round: optNumber,
    result: optText,
    side: optText,
    score_text: optText,
    start_tick: optNumber,
    end_tick: optNumber,
    record_end_tick: optNumber,
    round_end_tick: optNumber,
    round_start_tick: optNumber,
    target_player_spec_slot: optNumber,
    player_stats: readRoundStats,
    summary: readRoundStats,
  });
  return row && { ...row, events: listOf(asRecord(v).events, readTimelineEvent) };
}

export const readRoundTimeline = (v: unknown): RoundTimelineRow[] | null => (Array.isArray(v) ? listOf(v, readRoundTimelineRow) : null);

// One player's part of an analysis answer.
export interface PlayerResult {
  clips: ClipRecord[];
  match_meta?: MatchMeta | null;
  timeline?: unknown;
  round_timeline?: RoundTimelineRow[] | null;
  ai_reviewed?: boolean;
  ai_commentary?: string;
  ai_comment?: string;
}

export function readPlayerResult(v: unknown): PlayerResult | null {
  if (!isRecord(v)) return null;
  return {
    clips: readClips(v.clips),
    match_meta: readMatchMeta(v.match_meta),
    timeline: v.timeline ?? null,
    round_timeline: readRoundTimeline(v.round_timeline),
    ...(typeof v.ai_reviewed === "boolean" ? { ai_reviewed: v.ai_reviewed } : {}),
    ...(typeof v.ai_commentary === "string" ? { ai_commentary: v.ai_commentary } : {}),
    ...(typeof v.ai_comment === "string" ? { ai_comment: v.ai_comment } : {}),
  };
}

// An analysis answer (`demos/{id}/analyze`, `demo/parse-multi`), also the cached result of a
// library demo. Older cached results hold one player's `clips` at the top level.
export interface AnalysisAnswer {
  players?: Record<string, PlayerResult> | null;
  match_meta?: MatchMeta | null;
  analysis_workspace?: JsonObject | null;
  has_player_keyboard_input?: unknown;
  clips?: ClipRecord[];
  timeline?: unknown;
  round_timeline?: RoundTimelineRow[] | null;
  auto_target_player?: string;
  analyzed_target_players?: string[];
  total_rounds?: number;
  match_date?: string;
}

export function readAnalysisAnswer(v: unknown): AnalysisAnswer {
  const o = asRecord(v);
  const answer: AnalysisAnswer = {
    players: isRecord(o.players) ? mapOf(o.players, readPlayerResult) : null,
    match_meta: readMatchMeta(o.match_meta),
    analysis_workspace: recordOrNull(o.analysis_workspace),
  };
  if ("has_player_keyboard_input" in o) answer.has_player_keyboard_input = o.has_player_keyboard_input;
  if (Array.isArray(o.clips)) answer.clips = readClips(o.clips);
  if ("timeline" in o) answer.timeline = o.timeline;
  if ("round_timeline" in o) answer.round_timeline = readRoundTimeline(o.round_timeline);
  const auto = optText(o.auto_target_player);
  if (auto !== undefined) answer.auto_target_player = auto;
  if (Array.isArray(o.analyzed_target_players)) answer.analyzed_target_players = textsOf(o.analyzed_target_players);
  const rounds = optNumber(o.total_rounds);
  if (rounds !== undefined) answer.total_rounds = rounds;
  const date = optText(o.match_date);
  if (date !== undefined) answer.match_date = date;
  return answer;
}

// A demo record whose analysis failed or was skipped: `{id, filename, code}`.
export interface FailureRecord {
  id?: string | number | null;
  filename?: string | null;
  code?: string | null;
  reason?: string;
  [key: string]: unknown;
}

export function readFailure(v: unknown): FailureRecord | null {
  return withKnownFields<FailureRecord>(v, { id: (x) => (x === null ? null : optId(x)), filename: textOrNull, code: textOrNull, reason: optText });
}

// An opened or uploaded demo (`demo/open-local`, `demo/upload-multiple`).
export interface OpenedDemo {
  id?: number | string | null;
  filename: string;
  path?: string;
  players?: RosterEntry[];
  match_meta?: MatchMeta | null;
  has_player_keyboard_input?: boolean | null;
  inspection_error?: { code?: string } | null;
}

export function readOpenedDemo(v: unknown): OpenedDemo | null {
  if (!isRecord(v)) return null;
  const demo: OpenedDemo = { filename: optText(v.filename) ?? "" };
  const id = v.id === null ? null : optId(v.id);
  if (id !== undefined) demo.id = id;
  const path = optText(v.path);
  if (path !== undefined) demo.path = path;
  if (Array.isArray(v.players)) demo.players = readRoster(v.players);
  if ("match_meta" in v) demo.match_meta = readMatchMeta(v.match_meta);
  if (typeof v.has_player_keyboard_input === "boolean" || v.has_player_keyboard_input === null) demo.has_player_keyboard_input = v.has_player_keyboard_input;
  if (isRecord(v.inspection_error)) demo.inspection_error = { code: optText(v.inspection_error.code) };
  return demo;
}

export interface UploadAnswer {
  uploads: OpenedDemo[];
  failed: FailureRecord[];
}

export function readUploadAnswer(v: unknown): UploadAnswer {
  const o = asRecord(v);
  return { uploads: listOf(o.uploads, readOpenedDemo), failed: listOf(o.failed, readFailure) };
}

// `demo/review-clips`: the reviewed clips, or null when the answer holds none.
export const readReviewedClips = (v: unknown): ClipRecord[] | null => {
  const clips = asRecord(v).clips;
  return Array.isArray(clips) ? readClips(clips) : null;
};

// `demos/{id}` as the analysis reads it when it reuses a cached result.
export interface DemoRecordAnswer {
  path?: string;
  result: AnalysisAnswer | null;
  result_error?: string;
}

export function readDemoRecord(v: unknown): DemoRecordAnswer {
  const o = asRecord(v);
  return { path: optText(o.path), result: isRecord(o.result) ? readAnalysisAnswer(o.result) : null, result_error: optText(o.result_error) };
}
