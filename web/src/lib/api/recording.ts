// Answers of the recording calls: the OBS check, batch results and abort, segment plans, the
// point-of-view files' status and restore, the player configuration backup, in-game demo
// playback and the rosters the alias editor shows.
import { asRecord, isRecord, listOf, optBool, optId, optNumber, optText, recordOrNull, withKnownFields, type JsonObject } from "./narrow";

export const readObsConnected = (v: unknown): boolean => asRecord(v).connected === true;

// `recording/abort`: "idle" when no recording was running.
export const readAbortStatus = (v: unknown): string | undefined => optText(asRecord(v).status);

export interface SegmentResult {
  status?: string;
  error?: string;
}

// One clip's result of a batch recording. `_queueItem` and `_index` are added by the interface.
export interface RecordingResult {
  request_id?: string;
  success?: boolean;
  error?: string;
  error_code?: string;
  segment_results?: SegmentResult[];
  segments?: SegmentResult[];
  recovery?: JsonObject;
  recorded_clip_id?: number | string | null;
  output_path?: string;
  recorded_clip_duration_sec?: number;
  pov_hud_enabled?: boolean;
  recording_perspective?: string;
  victim_pov_segments?: unknown[];
  planned_segments?: unknown[];
  _queueItem?: JsonObject | null;
  _index?: number;
  [key: string]: unknown;
}

const readSegment = (v: unknown): SegmentResult | null => (isRecord(v) ? { status: optText(v.status), error: optText(v.error) } : null);
const segmentList = (v: unknown) => (Array.isArray(v) ? listOf(v, readSegment) : undefined);
const anyList = (v: unknown) => (Array.isArray(v) ? v : undefined);

export function readRecordingResult(v: unknown): RecordingResult | null {
  return withKnownFields<RecordingResult>(v, {
    request_id: optText,
    success: optBool,
    error: optText,
    error_code: optText,
    segment_results: segmentList,
    segments: segmentList,
    recovery: (x) => recordOrNull(x) ?? undefined,
    recorded_clip_id: (x) => (x === null ? null : optId(x)),
    output_path: optText,
    recorded_clip_duration_sec: optNumber,
    pov_hud_enabled: optBool,
    recording_perspective: optText,
    victim_pov_segments: anyList,
    planned_segments: anyList,
  });
}

// `recording/queue` answers one result per request.
export const readRecordingResults = (v: unknown): RecordingResult[] => listOf(v, readRecordingResult);

export interface PlanSegment {
  perspective?: string;
  posthumous_kill?: boolean;
  start_tick?: number;
  end_tick?: number;
  anchor_ticks?: number[];
  target_player_name?: string;
  round?: number;
}

export interface RecordingPlan {
  active_segments: PlanSegment[];
  tick_rate?: number;
  estimated_duration_sec: number;
}

function readPlanSegment(v: unknown): PlanSegment | null {
  if (!isRecord(v)) return null;
  const segment: PlanSegment = {};
  const perspective = optText(v.perspective);
  if (perspective !== undefined) segment.perspective = perspective;
  const posthumous = optBool(v.posthumous_kill);
  if (posthumous !== undefined) segment.posthumous_kill = posthumous;
  for (const k of ["start_tick", "end_tick", "round"] as const) {
    const n = optNumber(v[k]);
    if (n !== undefined) segment[k] = n;
  }
  if (Array.isArray(v.anchor_ticks)) segment.anchor_ticks = listOf(v.anchor_ticks, optNumber);
  const name = optText(v.target_player_name);
  if (name !== undefined) segment.target_player_name = name;
  return segment;
}

// `recording/plan`: null unless the answer holds the segments and a finite estimate.
export function readRecordingPlan(v: unknown): RecordingPlan | null {
  const o = asRecord(v);
  const estimate = optNumber(o.estimated_duration_sec);
  if (!Array.isArray(o.active_segments) || estimate === undefined) return null;
  const plan: RecordingPlan = { active_segments: listOf(o.active_segments, readPlanSegment), estimated_duration_sec: estimate };
  const rate = optNumber(o.tick_rate);
  if (rate !== undefined) plan.tick_rate = rate;
  return plan;
}

// `experimental/pov/status`.
export interface PovStatus {
  state?: string;
  needs_restore?: boolean;
  cs2_running?: boolean;
  installed?: boolean;
  gameinfo_patched?: boolean;
  manifest_exists?: boolean;
  backup_exists?: boolean;
  [key: string]: unknown;
}

