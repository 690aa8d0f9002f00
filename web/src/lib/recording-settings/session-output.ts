// What a recording session hands to the batch run: the game console lines of the warm-up
// and the split between the warm-up for the backend and the session-only values.
import { normalizeMapMaterial, normalizeSkybox, normalizeWeatherEffect } from "./map-appearance";
import { flashbangOpacity, normalizeInputHudPosition, type Warmup } from "./warmup";

export const THIRD_PERSON_COMMANDS = [
  "cam_command 1",
  "cam_idealdist 30",
  "cam_idealyaw 0",
  "cam_idealpitch 0",
  "c_thirdpersonshoulder 1",
  "c_thirdpersonshoulderaimdist 300",
  "c_thirdpersonshoulderdist 40",
  "c_thirdpersonshoulderheight 2",
  "c_thirdpersonshoulderoffset 20",
];

type ConsoleWarmup = Partial<Warmup> & { experimental_pov_enabled?: boolean; pov_hud_enabled?: boolean };

export function buildConsoleCommands(w: ConsoleWarmup): string[] {
  const out = [
    `cl_draw_only_deathnotices ${w.cl_draw_only_deathnotices ? "true" : "false"}`,
    "mp_forcecamera 0",
    w.hud_showtargetid_hide ? "hud_showtargetid 0" : "hud_showtargetid 1",
    w.hide_clan_tags === false ? "cl_show_clan_in_death_notice 1" : "cl_show_clan_in_death_notice 0",
    w.tv_nochat ? "tv_nochat 1" : "tv_nochat 0",
  ];
  if (w.hide_demo_playback_ui) out.push("sv_cheats 1", "demoui false");
  out.push(w.spec_show_xray ? "spec_show_xray 1" : "spec_show_xray 0", "cl_grenadepreview 0");
  if (w.apply_fov && typeof w.fov_cs_debug === "number" && Number.isFinite(w.fov_cs_debug)) out.push(`fov_cs_debug ${w.fov_cs_debug}`);
  if (w.viewmodel_fov_68) out.push("viewmodel_fov 68");
  if (w.third_person_camera) out.push(...THIRD_PERSON_COMMANDS);
  const flash = flashbangOpacity(w, Boolean(w.pov_hud_enabled || w.experimental_pov_enabled));
  if (flash !== null) out.push(`r_spectator_flashbang_opacity ${flash}`);
  if (w.hide_grenade_trajectory_pip) out.push("sv_grenade_trajectory 0", "sv_grenade_trajectory_prac_pipreview 0", "sv_grenade_trajectory_time_spectator 0");
  return out;
}

export const SESSION_KEYS = [
  "obs_transition_enabled",
  "obs_transition_name",
  "obs_transition_duration_ms",
  "input_hud_enabled",
  "input_hud_position",
  "input_hud_display_mode",
  "input_audio_enabled",
  "combat_stats_hud_enabled",
  "experimental_pov_enabled",
  "recording_skybox",
  "recording_map_material",
  "recording_weather_effect",
  "session_cs2_extra_launch_args",
  "session_record_inject_console_lines",
  "player_aliases_by_demo",
];

export interface RecordingSession {
  player_aliases_by_demo: Record<string, Record<string, string>>;
  cs2_extra_launch_args?: string;
  record_inject_console_lines?: string;
  experimental_pov_enabled: boolean;
  recording_skybox: string;
  recording_map_material: string;
  recording_weather_effect: string;
  input_hud_enabled: boolean;
  combat_stats_hud_enabled: boolean;
  input_audio_enabled: boolean;
  input_hud_position: string;
  input_hud_display_mode: "hybrid";
  obs_transition_enabled?: unknown;
  obs_transition_name?: unknown;
  obs_transition_duration_ms?: unknown;
}

export function splitSessionOutput(output: Record<string, unknown>): { warmupForApi: Record<string, unknown>; session: RecordingSession } {
  const warmupForApi: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(output)) if (!SESSION_KEYS.includes(k)) warmupForApi[k] = v;
  const aliases = output.player_aliases_by_demo;
  const session: RecordingSession = {
    player_aliases_by_demo: aliases && typeof aliases === "object" ? (aliases as RecordingSession["player_aliases_by_demo"]) : {},
    experimental_pov_enabled: Boolean(output.experimental_pov_enabled),
    recording_skybox: normalizeSkybox(output.recording_skybox),
    recording_map_material: normalizeMapMaterial(output.recording_map_material),
    recording_weather_effect: normalizeWeatherEffect(output.recording_weather_effect),
    input_hud_enabled: output.input_hud_enabled !== false,
    combat_stats_hud_enabled: output.combat_stats_hud_enabled !== false,
    input_audio_enabled: output.input_audio_enabled === true,
    input_hud_position: normalizeInputHudPosition(output.input_hud_position),
    input_hud_display_mode: "hybrid",
    obs_transition_enabled: output.obs_transition_enabled,
    obs_transition_name: output.obs_transition_name,
    obs_transition_duration_ms: output.obs_transition_duration_ms,
  };
  if (typeof output.session_cs2_extra_launch_args === "string") session.cs2_extra_launch_args = output.session_cs2_extra_launch_args;
  if (typeof output.session_record_inject_console_lines === "string") session.record_inject_console_lines = output.session_record_inject_console_lines;
  return { warmupForApi, session };
}
