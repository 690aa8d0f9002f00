// The warm-up settings of a recording: HUD, camera, canvas and point-of-view options, their
// defaults, normalisation and the resolution check.
import { validateAnyHudLayout, type AnyHudLayout } from "./anyhud";

export type VoiceMode = "all" | "team" | "enemy" | "mute";
export type InputHudPosition = "bottom_center" | "minimap_below" | "weapon_right";
export type AspectRatio = "" | "4:3" | "16:9" | "16:10";

export const VOICE_MODES: VoiceMode[] = ["all", "team", "enemy", "mute"];
export const INPUT_HUD_POSITIONS: InputHudPosition[] = ["bottom_center", "minimap_below", "weapon_right"];
export const ASPECT_RATIOS: Exclude<AspectRatio, "">[] = ["4:3", "16:9", "16:10"];

export interface Warmup {
  anyhud: AnyHudLayout | null;
  cl_draw_only_deathnotices: boolean;
  hud_showtargetid_hide: boolean;
  hide_clan_tags: boolean;
  persistent_killfeed: boolean;
  tv_nochat: boolean;
  spec_show_xray: boolean;
  apply_fov: boolean;
  fov_cs_debug: number;
  viewmodel_fov_68: boolean;
  third_person_camera: boolean;
  apply_spectator_flashbang_opacity: boolean;
  spectator_flashbang_opacity: number;
  hide_demo_playback_ui: boolean;
  hide_grenade_trajectory_pip: boolean;
  aspect_ratio: AspectRatio | string;
  resolution_width: string;
  resolution_height: string;
  pov_radar_mode: number;
  pov_teamcounter_numeric: boolean;
  pov_voice_mode: VoiceMode;
  input_hud_enabled: boolean;
  input_hud_position: InputHudPosition;
  input_hud_display_mode: "hybrid";
  input_audio_enabled: boolean;
  combat_stats_hud_enabled: boolean;
  [key: string]: unknown;
}

export const DEFAULT_WARMUP: Readonly<Warmup> = Object.freeze({
  anyhud: null,
  cl_draw_only_deathnotices: true,
  hud_showtargetid_hide: true,
  hide_clan_tags: true,
  persistent_killfeed: false,
  tv_nochat: true,
  spec_show_xray: false,
  apply_fov: false,
  fov_cs_debug: 90,
  viewmodel_fov_68: false,
  third_person_camera: false,
  apply_spectator_flashbang_opacity: false,
  spectator_flashbang_opacity: 0.6,
  hide_demo_playback_ui: true,
  hide_grenade_trajectory_pip: true,
  aspect_ratio: "",
  resolution_width: "",
  resolution_height: "",
  pov_radar_mode: 0,
  pov_teamcounter_numeric: false,
  pov_voice_mode: "team",
  input_hud_enabled: true,
  input_hud_position: "bottom_center",
  input_hud_display_mode: "hybrid",
  input_audio_enabled: false,
  combat_stats_hud_enabled: true,
});

export const DEFAULT_OBS_TRANSITION = Object.freeze({ enabled: true, name: "Fade", durationMs: 200 });
export const OBS_TRANSITION_NAMES = ["Fade", "Cut", "Swipe"];

export function normalizeVoiceMode(mode: unknown, disabled = false): VoiceMode {
  if (VOICE_MODES.includes(mode as VoiceMode)) return mode as VoiceMode;
  return disabled ? "mute" : "team";
}

export function normalizeInputHudPosition(value: unknown, fallback: InputHudPosition = "bottom_center"): InputHudPosition {
  const v = typeof value === "string" ? value.trim().toLowerCase() : "";
  return INPUT_HUD_POSITIONS.includes(v as InputHudPosition) ? (v as InputHudPosition) : fallback;
}

export function clampFlashbangOpacity(value: unknown): number {
  const n = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  if (!Number.isFinite(n)) return 0.6;
  return Math.min(1, Math.max(0.2, n));
}

export function flashbangOpacity(w: Partial<Warmup>, pov: boolean): number | null {
  if (pov) return 1;
  return w.apply_spectator_flashbang_opacity ? clampFlashbangOpacity(w.spectator_flashbang_opacity) : null;
}

const sizeText = (v: unknown) => (v === null || v === undefined ? "" : String(v));
const finiteNumber = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

// The warm-up a form starts from: the defaults overlaid with the saved keys it knows.
export function warmupFromSaved(saved: Record<string, unknown> | null | undefined): Warmup {
  const w: Warmup = { ...DEFAULT_WARMUP };
  const src = saved ?? {};
  for (const key of Object.keys(DEFAULT_WARMUP)) if (src[key] !== undefined) w[key] = src[key];
  w.resolution_width = sizeText(w.resolution_width);
  w.resolution_height = sizeText(w.resolution_height);
  w.pov_voice_mode = normalizeVoiceMode(src.pov_voice_mode, src.pov_voice_disabled === true);
  w.pov_radar_mode = 0;
  return w;
}