export function readPovStatus(v: unknown): PovStatus | null {
  return withKnownFields<PovStatus>(v, {
    state: optText,
    needs_restore: optBool,
    cs2_running: optBool,
    installed: optBool,
    gameinfo_patched: optBool,
    manifest_exists: optBool,
    backup_exists: optBool,
  });
}

export interface RestoreReport {
  verified?: boolean;
  verification_mode?: string;
  error?: string;
  [key: string]: unknown;
}

export const readRestoreReport = (v: unknown): RestoreReport | null => withKnownFields<RestoreReport>(v, { verified: optBool, verification_mode: optText, error: optText });

// `experimental/pov/restore`.
export function readPovRestore(v: unknown): { ok: boolean; restore: RestoreReport } {
  const o = asRecord(v);
  return { ok: o.ok === true, restore: readRestoreReport(o.restore) ?? {} };
}

// The player configuration backup status; the interface adds `fetch_failed` with a message
// when the status could not be read.
export interface ConfigBackupStatus {
  restore_required?: boolean;
  cs2_running?: boolean;
  process_error?: string;
  backup_dir?: string;
  native_recovery?: { required?: boolean };
  message?: string;
  fetch_failed?: boolean;
  // The backend's words when the game's configuration is not handled on this system.
  unavailable?: string;
}

export function readConfigBackupStatus(v: unknown): ConfigBackupStatus | null {
  if (!isRecord(v)) return null;
  const status: ConfigBackupStatus = {};
  for (const k of ["restore_required", "cs2_running", "fetch_failed"] as const) {
    const b = optBool(v[k]);
    if (b !== undefined) status[k] = b;
  }
  for (const k of ["process_error", "backup_dir", "message", "unavailable"] as const) {
    const t = optText(v[k]);
    if (t !== undefined) status[k] = t;
  }
  if (isRecord(v.native_recovery)) status.native_recovery = { required: optBool(v.native_recovery.required) };
  return status;
}

// `config-backup/restore` and `config-backup/open-dir`.
export function readConfigBackupAction(v: unknown): { ok: boolean | undefined; code: string | undefined; backup_dir: string | undefined } {
  const o = asRecord(v);
  return { ok: optBool(o.ok), code: optText(o.code), backup_dir: optText(o.backup_dir) };
}

// `demo/playback/preflight`.
export interface PlaybackPreflight {
  cs2_path_configured?: boolean;
  cs2_running?: boolean;
  playback_active?: boolean;
  recording_skybox?: string;
  skyboxes: unknown[];
  // The backend's words when in-game playback is not offered on this system.
  unavailable?: string;
}

export function readPlaybackPreflight(v: unknown): PlaybackPreflight {
  const o = asRecord(v);
  return {
    unavailable: optText(o.unavailable),
    cs2_path_configured: optBool(o.cs2_path_configured),
    cs2_running: optBool(o.cs2_running),
    playback_active: optBool(o.playback_active),
    recording_skybox: optText(o.recording_skybox),
    skyboxes: Array.isArray(o.skyboxes) ? o.skyboxes : [],
  };
}

// `demos/{id}/play` and `demo/play`: the restore session that follows the playback.
export const readPlaybackSessionId = (v: unknown): string | null => {
  const id = optId(asRecord(v).session_id);
  return id === undefined || id === "" ? null : String(id);
};

// `demo/playback/status`.
export interface PlaybackSessionStatus {
  found?: boolean;
  session_id?: string;
  state?: string;
  pov_hud_enabled?: boolean;
  restore?: JsonObject | null;
  player_config_restore?: JsonObject | null;
  [key: string]: unknown;
}

export function readPlaybackStatus(v: unknown): PlaybackSessionStatus | null {
  return withKnownFields<PlaybackSessionStatus>(v, {
    found: optBool,
    session_id: optText,
    state: optText,
    pov_hud_enabled: optBool,
    restore: (x) => (x === null ? null : recordOrNull(x) ?? undefined),
    player_config_restore: (x) => (x === null ? null : recordOrNull(x) ?? undefined),
  });
}

// `demo/alias-roster`: the demo's players by SteamID64.
export interface AliasRosterPlayer {
  name: string;
  steamid64: string;
  team_number?: number;
}

export function readAliasRoster(v: unknown): AliasRosterPlayer[] {
  return listOf(asRecord(v).players, (p): AliasRosterPlayer | null => {
    if (!isRecord(p)) return null;
    const steam = optText(p.steamid64) ?? (typeof p.steamid64 === "number" ? String(p.steamid64) : undefined);
    if (steam === undefined) return null;
    const player: AliasRosterPlayer = { name: optText(p.name) ?? "", steamid64: steam };
    const team = optNumber(p.team_number);
    if (team !== undefined) player.team_number = team;
    return player;
  });
}
