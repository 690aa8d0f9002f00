// The recording preset file: every saved recording default in one JSON document that can be
// exported and imported. Reading checks every member; any deviation rejects the whole file.
import { validateAnyHudLayout } from "../../../lib/recording-settings/anyhud";
import { isLegacyRainMaterial, isValidSkybox, normalizeMapMaterial, normalizeWeatherEffect, WEATHER_EFFECTS } from "../../../lib/recording-settings/map-appearance";
import { INPUT_HUD_POSITIONS, normalizeInputHudPosition, normalizeVoiceMode, VOICE_MODES, type Warmup } from "../../../lib/recording-settings/warmup";
import { isFiniteNumber } from "../../../lib/numbers";
import type { JsonObject } from "../../../lib/api/narrow";

export const RECORDING_PRESET_FORMAT = "cs2-quorvis-recording-preset";
export const RECORDING_PRESET_VERSION = 7;
export const RECORDING_PRESET_MAX_BYTES = 262144;


export interface RecordingPreset {
  recording_global_pacing: JsonObject;
  default_record_warmup: JsonObject;
  cs2_extra_launch_args: string;
  record_inject_console_lines: string;
  obs_transition_enabled: boolean;
  obs_transition_name: string;
  obs_transition_duration_ms: number;
  experimental_pov_enabled: boolean;
  recording_skybox: string;
  recording_map_material: string;
  recording_weather_effect: string;
}

export class PresetError extends Error {
  constructor(kind: "type" | "range" | "format" | "version" | "conflict", readonly field: string) {
    super(kind);
  }
}

const isObject = (v: unknown): v is JsonObject =>
  v !== null && typeof v === "object" && !Array.isArray(v) && (Object.getPrototypeOf(v) === Object.prototype || Object.getPrototypeOf(v) === null);

export function writeRecordingPreset(preset: RecordingPreset, time: Date | string = new Date()) {
  return {
    format: RECORDING_PRESET_FORMAT,
    version: RECORDING_PRESET_VERSION,
    exported_at: typeof time === "string" ? time : time.toISOString(),
    preset,
  };
}

export function presetFileName(time: Date = new Date()): string {
  return `${RECORDING_PRESET_FORMAT}-${time.toISOString().slice(0, 10)}.json`;
}

const PACING_RANGES: Record<string, [number, number]> = {
  pre_first_sec: [0, 20],
  post_last_sec: [0, 10],
  max_gap_sec: [2, 150],
  victim_pov_pre_sec: [0, 5],
  victim_pov_post_sec: [0, 5],
  killer_pov_pre_sec: [0, 5],
  killer_pov_post_sec: [0, 5],
};
const PACING_FLAGS = ["default_victim_pov", "default_killer_pov", "default_pov_interleaved"];

function readPacing(value: unknown): JsonObject {
  const field = "recording_global_pacing";
  if (!isObject(value)) throw new PresetError("type", field);
  const out: JsonObject = {};
  for (const [key, [lo, hi]] of Object.entries(PACING_RANGES)) {
    if (value[key] === undefined) continue;
    if (!isFiniteNumber(value[key])) throw new PresetError("type", `${field}.${key}`);
    const n = value[key] as number;
    if (n < lo || n > hi) throw new PresetError("range", `${field}.${key}`);
    out[key] = key === "pre_first_sec" ? Math.min(10, n) : n;
  }
  for (const key of PACING_FLAGS) {
    if (value[key] === undefined) continue;
    if (typeof value[key] !== "boolean") throw new PresetError("type", `${field}.${key}`);
    out[key] = value[key];
  }
  return out;
}

const WARMUP_BOOLEANS = [
  "cl_draw_only_deathnotices", "hud_showtargetid_hide", "hide_clan_tags", "persistent_killfeed", "tv_nochat", "spec_show_xray",
  "apply_fov", "viewmodel_fov_68", "third_person_camera", "apply_spectator_flashbang_opacity", "hide_demo_playback_ui",
  "hide_grenade_trajectory_pip", "pov_teamcounter_numeric", "input_hud_enabled", "input_audio_enabled", "combat_stats_hud_enabled",
];

function checkText(value: unknown, field: string, max: number, allowed?: readonly string[]): string {
  if (typeof value !== "string") throw new PresetError("type", field);
  if (value.length > max) throw new PresetError("range", field);
  if (allowed && !allowed.includes(value)) throw new PresetError("range", field);
  return value;
}

function checkSize(value: unknown, field: string): string {
  const s = checkText(value, field, 8);
  if (s === "") return s;
  if (!/^\d+$/.test(s)) throw new PresetError("range", field);
  const n = Number(s);
  if (n < 1 || n > 16384) throw new PresetError("range", field);
  return s;
}