export function normalizeWarmup(w: Partial<Warmup> & Record<string, unknown>): Warmup {
  const fov = finiteNumber(w.fov_cs_debug);
  const applyFov = Boolean(w.apply_fov) && fov !== null;
  const applyFlash = Boolean(w.apply_spectator_flashbang_opacity);
  return {
    anyhud: validateAnyHudLayout(w.anyhud),
    cl_draw_only_deathnotices: Boolean(w.cl_draw_only_deathnotices),
    hud_showtargetid_hide: Boolean(w.hud_showtargetid_hide),
    hide_clan_tags: w.hide_clan_tags !== false,
    persistent_killfeed: Boolean(w.persistent_killfeed),
    tv_nochat: Boolean(w.tv_nochat),
    spec_show_xray: w.spec_show_xray === true || (w.spec_show_xray as unknown) === 1 || (w.spec_show_xray as unknown) === "1",
    apply_fov: applyFov,
    fov_cs_debug: applyFov ? fov! : 90,
    viewmodel_fov_68: Boolean(w.viewmodel_fov_68),
    third_person_camera: Boolean(w.third_person_camera),
    apply_spectator_flashbang_opacity: applyFlash,
    spectator_flashbang_opacity: applyFlash ? clampFlashbangOpacity(w.spectator_flashbang_opacity) : 0.6,
    hide_demo_playback_ui: Boolean(w.hide_demo_playback_ui),
    hide_grenade_trajectory_pip: Boolean(w.hide_grenade_trajectory_pip),
    aspect_ratio: w.aspect_ratio === null || w.aspect_ratio === undefined ? "" : String(w.aspect_ratio),
    resolution_width: sizeText(w.resolution_width),
    resolution_height: sizeText(w.resolution_height),
    pov_radar_mode: 0,
    pov_teamcounter_numeric: Boolean(w.pov_teamcounter_numeric),
    pov_voice_mode: normalizeVoiceMode(w.pov_voice_mode, w.pov_voice_disabled === true),
    input_hud_enabled: w.input_hud_enabled !== false,
    input_hud_position: normalizeInputHudPosition(w.input_hud_position),
    input_hud_display_mode: "hybrid",
    input_audio_enabled: w.input_audio_enabled === true,
    combat_stats_hud_enabled: w.combat_stats_hud_enabled !== false,
  };
}

export type ResolutionCheck = { ok: true } | { ok: false; messageKey: string; messageParams?: Record<string, unknown> };

export function knownAspect(value: unknown): Exclude<AspectRatio, ""> | "" {
  const v = typeof value === "string" ? value.trim() : "";
  return (ASPECT_RATIOS as string[]).includes(v) ? (v as Exclude<AspectRatio, "">) : "";
}

function parseSize(value: unknown): number | null | "nan" {
  const s = value === null || value === undefined ? "" : String(value).trim();
  if (s === "") return null;
  const m = /^[+-]?\d+/.exec(s);
  return m ? Number.parseInt(m[0], 10) : "nan";
}

const gcd = (a: number, b: number): number => (b === 0 ? a : gcd(b, a % b));

export function aspectMatches(width: number, height: number, aspect: string): boolean {
  const g = gcd(width, height) || 1;
  const w = width / g;
  const h = height / g;
  if (aspect === "4:3") return w * 3 === h * 4 || w * 4 === h * 5;
  if (aspect === "16:9") return w * 9 === h * 16;
  if (aspect === "16:10") return w * 10 === h * 16;
  return false;
}

export function validateResolution(w: Partial<Warmup>): ResolutionCheck {
  const aspect = knownAspect(w.aspect_ratio);
  const width = parseSize(w.resolution_width);
  const height = parseSize(w.resolution_height);
  if (width === "nan" || height === "nan") return { ok: false, messageKey: "record.validResolutionNaN" };
  if ((width !== null && width <= 0) || (height !== null && height <= 0)) return { ok: false, messageKey: "record.validResolutionPositive" };
  if ((width === null) !== (height === null)) return { ok: false, messageKey: "record.validResolutionBothOrNone" };
  if (width === null || height === null) return aspect ? { ok: false, messageKey: "record.validResolutionNeedsBothWhenAr" } : { ok: true };
  if (!aspect) return { ok: false, messageKey: "record.validResolutionNeedsAr" };
  if (!aspectMatches(width, height, aspect)) return { ok: false, messageKey: "record.validResolutionMismatch", messageParams: { w: width, h: height, ar: aspect } };
  return { ok: true };
}

export type InputHudChoice = "hidden" | InputHudPosition;

export function inputHudChoice(w: Partial<Warmup>): InputHudChoice {
  return w.input_hud_enabled === false ? "hidden" : normalizeInputHudPosition(w.input_hud_position);
}

export function inputHudPatch(choice: InputHudChoice): Partial<Warmup> {
  if (choice === "hidden") return { input_hud_enabled: false };
  return { input_hud_enabled: true, input_hud_position: choice, input_hud_display_mode: "hybrid" };
}
