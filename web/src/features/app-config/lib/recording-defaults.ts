// Normalisation of the recording defaults carried between the configuration and the pages.
import { normalizeMapMaterial, normalizeSkybox, normalizeWeatherEffect as normalizeWeather, type MapMaterial, type WeatherEffect } from "../../../lib/recording-settings/map-appearance";
import { isRecord } from "../../../lib/api/narrow";

export { normalizeMapMaterial, normalizeSkybox, normalizeWeather, type MapMaterial, type WeatherEffect };


export interface RecordingDefaults {
  savedRecordWarmupDefaults: Record<string, unknown>;
  cs2ExtraLaunchArgs?: string;
  recordInjectConsoleLines?: string;
  obsTransitionName?: string;
  obsTransitionEnabled?: boolean;
  obsTransitionDurationMs?: number;
  experimentalPovEnabled?: boolean;
  recordingSkybox?: string;
  recordingMapMaterial?: MapMaterial;
  recordingWeatherEffect?: WeatherEffect;
  pacing: Record<string, unknown>;
}

// Only the fields present with the right type are returned; the rest keep their values.
export function readRecordingDefaults(config: Record<string, unknown>): RecordingDefaults {
  const out: RecordingDefaults = {
    savedRecordWarmupDefaults: isRecord(config.default_record_warmup) ? { ...config.default_record_warmup } : {},
    pacing: isRecord(config.recording_global_pacing) ? config.recording_global_pacing : {},
  };
  if (typeof config.cs2_extra_launch_args === "string") out.cs2ExtraLaunchArgs = config.cs2_extra_launch_args;
  if (typeof config.record_inject_console_lines === "string") out.recordInjectConsoleLines = config.record_inject_console_lines;
  if (typeof config.obs_transition_name === "string") out.obsTransitionName = config.obs_transition_name;
  if (typeof config.obs_transition_enabled === "boolean") out.obsTransitionEnabled = config.obs_transition_enabled;
  if (typeof config.obs_transition_duration_ms === "number") out.obsTransitionDurationMs = config.obs_transition_duration_ms;
  const experimental = config.experimental;
  if (isRecord(experimental) && typeof experimental.pov_enabled === "boolean") out.experimentalPovEnabled = experimental.pov_enabled;
  if (typeof config.recording_skybox === "string") out.recordingSkybox = normalizeSkybox(config.recording_skybox);
  if (typeof config.recording_map_material === "string") {
    if (config.recording_map_material.trim().toLowerCase() === "rain_puddles") {
      out.recordingMapMaterial = "default";
      out.recordingWeatherEffect = "rain";
    } else {
      out.recordingMapMaterial = normalizeMapMaterial(config.recording_map_material);
      out.recordingWeatherEffect = normalizeWeather(config.recording_weather_effect);
    }
  } else if (typeof config.recording_weather_effect === "string") {
    out.recordingWeatherEffect = normalizeWeather(config.recording_weather_effect);
  }
  return out;
}

export interface CommonParamsInput {
  default_record_warmup?: Record<string, unknown>;
  recording_global_pacing?: Record<string, unknown>;
  cs2_extra_launch_args?: unknown;
  record_inject_console_lines?: unknown;
  obs_transition_enabled?: unknown;
  obs_transition_name?: unknown;
  obs_transition_duration_ms?: unknown;
  recording_skybox?: unknown;
  recording_map_material?: unknown;
  recording_weather_effect?: unknown;
  experimental_pov_enabled?: unknown;
}

export function commonParamsBody(
  values: CommonParamsInput,
  savedWarmup: Record<string, unknown>,
  presetPacing: Record<string, unknown>,
): Record<string, unknown> {
  const duration = Number(values.obs_transition_duration_ms);
  return {
    default_record_warmup: { ...savedWarmup, ...(isRecord(values.default_record_warmup) ? values.default_record_warmup : {}) },
    recording_global_pacing: isRecord(values.recording_global_pacing) ? values.recording_global_pacing : presetPacing,
    cs2_extra_launch_args: values.cs2_extra_launch_args == null ? "" : String(values.cs2_extra_launch_args),
    record_inject_console_lines: values.record_inject_console_lines == null ? "" : String(values.record_inject_console_lines),
    obs_transition_enabled: Boolean(values.obs_transition_enabled),
    obs_transition_name: typeof values.obs_transition_name === "string" && values.obs_transition_name ? values.obs_transition_name : "Fade",
    obs_transition_duration_ms: Number.isFinite(duration) && duration !== 0 ? duration : 100,
    recording_skybox: normalizeSkybox(values.recording_skybox),
    recording_map_material: normalizeMapMaterial(values.recording_map_material),
    recording_weather_effect: normalizeWeather(values.recording_weather_effect),
    experimental: { pov_enabled: Boolean(values.experimental_pov_enabled) },
  };
}

export interface SharedConfigValues {
  aiMode?: boolean;
  obsConfig?: { host: string; port: number; password: string; obs_path: string };
  demoWatchPaths?: string[];
  demoWatchScanDepth?: number;
  expectedParsePlayers?: string[];
  experimentalPovEnabled?: boolean;
}

export function readSharedConfig(config: Record<string, unknown>): SharedConfigValues {
  const out: SharedConfigValues = {};
  if (isRecord(config.obs)) {
    const obs = config.obs;
    out.obsConfig = {
      host: typeof obs.host === "string" ? obs.host : "localhost",
      port: typeof obs.port === "number" ? obs.port : 4455,
      password: "",
      obs_path: typeof obs.obs_path === "string" ? obs.obs_path : "",
    };
  }
  if (typeof config.ai_mode === "boolean") out.aiMode = config.ai_mode;
  if (isRecord(config.experimental) && typeof config.experimental.pov_enabled === "boolean") {
    out.experimentalPovEnabled = config.experimental.pov_enabled;
  }
  if (Array.isArray(config.demo_watch_paths)) out.demoWatchPaths = config.demo_watch_paths.filter((p): p is string => typeof p === "string");
  if (Number.isInteger(config.demo_watch_scan_depth)) out.demoWatchScanDepth = config.demo_watch_scan_depth as number;
  if (Array.isArray(config.expected_parse_players)) out.expectedParsePlayers = config.expected_parse_players.map(String);
  return out;
}