function readWarmupMember(key: string, value: unknown): unknown {
  const field = `default_record_warmup.${key}`;
  if (WARMUP_BOOLEANS.includes(key)) {
    if (typeof value !== "boolean") throw new PresetError("type", field);
    return value;
  }
  switch (key) {
    case "fov_cs_debug":
    case "spectator_flashbang_opacity": {
      if (!isFiniteNumber(value)) throw new PresetError("type", field);
      const [lo, hi] = key === "fov_cs_debug" ? [60, 120] : [0.2, 1];
      if (value < lo || value > hi) throw new PresetError("range", field);
      return value;
    }
    case "pov_radar_mode":
      if (!Number.isInteger(value)) throw new PresetError("type", field);
      if (value !== -1 && value !== 0) throw new PresetError("range", field);
      return 0;
    case "pov_voice_mode":
      return checkText(value, field, 16, VOICE_MODES);
    case "input_hud_display_mode":
      checkText(value, field, 16, ["hybrid", "always", "active"]);
      return "hybrid";
    case "input_hud_position":
      if (typeof value !== "string") throw new PresetError("type", field);
      if (value.length > 32 || !(INPUT_HUD_POSITIONS as string[]).includes(value.trim().toLowerCase())) throw new PresetError("range", field);
      return normalizeInputHudPosition(value);
    case "aspect_ratio":
      return checkText(value, field, 8, ["", "4:3", "16:9", "16:10"]);
    case "resolution_width":
    case "resolution_height":
      return checkSize(value, field);
    case "anyhud":
      return validateAnyHudLayout(value);
    default:
      return value;
  }
}

function readWarmup(value: unknown, defaults: JsonObject): JsonObject {
  if (!isObject(value)) throw new PresetError("type", "default_record_warmup");
  const out: JsonObject = { ...defaults };
  for (const key of Object.keys(defaults)) {
    if (value[key] === undefined) continue;
    out[key] = readWarmupMember(key, value[key]);
  }
  if (value.pov_voice_disabled !== undefined && typeof value.pov_voice_disabled !== "boolean") {
    throw new PresetError("type", "default_record_warmup.pov_voice_disabled");
  }
  out.pov_voice_mode = normalizeVoiceMode(value.pov_voice_mode, value.pov_voice_disabled === true);
  out.pov_radar_mode = 0;
  return out;
}

export function readRecordingPreset(file: unknown, warmupDefaults: Warmup | JsonObject): RecordingPreset {
  if (!isObject(file)) throw new PresetError("type", "root");
  if (file.format !== RECORDING_PRESET_FORMAT) throw new PresetError("format", "format");
  if (!Number.isInteger(file.version) || (file.version as number) < 1 || (file.version as number) > RECORDING_PRESET_VERSION) {
    throw new PresetError("version", "version");
  }
  const p = file.preset;
  if (!isObject(p)) throw new PresetError("type", "preset");
  const pacing = readPacing(p.recording_global_pacing);
  const warmup = readWarmup(p.default_record_warmup, warmupDefaults as JsonObject);
  const bool = (k: string) => {
    if (typeof p[k] !== "boolean") throw new PresetError("type", k);
    return p[k] as boolean;
  };
  const duration = p.obs_transition_duration_ms;
  if (!Number.isInteger(duration)) throw new PresetError("type", "obs_transition_duration_ms");
  if ((duration as number) < 0 || (duration as number) > 10000) throw new PresetError("range", "obs_transition_duration_ms");

  const skybox = p.recording_skybox === undefined ? "default" : checkText(p.recording_skybox, "recording_skybox", 64);
  if (!isValidSkybox(skybox)) throw new PresetError("range", "recording_skybox");
  let material = p.recording_map_material === undefined ? "default" : checkText(p.recording_map_material, "recording_map_material", 64);
  let weather = p.recording_weather_effect === undefined ? "default" : checkText(p.recording_weather_effect, "recording_weather_effect", 64);
  if (isLegacyRainMaterial(material)) {
    material = "default";
    weather = "rain";
  }
  if (material !== "default" && material !== "waxed_reflection") throw new PresetError("range", "recording_map_material");
  if (!(WEATHER_EFFECTS as string[]).includes(weather)) throw new PresetError("range", "recording_weather_effect");
  const m = normalizeMapMaterial(material);
  const w = normalizeWeatherEffect(weather);
  if (m !== "default" && w !== "default") throw new PresetError("conflict", "recording_weather_effect");

  return {
    recording_global_pacing: pacing,
    default_record_warmup: warmup,
    cs2_extra_launch_args: checkText(p.cs2_extra_launch_args, "cs2_extra_launch_args", 8192),
    record_inject_console_lines: checkText(p.record_inject_console_lines, "record_inject_console_lines", 32768),
    obs_transition_enabled: bool("obs_transition_enabled"),
    obs_transition_name: checkText(p.obs_transition_name, "obs_transition_name", 128),
    obs_transition_duration_ms: duration as number,
    experimental_pov_enabled: bool("experimental_pov_enabled"),
    recording_skybox: skybox,
    recording_map_material: m,
    recording_weather_effect: w,
  };
}

export function countChangedSettings(a: unknown, b: unknown): number {
  const A = isObject(a) ? a : {};
  const B = isObject(b) ? b : {};
  let n = 0;
  for (const key of new Set([...Object.keys(A), ...Object.keys(B)])) {
    const x = A[key];
    const y = B[key];
    if (isObject(x) && isObject(y)) n += countChangedSettings(x, y);
    else if (JSON.stringify(x ?? null) !== JSON.stringify(y ?? null)) n += 1;
  }
  return n;
}
