// The recording model the visual preview draws, and which HUD parts the game will show for it.
import { DEFAULT_OBS_TRANSITION, DEFAULT_WARMUP, normalizeInputHudPosition, type InputHudPosition, type Warmup } from "../../../lib/recording-settings/warmup";
import type { AliasValue } from "../../../lib/player-aliases";
import type { AnyHudLayout } from "../../../lib/recording-settings/anyhud";

export interface PreviewRecording {
  warmup: Warmup;
  cameraPreview?: { viewmodelFov: number };
  presetPacing?: Record<string, unknown>;
  povEnabled: boolean;
  skyboxId: string;
  mapMaterialId: string;
  weatherEffectId: string;
  transition: { enabled: boolean; name: string; durationMs: number };
  launchArgs: string;
  consoleLines: string;
  aliases?: AliasValue;
}

export const visualRecordingDefaults: PreviewRecording = {
  warmup: { ...DEFAULT_WARMUP },
  cameraPreview: { viewmodelFov: 68 },
  presetPacing: {},
  povEnabled: true,
  skyboxId: "default",
  mapMaterialId: "default",
  weatherEffectId: "default",
  transition: { ...DEFAULT_OBS_TRANSITION },
  launchArgs: "",
  consoleLines: "",
  aliases: { enabled: false, drafts: {} },
};

export const PREVIEW_ROSTER = Array.from({ length: 10 }, (_, i) => ({ name: `Player${i + 1}`, steamid64: `preview-player-${i}`, team_number: i < 5 ? 3 : 2 }));
export const PREVIEW_ALIAS_KEY = "preview";

export interface PreviewSettings {
  radar: boolean;
  topbar: boolean;
  health: boolean;
  money: boolean;
  ammo: boolean;
  weapons: boolean;
  identity: boolean;
  crosshair: boolean;
  bottomDecoration: boolean;
  killfeed: boolean;
  persistent: boolean;
  numeric: boolean;
  chat: boolean;
  voice: boolean;
  xray: boolean;
  hideTarget: boolean;
  demoPlayback: boolean;
  grenadePip: boolean;
  scoreboard: boolean;
  flash: boolean;
  flashOpacity: number;
  input: boolean;
  inputPosition: InputHudPosition;
  pov: boolean;
  anyhud: AnyHudLayout | null;
  playerNames: string[];
}

export function previewSettings(model: PreviewRecording): PreviewSettings {
  const w = model.warmup;
  const pov = model.povEnabled;
  const S = !pov && Boolean(w.cl_draw_only_deathnotices);
  const drafts = model.aliases?.enabled ? (model.aliases.drafts[PREVIEW_ALIAS_KEY] ?? {}) : {};
  return {
    radar: !S,
    topbar: !S,
    health: !S,
    money: !S,
    ammo: !S,
    weapons: !S,
    identity: !S,
    crosshair: !S,
    bottomDecoration: pov && !S,
    killfeed: true,
    persistent: Boolean(w.persistent_killfeed),
    numeric: pov && Boolean(w.pov_teamcounter_numeric),
    chat: !w.tv_nochat,
    voice: w.pov_voice_mode !== "mute",
    xray: Boolean(w.spec_show_xray),
    hideTarget: Boolean(w.hud_showtargetid_hide),
    demoPlayback: !w.hide_demo_playback_ui,
    grenadePip: !w.hide_grenade_trajectory_pip,
    scoreboard: !pov,
    flash: true,
    flashOpacity: pov ? 1 : w.apply_spectator_flashbang_opacity ? Number(w.spectator_flashbang_opacity) || 0.6 : 0.6,
    input: w.input_hud_enabled !== false,
    inputPosition: normalizeInputHudPosition(w.input_hud_position),
    pov,
    anyhud: w.anyhud ?? null,
    playerNames: PREVIEW_ROSTER.map((p) => {
      const alias = drafts[p.steamid64];
      return typeof alias === "string" && alias.trim() ? alias.trim() : p.name;
    }),
  };
}
